// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// The lookup window's widgets at their places, with nothing but Qt's defaults.
#include "designedform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// Lays two labels, two line edits and a button on one top-level window; no signal is connected, so
// pressing the button looks nothing up.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Declared after the application object and so destroyed before it, as widgets need.
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(DesignedForm::Caption));
    // The position is that of the outer frame, the size that of the area inside it.
    window.move(DesignedForm::Bounds.topLeft());
    window.resize(DesignedForm::Bounds.size());
    (new QLabel(QStringLiteral("Имя искомого файла"), &window))->setGeometry(DesignedForm::Label1);
    (new QLabel(QStringLiteral("Размер:"), &window))->setGeometry(DesignedForm::Label2);
    (new QLineEdit(QStringLiteral("Edit1"), &window))->setGeometry(DesignedForm::Edit1);
    (new QLineEdit(QStringLiteral("Edit2"), &window))->setGeometry(DesignedForm::Edit2);
    (new QPushButton(QStringLiteral("Найти"), &window))->setGeometry(DesignedForm::Button1);
    window.show();
    return app.exec();
}
