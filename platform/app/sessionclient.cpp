// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "sessionclient.h"

#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>

#include "guard.h"
#include "tform.h"
#include "toolkitapplication.h"

namespace Platform {

namespace {

// XSMP's SmCurrentDirectory: where the session manager starts the restart command. Qt
// sets the restart command, not this, and a program restored without it would read and
// write its files in the session manager's folder.
constexpr auto CurrentDirectoryProperty = "CurrentDirectory";

} // namespace

SessionClient::SessionClient(ToolkitApplication *app)
    : m_startDirectory(QDir::currentPath())
{
    // Direct, as Qt asks: the session manager waits on the answer while the signal runs.
    connect(app, &QGuiApplication::commitDataRequest, this, &SessionClient::commitData, Qt::DirectConnection);
    connect(app, &QGuiApplication::saveStateRequest, this, &SessionClient::saveState, Qt::DirectConnection);
    // Direct too: the window must go before the quit closes it.
    connect(app, &ToolkitApplication::quitRequested, this, &SessionClient::endSession, Qt::DirectConnection);
}

void SessionClient::setMainForm(TForm *form)
{
    m_form = form;
}

void SessionClient::commitData(QSessionManager &manager)
{
    // Qt asks for the data at a checkpoint as well as at a logout, and tells us not which;
    // the window stays either way, and a logout's end takes it later.
    if (!m_form || !m_form->isVisible())
        return;
    const QRect bounds = m_form->outerBounds();
    const std::exception_ptr error = m_form->runCloseHandler();
    if (!error) {
        m_committedBounds = bounds;
        return;
    }
    m_committedBounds.reset();
    // Cancelled within the interaction the session manager grants for an error, which is
    // how Qt cancels a logout; where it grants none, the save is reported as failed. The
    // box comes once Qt has answered, so that the session manager never waits on it.
    (void)manager.allowsErrorInteraction();
    manager.cancel();
    const auto report = [error] { reportError(error); };
    QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

void SessionClient::saveState(QSessionManager &manager)
{
    if (!m_startDirectory.isEmpty())
        manager.setManagerProperty(QLatin1String(CurrentDirectoryProperty), m_startDirectory);
}

void SessionClient::endSession()
{
    // A quit that finds the main form open is the session manager's end of the session
    // (Qt's answer to XSMP's Die), which the program cannot refuse. Where the session's
    // save has stored what the close handler would, the form goes without it; where no
    // save came first (a logout without one) or the window moved since, the handler stores
    // the bounds the user last saw. Nobody is left to answer a box: what it raises goes to
    // the session's log.
    if (!m_form || !m_form->isVisible())
        return;
    if (m_committedBounds != m_form->outerBounds()) {
        if (const std::exception_ptr error = m_form->runCloseHandler())
            logError(error);
    }
    m_form->hide();
}

} // namespace Platform
