// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <memory>
#include <string>

namespace Platform {

class SessionClient;
class TForm;
class ToolkitApplication;
namespace X11 {
class FrameQuestion;
}

// The application object: starts Qt, shows the main window, runs the message loop,
// and reports an error that leaves a handler in the error box.
class TApplication
{
public:
    // desktopName: the program's desktop entry without ".desktop", which is also the
    // name of its icon in the theme and, under ":/icon/", of the icon compiled in.
    TApplication(int &argc, char **argv, const QString &desktopName);
    ~TApplication();

    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Takes ownership of the main window; the program ends when it closes.
    void setMainForm(std::unique_ptr<TForm> form);
    int run();

private:
    // The class the program's windows will have, asked about before they exist.
    std::string m_windowClass;
    std::unique_ptr<ToolkitApplication> m_app;
    // The program's part in the X session: the session's save and end, and its restart.
    std::unique_ptr<SessionClient> m_session;
    // Asked of the window manager while the main form is made, and handed to it.
    std::unique_ptr<X11::FrameQuestion> m_frameQuestion;
    std::unique_ptr<TForm> m_mainForm;
};

} // namespace Platform
