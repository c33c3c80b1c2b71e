// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <exception>
#include <utility>

namespace Platform {

// Shows the error box for what a handler raised, if anything; the application object owns it.
void reportError(const std::exception_ptr &error) noexcept;
// Writes it to the standard error instead, where no box could be answered.
void logError(const std::exception_ptr &error) noexcept;

// Runs a handler on the platform's side of the event dispatch: what it raises is handed
// back, to be reported, and never reaches Qt.
template <typename Handler>
std::exception_ptr attempt(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Runs a handler and reports at once what it raises in the error box. Returns false when
// it raised.
template <typename Handler>
bool guard(Handler &&handler) noexcept
{
    const std::exception_ptr error = attempt(std::forward<Handler>(handler));
    reportError(error);
    return !error;
}

} // namespace Platform
