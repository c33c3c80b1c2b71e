// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

class QWidget;

namespace Platform {

// Makes every single-line field of the window select its whole text when it takes the focus
// with the window's activation, as Tab does, unless a click into the inactive window placed
// the caret. Runs once the window's fields are made.
void selectAllOnActivation(QWidget *window);

} // namespace Platform
