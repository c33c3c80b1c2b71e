// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

// Writes a drawn PNG's pixels as the window icon takes them (platform/app/windowicon.cpp):
// premultiplied ARGB32, the rows one after another, each pixel a word in the build
// machine's byte order, which is the program's. The program then shows its icon from
// these bytes as they lie in its resources, with no image reader and no PNG decoder.
//
//   iconpixels <in.png> <side> <out>

#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconpixels <in.png> <side> <out>\n");
        return EXIT_FAILURE;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const int side = QString::fromLocal8Bit(argv[2]).toInt();
    const QString out = QString::fromLocal8Bit(argv[3]);

    // The conversion the program's pixmap made of the PNG it read, so the same pixels.
    const QImage image = QImage(in, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() != side || image.height() != side) {
        std::fprintf(stderr, "iconpixels: %s is no PNG of %d by %d pixels\n", argv[1], side, side);
        return EXIT_FAILURE;
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "iconpixels: %s: %s\n", argv[3], qPrintable(file.errorString()));
        return EXIT_FAILURE;
    }
    for (int y = 0; y < side; ++y) {
        const auto row = reinterpret_cast<const char *>(image.constScanLine(y));
        if (file.write(row, qint64(side) * 4) != qint64(side) * 4) {
            std::fprintf(stderr, "iconpixels: %s: %s\n", argv[3], qPrintable(file.errorString()));
            return EXIT_FAILURE;
        }
    }
    if (!file.flush()) {
        std::fprintf(stderr, "iconpixels: %s: %s\n", argv[3], qPrintable(file.errorString()));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
