// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "tapplication.h"

#include <QApplication>
#include <QFontDatabase>

#include "accessibleinterfaces.h"
#include "beforeqt.h"
#include "sessionclient.h"
#include "tform.h"
#include "toolkitapplication.h"
#include "toolkittranslation.h"
#include "windowicon.h"
#include "x11frame.h"

#include <cstdlib>
#include <vector>

namespace Platform {

TApplication::TApplication(int &argc, char **argv, const QString &desktopName)
    // Read before QApplication takes its own options off the command line, -name among them.
    : m_windowClass(X11::windowClass(std::vector<std::string>(argv, argv + argc), std::getenv("RESOURCE_NAME")))
{
    setUpBeforeQt();
    m_app = std::make_unique<ToolkitApplication>(argc, argv);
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
    installToolkitTranslation(m_app.get());
    installAccessibleInterfaces();
    m_session = std::make_unique<SessionClient>(m_app.get());
    setWindowIconAfterFirstExpose(desktopName, m_app.get());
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
        QObject::connect(m_mainForm.get(), &TForm::closed, m_app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
        m_mainForm->show();
    }
    return QApplication::exec();
}

} // namespace Platform
