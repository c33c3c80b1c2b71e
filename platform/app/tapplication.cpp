// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "tapplication.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>

#include "sessionclient.h"
#include "tform.h"
#include "x11frame.h"

#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace Platform {

namespace {

// The platform is chosen before QApplication exists.
int &beforeQt(int &argc)
{
    // On a Wayland session run through XWayland: a native Wayland client may not place
    // its own window. A platform the user chose wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return argc;
}

// Looking an icon up in the theme reads the theme's index and probes its every folder, a
// large part of the start-up (bench/startup/README.md); the windows get their icon once the
// first of them has been painted. Setting the application's icon gives it to every window.
class WindowIconAfterFirstExpose : public QObject
{
public:
    WindowIconAfterFirstExpose(const QString &name, QObject *parent)
        : QObject(parent)
        , m_name(name)
    {
        QCoreApplication::instance()->installEventFilter(this);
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
    static constexpr int WindowIconSides[] = { 16, 32, 64, 128 };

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

// A single-line field takes the focus from the keyboard with its whole text selected, so
// that the first key typed replaces it. Qt does so on Tab, Backtab and a shortcut; the
// window's activation, at start-up too, is ours. A click places the caret: Qt's press does
// so after the activation, but a window manager may deliver the press into the still
// inactive window, and the activation that follows must then select nothing.
class SelectAllOnActivation : public QObject
{
public:
    explicit SelectAllOnActivation(QObject *parent)
        : QObject(parent)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) noexcept override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // The window sees the press before the widget under the pointer, and a field
            // accepts it, so the field is the last to see it.
            auto *field = qobject_cast<QLineEdit *>(watched);
            m_clickedWhileInactive = field && !field->isActiveWindow() ? field : nullptr;
            break;
        }
        case QEvent::FocusIn:
            // The window hears of its activation before the widget that takes the focus.
            if (watched->isWidgetType()
                && static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason) {
                auto *field = qobject_cast<QLineEdit *>(watched);
                const bool clicked = field && field == m_clickedWhileInactive;
                m_clickedWhileInactive = nullptr;
                if (field && !clicked)
                    field->selectAll();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The field that the last press went into while its window was inactive, until the
    // next activation.
    QPointer<QLineEdit> m_clickedWhileInactive;
};

} // namespace

bool wantsToolkitTranslation(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString first = uiLanguages.first();
    const QString language = first.left(first.indexOf(QLatin1Char('-')));
    return language != QLatin1String("C") && language != QLatin1String("en");
}

TApplication::TApplication(int &argc, char **argv, const QString &desktopName)
    // Read before QApplication takes its own options off the command line, -name among them.
    : m_windowClass(X11::windowClass(std::vector<std::string>(argv, argv + argc), std::getenv("RESOURCE_NAME")))
    , m_app(beforeQt(argc), argv)
{
    // First, so that the window manager works out the frame while the main form is made.
    if (xcb_connection_t *connection = X11::connection())
        m_frameQuestion = X11::FrameQuestion::askAhead(connection, m_windowClass);
    // The forms' font is the application's: a line edit lays its text out in the
    // application's font before it takes its form's, and a second font to load costs
    // about a millisecond. The error box and the menus keep the desktop's.
    const QFont desktopFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QApplication::setFont(TForm::designFont());
    QApplication::setFont(desktopFont, "QMessageBox");
    QApplication::setFont(desktopFont, "QMenu");
    // A compositor or a dock matches the windows to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(desktopName);
    const QLocale locale;
    if (wantsToolkitTranslation(locale.uiLanguages())
        && m_toolkitTranslation.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&m_toolkitTranslation);
        // A right-to-left language's translation would mirror the designed forms.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    m_session = std::make_unique<SessionClient>();
    new WindowIconAfterFirstExpose(desktopName, &m_app);
    new SelectAllOnActivation(&m_app);
}

TApplication::~TApplication() = default;

void TApplication::setMainForm(std::unique_ptr<TForm> form)
{
    m_mainForm = std::move(form);
    m_session->setMainForm(m_mainForm.get());
    if (m_mainForm && m_frameQuestion)
        m_mainForm->takeFrameQuestion(std::move(m_frameQuestion));
}

int TApplication::run()
{
    // The loop ends when the main window's close takes place, not when the last window
    // goes: an error box shown before the main window is mapped must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (m_mainForm) {
        QObject::connect(m_mainForm.get(), &TForm::closed, &m_app, &QCoreApplication::quit, Qt::QueuedConnection);
        m_mainForm->show();
    }
    return QApplication::exec();
}

} // namespace Platform
