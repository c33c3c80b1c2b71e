// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "guard.h"

#include <QtGlobal>

#include "errorbox.h"

#include <stdexcept>

namespace Platform {

namespace {

// Hands what a handler raised to `report` as a standard exception.
template <typename Report>
void withRaised(const std::exception_ptr &error, Report report) noexcept
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &raised) {
        report(raised);
    } catch (...) {
        report(std::runtime_error("Unknown error"));
    }
}

} // namespace

void reportError(const std::exception_ptr &error) noexcept
{
    withRaised(error, [](const std::exception &raised) { ErrorBox::show(raised); });
}

void logError(const std::exception_ptr &error) noexcept
{
    withRaised(error, [](const std::exception &raised) {
        try {
            qCritical("%s: %s", qUtf8Printable(ErrorBox::title()),
                      qUtf8Printable(ErrorBox::text(ErrorBox::messageOf(raised))));
        } catch (...) {
            // Nothing is left to report with.
        }
    });
}

} // namespace Platform
