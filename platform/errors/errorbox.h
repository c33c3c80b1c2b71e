// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <exception>
#include <memory>

class QMessageBox;
class QWidget;

// The box that shows an error a handler raised, and the same words for the session's log.
namespace Platform::ErrorBox {

// The box's title: the executable's name without directory and extension, capitalised,
// every letter after the first in lower case.
QString title();
// The box's text: the message, with a full stop appended when its last character sorts
// after the full stop.
QString text(const QString &message);
// What the box shows of an error, before the full stop.
QString messageOf(const std::exception &error);

// Builds the box for a message; show() runs it modally.
std::unique_ptr<QMessageBox> make(const QString &message, QWidget *parent = nullptr);
void show(const std::exception &error) noexcept;

} // namespace Platform::ErrorBox
