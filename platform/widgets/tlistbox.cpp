// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "tlistbox.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

#include "assistivecalls.h"

namespace Platform {

namespace {

// The events by which the user changes the selection.
bool isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::KeyPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

} // namespace

// A style sheet would say the height too, but sets up a style of its own for the list at
// start-up, a few milliseconds of a start of forty.
class TListBox::ItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }

    int height = 0;
};

TListBox::TListBox(QWidget *parent)
    : QListWidget(parent)
    , m_delegate(new ItemDelegate(this))
{
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A screen reader or switch access choosing an entry chooses it for the user.
    auto *calls = AssistiveCalls::of(QCoreApplication::instance());
    connect(calls, &AssistiveCalls::aboutToDeliver, this, &TListBox::beginAssistiveCall);
    connect(calls, &AssistiveCalls::delivered, this, &TListBox::endAssistiveCall);
}

TListBox::~TListBox() = default;

int TListBox::ItemIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

int TListBox::ItemHeight() const
{
    return m_delegate->height;
}

void TListBox::setItemHeight(int height)
{
    m_delegate->height = std::max(height, 0);
    // Every entry is as tall as the first, and asked once.
    setUniformItemSizes(m_delegate->height > 0);
    scheduleDelayedItemsLayout();
}

template <typename Delivery>
bool TListBox::asUser(Delivery &&delivery)
{
    const int selectedBefore = ItemIndex();
    bool handled = false;
    {
        const QScopedValueRollback user(m_userInput, true);
        handled = delivery();
    }
    settle(selectedBefore);
    return handled;
}

void TListBox::settle(int selectedBefore)
{
    const int selected = ItemIndex();
    if (selected >= 0) {
        // An entry an assistive technology chose becomes current as a click makes it, so
        // that the arrow keys go on from there.
        if (currentRow() != selected)
            setCurrentRow(selected, QItemSelectionModel::NoUpdate);
    } else if (selectedBefore >= 0) {
        // Ctrl+click, Ctrl+Space or a toggle would leave a single-selection list with nothing
        // chosen; the entry stays selected, and as nothing changed, nothing is raised.
        item(selectedBefore)->setSelected(true);
    } else {
        // Qt marks the first entry current when the list takes the focus, so that the first
        // Down would select the second; until the user chooses, no entry is current.
        selectionModel()->clearCurrentIndex();
    }
}

void TListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListWidget::selectionChanged(selected, deselected);
    if ((m_userInput || m_selectedBeforeCall) && ItemIndex() >= 0)
        Q_EMIT OnClick(this);
}

void TListBox::paintFocusFrame()
{
    // Styles show an item view's focus on its current entry, faintly or not at all, and the
    // list has none until the user chooses. Its frame shows it, in the highlight, while the
    // list holds the focus of the active window, as a line edit's frame does.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setClipRegion(QRegion(frameRect()) - QRegion(contentsRect()));
    painter.fillRect(frameRect(), palette().highlight());
}

bool TListBox::event(QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        const bool handled = QListWidget::event(event);
        paintFocusFrame();
        return handled;
    }
    if (!isUserInput(event))
        return QListWidget::event(event);
    return asUser([&] { return QListWidget::event(event); });
}

bool TListBox::viewportEvent(QEvent *event)
{
    if (!isUserInput(event))
        return QListWidget::viewportEvent(event);
    return asUser([&] { return QListWidget::viewportEvent(event); });
}

void TListBox::beginAssistiveCall()
{
    // A call that comes while the user's own input is being delivered (to answer the click
    // handler's error box) is part of that input.
    if (m_userInput)
        return;
    m_selectedBeforeCall = ItemIndex();
}

void TListBox::endAssistiveCall()
{
    if (!m_selectedBeforeCall)
        return;
    settle(*std::exchange(m_selectedBeforeCall, std::nullopt));
}

} // namespace Platform
