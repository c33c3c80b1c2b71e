// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

class QCoreApplication;

namespace Platform {

// Makes a single-line field that takes the focus with its window's activation select its
// whole text, as Tab does, unless a click into the inactive window placed the caret.
void selectAllOnActivation(QCoreApplication *app);

} // namespace Platform
