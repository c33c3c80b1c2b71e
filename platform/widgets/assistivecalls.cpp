// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "assistivecalls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QString>

namespace Platform {

// Brackets the delivery of a meta-call to a D-Bus virtual object with two signals: the filter
// stops the event, delivers it itself and emits one signal on each side.
AssistiveCalls *AssistiveCalls::of(QCoreApplication *app)
{
    if (auto *calls = app->findChild<AssistiveCalls *>(QString(), Qt::FindDirectChildrenOnly))
        return calls;
    return new AssistiveCalls(app);
}

AssistiveCalls::AssistiveCalls(QCoreApplication *app)
    : QObject(app)
{
    app->installEventFilter(this);
}

bool AssistiveCalls::eventFilter(QObject *watched, QEvent *event)
{
    if (m_delivering || event->type() != QEvent::MetaCall || !watched->inherits("QDBusVirtualObject"))
        return QObject::eventFilter(watched, event);
    // sendEvent() passes through the application's filters again, this one included. The flag lets
    // that second pass go by, or the filter would call itself without end.
    const QScopedValueRollback delivering(m_delivering, true);
    Q_EMIT aboutToDeliver();
    QCoreApplication::sendEvent(watched, event);
    Q_EMIT delivered();
    // The receiver has had the event by now; false would deliver it twice.
    return true;
}

} // namespace Platform
