#include "tlistbox.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QScopedValueRollback>

namespace Platform {

TListBox::TListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // What an assistive technology asks of the list arrives as calls to the accessibility
    // bridge's D-Bus object, which only the application's event filters see.
    QCoreApplication::instance()->installEventFilter(this);
}

TListBox::~TListBox() = default;

int TListBox::ItemIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

template <typename Delivery>
void TListBox::asUser(Delivery &&delivery)
{
    const int selectedBefore = ItemIndex();
    {
        const QScopedValueRollback user(m_userInput, true);
        delivery();
    }
    settle(selectedBefore);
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
    if (m_userInput && ItemIndex() >= 0)
        Q_EMIT OnClick(this);
}

bool TListBox::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_userInput && event->type() == QEvent::MetaCall && watched->inherits("QDBusVirtualObject")) {
        // A screen reader or switch access choosing an entry chooses it for the user.
        asUser([&] { QCoreApplication::sendEvent(watched, event); });
        return true;
    }
    return QListWidget::eventFilter(watched, event);
}

void TListBox::focusInEvent(QFocusEvent *event)
{
    asUser([&] { QListWidget::focusInEvent(event); });
}

void TListBox::inputMethodEvent(QInputMethodEvent *event)
{
    asUser([&] { QListWidget::inputMethodEvent(event); });
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    asUser([&] { QListWidget::keyPressEvent(event); });
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    asUser([&] { QListWidget::mouseDoubleClickEvent(event); });
}

void TListBox::mouseMoveEvent(QMouseEvent *event)
{
    asUser([&] { QListWidget::mouseMoveEvent(event); });
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    asUser([&] { QListWidget::mousePressEvent(event); });
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    asUser([&] { QListWidget::mouseReleaseEvent(event); });
}

} // namespace Platform
