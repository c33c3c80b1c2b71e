// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "windowsystem.h"

#include <QByteArray>
#include <QtGlobal>

namespace Platform {

void chooseWindowSystem()
{
    // On a Wayland session run through XWayland: a native Wayland client may not place
    // its own window. A platform the user chose wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace Platform
