// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>

#include <sys/types.h>

class QString;

// The new file that is to take a name once it is whole: unnamed where the file system
// allows it, else under a hidden name of its own beside the one it is to take.
namespace Platform {

// A new file gets what the umask or a default ACL allows, as any program's new file does.
inline constexpr mode_t NewFileMode = 0666;

// An unnamed file of `directory`, opened for reading and writing, where the file system
// has them; -1 with errno set otherwise.
int unnamedFileIn(const QByteArray &directory);

// Gives an unnamed (O_TMPFILE) file the name `path`, never replacing a file of that name.
bool named(int fd, const QByteArray &path);

// Gives an unnamed file a hidden name beside `fileName`; empty, with errno set, where it
// cannot.
QByteArray namedBeside(int fd, const QString &fileName);

// A new file under a hidden name beside `fileName`, opened with `flags`, its name in
// `name`; -1 with errno set where none can be made.
int temporaryBeside(const QString &fileName, int flags, QByteArray *name);

} // namespace Platform
