// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// Runs the bounds file layer on "size.dat" of the current directory, for the tests that
// need it in a process of its own: as another user, under a file size limit, killed
// while it writes, or started from a directory that is gone.
//   boundstool read                -> "record L T W H" or "none"
//   boundstool write L T W H       -> "written"
//   boundstool churn L T W H       -> writes that record and its negation, alternately, until killed
// A failure prints "error: <message>" and exits with 1.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include "boundsfile.h"
#include "exception.h"

namespace {

const QString FileName = QString::fromLatin1(BoundsFile::FileName);

TFormBounds boundsFrom(const QStringList &args)
{
    return TFormBounds{args.value(2).toInt(), args.value(3).toInt(), args.value(4).toInt(), args.value(5).toInt()};
}

QString describe(const std::optional<TFormBounds> &bounds)
{
    if (!bounds)
        return QStringLiteral("none");
    return QStringLiteral("record %1 %2 %3 %4")
        .arg(bounds->Left)
        .arg(bounds->Top)
        .arg(bounds->Width)
        .arg(bounds->Height);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    QTextStream out(stdout);
    try {
        if (command == QLatin1String("read")) {
            out << describe(BoundsFile::read(FileName)) << Qt::endl;
        } else if (command == QLatin1String("write")) {
            BoundsFile::write(FileName, boundsFrom(args));
            out << "written" << Qt::endl;
        } else if (command == QLatin1String("churn")) {
            const TFormBounds bounds = boundsFrom(args);
            const TFormBounds negated{-bounds.Left, -bounds.Top, -bounds.Width, -bounds.Height};
            for (bool flip = false;; flip = !flip)
                BoundsFile::write(FileName, flip ? negated : bounds);
        } else {
            out << "usage: boundstool read | write L T W H | churn L T W H" << Qt::endl;
            return 2;
        }
    } catch (const Platform::Exception &error) {
        out << "error: " << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}
