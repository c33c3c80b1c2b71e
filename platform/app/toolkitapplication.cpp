// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "toolkitapplication.h"

#include <QEvent>

namespace Platform {

ToolkitApplication::ToolkitApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool ToolkitApplication::event(QEvent *event)
{
    if (event->type() == QEvent::Quit)
        Q_EMIT quitRequested();
    return QApplication::event(event);
}

} // namespace Platform
