// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <sys/stat.h>

// What a file carries beside its content, for a new file that is to stand in for it.
namespace Platform {

// Whether this process sees every extended attribute that the file `fd` can carry: the
// file system keeps none, or the process may list them all.
bool seesEveryAttribute(int fd);

// Gives `to` the owner, group, extended attributes (ACLs among them) and mode of `from`,
// whose status is `old`; whether it then is its equal, flags, project and extent hints
// included.
bool madeEqual(int from, const struct stat &old, int to);

} // namespace Platform
