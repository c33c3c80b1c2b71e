// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QSessionManager;

namespace Platform {

class TForm;
class ToolkitApplication;

// The program as a client of the X session manager, through Qt's session management.
// The session's save commits the main form as a close would, while the window manager
// still frames the window, and a refused close refuses the logout; the end of the session
// then takes the window without running its close handler again, unless the window has
// moved since or no save came first. The session manager restarts the program in the
// folder it was started from.
class SessionClient : public QObject
{
public:
    explicit SessionClient(ToolkitApplication *app);

    void setMainForm(TForm *form);

    // Bound to Qt's commitDataRequest and saveStateRequest.
    void commitData(QSessionManager &manager);
    void saveState(QSessionManager &manager);

private:
    // A quit that finds the main form open.
    void endSession();

    // The current directory at start-up: the programs never change it.
    const QString m_startDirectory;
    QPointer<TForm> m_form;
    // The main form's bounds when the session's save last ran its close handler through.
    std::optional<QRect> m_committedBounds;
};

} // namespace Platform
