// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <exception>
#include <memory>
#include <string>

#include "guard.h"

class QMessageBox;
class QWidget;

namespace Platform {

class SessionClient;
class TForm;
namespace X11 {
class FrameQuestion;
}

// Whether Qt's own texts need a translation for a user whose languages, most wanted
// first, are these (QLocale::uiLanguages()). They are written in English, so an English
// or C locale needs none.
bool wantsToolkitTranslation(const QStringList &uiLanguages);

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

    // The error box's title: the executable's name without directory and extension,
    // capitalised, every letter after the first in lower case.
    static QString title();
    // The error box's text: the message, with a full stop appended when its last
    // character sorts after the full stop.
    static QString errorText(const QString &message);

    // Builds the error box for a message; showException() runs it modally.
    static std::unique_ptr<QMessageBox> makeErrorBox(const QString &message, QWidget *parent = nullptr);
    static void showException(const std::exception &error) noexcept;
    // What the error box shows of an error, before the full stop.
    static QString messageOf(const std::exception &error);

private:
    // The class the program's windows will have, asked about before they exist.
    std::string m_windowClass;
    QApplication m_app;
    QTranslator m_toolkitTranslation;
    // The program's part in the X session: the session's save and end, and its restart.
    std::unique_ptr<SessionClient> m_session;
    // Asked of the window manager while the main form is made, and handed to it.
    std::unique_ptr<X11::FrameQuestion> m_frameQuestion;
    std::unique_ptr<TForm> m_mainForm;
};

} // namespace Platform
