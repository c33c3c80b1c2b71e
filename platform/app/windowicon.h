// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

class QCoreApplication;
class QString;

namespace Platform {

// Gives every window of the application the program's icon: the theme's of that name,
// else the one compiled in under ":/icon/", once the first window has been painted.
void setWindowIconAfterFirstExpose(const QString &name, QCoreApplication *app);

} // namespace Platform
