// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "temporaryname.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int NameAttempts = 100;
constexpr int NameBase = 36;

// A hidden name beside `fileName` that no other file holds, taken by `take` (which
// fails with EEXIST where the name is held).
template <typename Take>
QByteArray nameBeside(const QString &fileName, Take take)
{
    const QFileInfo info(fileName);
    const QByteArray prefix = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + '.';
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), NameBase);
        if (take(name))
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

int unnamedFileIn(const QByteArray &directory)
{
    return ::open(directory.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, NewFileMode);
}

// /proc is the way an unprivileged process has; AT_EMPTY_PATH serves where it is missing.
bool named(int fd, const QByteArray &path)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0;
}

QByteArray namedBeside(int fd, const QString &fileName)
{
    return nameBeside(fileName, [fd](const QByteArray &name) { return named(fd, name); });
}

int temporaryBeside(const QString &fileName, int flags, QByteArray *name)
{
    int fd = -1;
    *name = nameBeside(fileName, [&fd, flags](const QByteArray &candidate) {
        fd = ::open(candidate.constData(), flags | O_CREAT | O_EXCL, NewFileMode);
        return fd >= 0;
    });
    return fd;
}

} // namespace Platform
