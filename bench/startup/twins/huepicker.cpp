// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// The colour list window's widgets at their places, with nothing but Qt's defaults.
#include "designedform.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

// Builds one top-level window holding a list and a line edit, placed from DesignedForm's
// constants, then runs the event loop until that window is closed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(DesignedForm::Caption));
    window.move(DesignedForm::Bounds.topLeft());
    window.resize(DesignedForm::Bounds.size());
    // The window, as parent, deletes its children, so neither is deleted here; their geometry
    // counts from its client area.
    auto *list = new QListWidget(&window);
    list->setGeometry(DesignedForm::ListBox1);
    list->addItems({QStringLiteral("Белый"), QStringLiteral("Красный"), QStringLiteral("Жёлтый"),
                    QStringLiteral("Зелёный"), QStringLiteral("Чёрный"), QStringLiteral("Оранжевый"),
                    QStringLiteral("Фиолетовый"), QStringLiteral("Бирюзовый"), QStringLiteral("Салатневый"),
                    QStringLiteral("Голубой"), QStringLiteral("Вибирай себе любой :)")});
    (new QLineEdit(&window))->setGeometry(DesignedForm::Edit1);
    // Comes after the children are made: one added to a window already visible stays hidden until
    // shown itself.
    window.show();
    return app.exec();
}
