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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(DesignedForm::Caption));
    window.move(DesignedForm::Bounds.topLeft());
    window.resize(DesignedForm::Bounds.size());
    (new QLabel(QStringLiteral("Имя искомого файла"), &window))->setGeometry(16, 16, 109, 13);
    (new QLabel(QStringLiteral("Размер:"), &window))->setGeometry(88, 56, 42, 13);
    (new QLineEdit(QStringLiteral("Edit1"), &window))->setGeometry(136, 16, 185, 21);
    (new QLineEdit(QStringLiteral("Edit2"), &window))->setGeometry(136, 56, 185, 21);
    (new QPushButton(QStringLiteral("Найти"), &window))->setGeometry(136, 96, 75, 25);
    window.show();
    return app.exec();
}
