// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class QCoreApplication;
class QEvent;

namespace Platform {

// Tells the widgets when a call of an assistive technology (a screen reader, switch access)
// is being delivered, so that what the call changes is known to be the user's. Qt's AT-SPI
// bridge takes the call on its D-Bus object, which D-Bus reaches through a queued meta-call,
// and hands it to Qt's own accessible interfaces; Qt offers no public hook in between, so
// one application-wide filter watches for that meta-call.
class AssistiveCalls : public QObject
{
    Q_OBJECT

public:
    // The application's one watch, made for the first widget that asks.
    static AssistiveCalls *of(QCoreApplication *app);

Q_SIGNALS:
    void aboutToDeliver();
    void delivered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AssistiveCalls(QCoreApplication *app);

    // The call is delivered from within the filter, and passes it once more.
    bool m_delivering = false;
};

} // namespace Platform
