// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "selectallonactivation.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace Platform {

namespace {

// A single-line field takes the focus from the keyboard with its whole text selected, so
// that the first key typed replaces it. Qt does so on Tab, Backtab and a shortcut; the
// window's activation, at start-up too, is ours. A click places the caret: Qt's press does
// so after the activation, but a window manager may deliver the press into the still
// inactive window, and the activation that follows must then select nothing.
class SelectAllOnActivation : public QObject
{
public:
    explicit SelectAllOnActivation(QCoreApplication *app)
        : QObject(app)
    {
        app->installEventFilter(this);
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

void selectAllOnActivation(QCoreApplication *app)
{
    new SelectAllOnActivation(app);
}

} // namespace Platform
