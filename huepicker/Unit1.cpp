#include "Unit1.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

TForm1::TForm1(QWidget *parent)
    : Platform::TForm(parent)
{
    ui.setupUi(this);
    // Mouse input reaches the list through its viewport, keys and focus the list itself.
    ui.ListBox1->installEventFilter(this);
    ui.ListBox1->viewport()->installEventFilter(this);
    // What an assistive technology asks for arrives at the accessibility bridge's D-Bus
    // object, which only the application sees.
    QCoreApplication::instance()->installEventFilter(this);
}

bool TForm1::isListInput(const QObject *watched, const QEvent *event) const
{
    // A screen reader or switch access choosing an entry chooses it for the user; its
    // requests are calls delivered to the bridge's D-Bus object.
    if (event->type() == QEvent::MetaCall && watched->inherits("QDBusVirtualObject"))
        return true;
    if (watched == ui.ListBox1) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            return true;
        default:
            return false;
        }
    }
    if (watched == ui.ListBox1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return false;
        }
    }
    return false;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (m_deliveringInput || !isListInput(watched, event))
        return Platform::TForm::eventFilter(watched, event);

    // The list is delivered its input from here, through the usual route, so that the
    // form knows which selection changes the user made and can settle the list after.
    const QList<QListWidgetItem *> selected = ui.ListBox1->selectedItems();
    QListWidgetItem *const selectedBefore = selected.isEmpty() ? nullptr : selected.constFirst();
    {
        const QScopedValueRollback delivering(m_deliveringInput, true);
        QCoreApplication::sendEvent(watched, event);
    }
    settleList(selectedBefore);
    // The delivery above has offered the event to the list's parents already.
    event->accept();
    return true;
}

void TForm1::settleList(QListWidgetItem *selectedBefore)
{
    if (!ui.ListBox1->selectedItems().isEmpty()) {
        // An entry chosen through the accessibility interface becomes current as a click
        // makes it, so that the arrow keys go on from there.
        QListWidgetItem *const selected = ui.ListBox1->selectedItems().constFirst();
        if (ui.ListBox1->currentItem() != selected)
            ui.ListBox1->setCurrentItem(selected, QItemSelectionModel::NoUpdate);
        return;
    }
    if (selectedBefore) {
        // Ctrl+click or Ctrl+Space would leave a single-selection list with nothing chosen;
        // the entry stays selected and the field keeps what it shows.
        selectedBefore->setSelected(true);
    } else {
        // On focus the list marks its first entry current, so that the first Down would
        // select the second; until the user chooses, no entry is current.
        ui.ListBox1->selectionModel()->clearCurrentIndex();
    }
}

void TForm1::ListBox1Click()
{
    // The list reports every change of its selection; a click is one the user made.
    if (!m_deliveringInput)
        return;
    dispatch([this] {
        const QList<QListWidgetItem *> selected = ui.ListBox1->selectedItems();
        // Ctrl has just taken the entry away; settleList() gives it back.
        if (selected.isEmpty())
            return;
        const int index = ui.ListBox1->row(selected.constFirst());
        ui.Edit1->setText(ui.ListBox1->item(index)->text());
    });
}
