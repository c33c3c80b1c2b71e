// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// The remembering window, empty as it is, with nothing but Qt's defaults.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Пример работы с структурами"));
    window.move(372, 218);
    window.resize(316, 243);
    window.show();
    return app.exec();
}
