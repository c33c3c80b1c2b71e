// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <optional>

// The size of the first directory entry that matches `name`, as the text the result
// field shows ("1024байт"), or nothing when no entry matches or the query fails.
std::optional<QString> lookupSize(const QString &name) noexcept;
