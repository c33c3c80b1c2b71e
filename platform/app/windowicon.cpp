// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "windowicon.h"

#include "programicon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <malloc.h>

#include <algorithm>
#include <iterator>

namespace Platform {

namespace {

// X11 takes a window's icon as images of fixed sizes, one for each size the icon lists.
// A theme's scalable icon lists the one nominal size of its folder (128 in hicolor), so
// every icon is drawn at these. The build draws the compiled-in icon at each of them
// (PROGRAM_ICON_SIDES in cmake/FormProgram.cmake), so that showing it loads no QtSvg.
static constexpr auto &WindowIconSides = ProgramIconSides;

// The program's icon, drawn at one of the sides each time it is asked for and held nowhere:
// the window system reads a window's icon once, as it is set, and an icon that held its
// images kept about 90 KiB of pixels in every process for nothing.
class DrawnOnRequest : public QIconEngine
{
public:
    DrawnOnRequest(const QString &name, bool fromTheme)
        : m_name(name)
        , m_fromTheme(fromTheme)
    {}

    // As an icon holding every side gives it: the smallest side that covers the size, else
    // the largest, scaled down to fit. The window system asks for the normal mode only.
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int wanted = std::max(size.width(), size.height());
        const auto covering = std::find_if(std::begin(WindowIconSides), std::end(WindowIconSides),
                                           [wanted](int side) { return side >= wanted; });
        const int side = covering == std::end(WindowIconSides) ? *std::rbegin(WindowIconSides) : *covering;
        const QPixmap drawn = drawnAt(side);
        if (drawn.isNull() || (drawn.width() <= size.width() && drawn.height() <= size.height()))
            return drawn;
        return drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : WindowIconSides)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new DrawnOnRequest(m_name, m_fromTheme); }

private:
    // The theme's icon where the theme has one, else the compiled-in one, so that a build
    // that is not installed shows it too. The build compiles that in as the pixels the
    // pixmap takes (cmake/iconpixels.cpp), uncompressed: the pixmap shares them where they
    // lie, and nothing reads a PNG, which took Qt's list of image plugins and libpng.
    QPixmap drawnAt(int side) const
    {
        if (m_fromTheme)
            return QIcon::fromTheme(m_name).pixmap(QSize(side, side), 1.0);
        const QResource pixels(QStringLiteral(":/icon/%1-%2").arg(m_name).arg(side));
        const qsizetype bytesPerLine = qsizetype(side) * sizeof(QRgb);
        if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression
            || pixels.size() != bytesPerLine * side)
            return {};
        const QImage image(pixels.data(), side, side, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
        // An image's rows must start on a word; rcc's data may not, then the pixels are copied.
        if (reinterpret_cast<quintptr>(pixels.data()) % alignof(QRgb) != 0)
            return QPixmap::fromImage(image.copy());
        return QPixmap::fromImage(image);
    }

    QString m_name;
    bool m_fromTheme;
};

// Looking an icon up in the theme reads the theme's index and probes its every folder, a
// large part of the start-up (bench/startup/README.md); the windows get their icon once the
// first of them has been painted. Setting the application's icon gives it to every window.
class WindowIconAfterFirstExpose : public QObject
{
public:
    WindowIconAfterFirstExpose(const QString &name, QCoreApplication *app)
        : QObject(app)
        , m_name(name)
    {
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &WindowIconAfterFirstExpose::apply, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void apply()
    {
        // The theme's icon wins; the compiled-in one is drawn only where the theme has none,
        // by QIcon::fromTheme's own test for its fallback.
        const QIcon theme = QIcon::fromTheme(m_name);
        const bool fromTheme = !theme.isNull() && !theme.availableSizes().isEmpty();
        // Qt keeps the theme's index it read for the look-up (hicolor's lists hundreds of
        // folders) until the search paths are set; without the theme's icon nothing needs
        // it, and it is read again should anything look an icon up. Let go before the
        // drawing, the drawing's own heap takes the room it leaves.
        if (!fromTheme)
            QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
        QApplication::setWindowIcon(QIcon(new DrawnOnRequest(m_name, fromTheme)));
        // The look-up and the drawing leave heap free and resident; the program needs it no
        // more.
        malloc_trim(0);
        deleteLater();
    }

    QString m_name;
};

} // namespace

void setWindowIconAfterFirstExpose(const QString &name, QCoreApplication *app)
{
    new WindowIconAfterFirstExpose(name, app);
}

} // namespace Platform
