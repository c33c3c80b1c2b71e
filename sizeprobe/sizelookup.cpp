#include "sizelookup.h"

#include <QFileInfo>

// Placeholder until the directory query lands: exact names only.
std::optional<QString> lookupSize(const QString &name) noexcept
{
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists())
        return std::nullopt;
    return QString::number(info.isDir() ? 0 : info.size()) + QStringLiteral("байт");
}
