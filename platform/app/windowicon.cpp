// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "windowicon.h"

#include "programicon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <malloc.h>

namespace Platform {

namespace {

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
    // X11 takes a window's icon as images of fixed sizes, one for each size the icon lists.
    // A theme's scalable icon lists the one nominal size of its folder (128 in hicolor), so
    // every icon is drawn at these. The build draws the compiled-in icon at each of them
    // (PROGRAM_ICON_SIDES in cmake/FormProgram.cmake), so that showing it loads no QtSvg.
    static constexpr auto &WindowIconSides = ProgramIconSides;

    // The compiled-in icon, so that a build that is not installed shows it too. Qt's image
    // reader, left to find out a format, first asks every image plugin whether it reads the
    // file, and so loads them all, QtSvg's among them; told the format and not to look
    // further, it takes its own PNG reader.
    QIcon compiledIn() const
    {
        QIcon icon;
        for (const int side : WindowIconSides) {
            QImageReader reader(QStringLiteral(":/icon/%1-%2.png").arg(m_name).arg(side), "png");
            reader.setAutoDetectImageFormat(false);
            icon.addPixmap(QPixmap::fromImage(reader.read()));
        }
        return icon;
    }

    void apply()
    {
        // The theme's icon wins; the compiled-in one is read only where the theme has none,
        // by QIcon::fromTheme's own test for its fallback.
        QIcon source = QIcon::fromTheme(m_name);
        if (source.isNull() || source.availableSizes().isEmpty())
            source = compiledIn();
        // At a scale of one; on a scaled screen Qt takes each size from the nearest image.
        QIcon windowIcon;
        for (const int side : WindowIconSides)
            windowIcon.addPixmap(source.pixmap(QSize(side, side), 1.0));
        QApplication::setWindowIcon(windowIcon);
        // Drawing the icon at every size the window system takes leaves most of a
        // megabyte of heap free and resident; the program needs it no more.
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
