// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

namespace Platform {

// What must be settled before QApplication exists: the window system Qt starts on, and the
// process's heap, which Qt's threads take as they start.
void setUpBeforeQt();

} // namespace Platform
