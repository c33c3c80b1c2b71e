// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "accessibleinterfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>
#include <QString>
#include <QWidget>

#include "lineeditaccessible.h"
#include "tform.h"

namespace Platform {

namespace {

// Screen readers take a top-level window by its role; a plain widget would be a filler.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TForm::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    // Qt installs a factory once, however often it is asked.
    QAccessible::installFactory(formAccessible);
    QAccessible::installFactory(lineEditAccessible);
}

} // namespace Platform
