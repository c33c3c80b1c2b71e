// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "beforeqt.h"

#include <QByteArray>
#include <QtGlobal>

#include <malloc.h>

namespace Platform {

namespace {

void chooseWindowSystem()
{
    // On a Wayland session run through XWayland: a native Wayland client may not place
    // its own window. A platform the user chose wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void keepOneHeap()
{
    // Qt reads the X events on a thread of its own, which malloc would give a heap of its own,
    // resident in every process; the events it allocates there the GUI thread frees as it
    // takes them, and they fit in the one heap.
    mallopt(M_ARENA_MAX, 1);
}

} // namespace

void setUpBeforeQt()
{
    chooseWindowSystem();
    keepOneHeap();
}

} // namespace Platform
