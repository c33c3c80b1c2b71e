// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "selectallonactivation.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace Platform {

namespace {

// A single-line field takes the focus from the keyboard with its whole text selected, so
// that the first key typed replaces it. Qt does so on Tab, Backtab and a shortcut; the
// window's activation, at start-up too, is ours. A click places the caret: Qt's press does
// so after the activation, but a window manager may deliver the press into the still
// inactive window, and the activation that follows must then select nothing. The filter
// sits on the fields alone, which are all that it acts on.
class SelectAllOnActivation : public QObject
{
public:
    using QObject::QObject;

    void watch(QLineEdit *field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) noexcept override
    {
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            pressed(field);
        else if (event->type() == QEvent::FocusIn)
            focused(field, static_cast<QFocusEvent *>(event)->reason());
        return false;
    }

private:
    void pressed(QLineEdit *field) { m_clickedWhileInactive = field->isActiveWindow() ? nullptr : field; }

    void focused(QLineEdit *field, Qt::FocusReason reason)
    {
        const bool clicked = field == m_clickedWhileInactive;
        // The press counts for the field's next focus, and for no later one.
        if (clicked || reason == Qt::ActiveWindowFocusReason)
            m_clickedWhileInactive = nullptr;
        if (reason == Qt::ActiveWindowFocusReason && !clicked)
            field->selectAll();
    }

    // The field that the last press went into while its window was inactive, until the
    // next activation.
    QPointer<QLineEdit> m_clickedWhileInactive;
};

} // namespace

void selectAllOnActivation(QWidget *window)
{
    auto *selectAll = new SelectAllOnActivation(window);
    const QList<QLineEdit *> fields = window->findChildren<QLineEdit *>();
    for (QLineEdit *field : fields)
        selectAll->watch(field);
}

} // namespace Platform
