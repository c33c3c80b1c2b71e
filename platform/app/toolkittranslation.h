// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QStringList>

class QCoreApplication;

namespace Platform {

// Whether Qt's own texts need a translation for a user whose languages, most wanted
// first, are these (QLocale::uiLanguages()). They are written in English, so an English
// or C locale needs none.
bool wantsToolkitTranslation(const QStringList &uiLanguages);

// Puts Qt's own texts (the error box's button, the fields' menus) into the user's
// language, where it needs one and Qt has it.
void installToolkitTranslation(QCoreApplication *app);

} // namespace Platform
