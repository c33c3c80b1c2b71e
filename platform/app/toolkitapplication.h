// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>

namespace Platform {

// Qt's application object as the programs run it: it tells of a quit before Qt closes the
// windows for it, which Qt's signals tell only after (aboutToQuit comes once the loop has
// ended).
class ToolkitApplication : public QApplication
{
    Q_OBJECT

public:
    ToolkitApplication(int &argc, char **argv);

Q_SIGNALS:
    // Before a quit closes the windows: the session manager's end of the session, or the
    // program's own end once its main window has closed.
    void quitRequested();

protected:
    bool event(QEvent *event) override;
};

} // namespace Platform
