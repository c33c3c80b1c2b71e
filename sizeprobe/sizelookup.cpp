// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "sizelookup.h"

#include "directoryquery.h"

#include <QFile>
#include <QStringView>

#include <new>

namespace {

const QString BytesSuffix = QStringLiteral("байт");

} // namespace

std::optional<QString> lookupSize(const QString &name) noexcept
{
    // A lone surrogate has no encoding of its own; its stand-in would name another file.
    if (name.isEmpty() || !QStringView(name).isValidUtf16())
        return std::nullopt;
    try {
        const Platform::DirectoryQuery query(QFile::encodeName(name));
        if (const auto &entry = query.entry())
            return QString::number(entry->size) + BytesSuffix;
    } catch (const std::bad_alloc &) {
        // Too long a name to hold in memory matches nothing.
    }
    return std::nullopt;
}
