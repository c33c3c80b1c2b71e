// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <exception>
#include <stdexcept>
#include <utility>

namespace Platform {

// Shows the error box for an error that left a handler; the application object owns it.
void reportError(const std::exception &error) noexcept;

// Runs a handler on the platform's side of the event dispatch: an exception that leaves
// it is reported in the error box and never reaches Qt. Returns false when it raised.
template <typename Handler>
bool guard(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception &error) {
        reportError(error);
    } catch (...) {
        reportError(std::runtime_error("Unknown error"));
    }
    return false;
}

} // namespace Platform
