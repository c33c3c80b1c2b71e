// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

namespace Platform {

// Gives the forms and their line edits the accessible interfaces that assistive
// technologies read them by. Qt drops the factories with the application object, so this
// runs once that object exists: the application object calls it, a test without one calls
// it itself.
void installAccessibleInterfaces();

} // namespace Platform
