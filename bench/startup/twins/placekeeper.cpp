// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// The remembering window, empty as it is, with nothing but Qt's defaults.
#include "designedform.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(DesignedForm::Caption));
    window.move(DesignedForm::Bounds.topLeft());
    window.resize(DesignedForm::Bounds.size());
    window.show();
    return app.exec();
}
