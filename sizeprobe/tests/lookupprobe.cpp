// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// Runs one lookup of argv[1] and prints its result: for the tests that watch the
// lookup's system calls under strace, or run it as another user.
#include <QFile>

#include <cstdio>

#include "sizelookup.h"

// Written straight to unbuffered stderr, each as one write(2): a tracer finds the
// lookup's own calls between them.
constexpr const char *BeginMarker = "lookup begins\n";
constexpr const char *EndMarker = "lookup ends\n";

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NAME\n", argv[0]);
        return 2;
    }
    const QString name = QFile::decodeName(argv[1]);

    std::fputs(BeginMarker, stderr);
    const auto size = lookupSize(name);
    std::fputs(EndMarker, stderr);

    if (!size)
        return 1;
    std::puts(size->toUtf8().constData());
    return 0;
}
