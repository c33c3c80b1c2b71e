// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

namespace Platform {

// Chooses the window system Qt will start on; runs before QApplication exists.
void chooseWindowSystem();

} // namespace Platform
