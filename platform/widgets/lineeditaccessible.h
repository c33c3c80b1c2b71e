// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace Platform {

// The accessibility factory for the line edits: Qt's own interface for them, but with
// texts by character, word, sentence and line that answer at every offset (Qt 6.4's
// loops for ever at the end of the text) and edits kept within the text.
QAccessibleInterface *lineEditAccessible(const QString &className, QObject *object);

} // namespace Platform
