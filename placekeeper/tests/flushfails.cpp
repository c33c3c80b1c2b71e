// SPDX-FileCopyrightText: 2027 The window-trio developers
//
// SPDX-License-Identifier: MIT

// Loaded into the bounds tool with LD_PRELOAD: every flush fails, as on a failing disk or
// on a FUSE file system that reports an I/O error only when asked to flush.

#include <cerrno>

extern "C" int fsync(int)
{
    errno = EIO;
    return -1;
}

extern "C" int fdatasync(int)
{
    errno = EIO;
    return -1;
}
