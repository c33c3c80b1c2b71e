// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QDBusVirtualObject>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <utility>

#include "tlistbox.h"

using Platform::TListBox;

namespace {

// Stands in for Qt's AT-SPI bridge, which takes an assistive technology's calls on a D-Bus
// object of this kind, each delivered to it as a queued meta-call.
class Bridge : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return false; }

    // What the bridge does with a call: here, the call itself.
    template <typename Call>
    void deliver(Call &&call)
    {
        QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
};

// What an assistive technology does to the list, as Qt's accessible interface for it does.
enum class Call { Select, Deselect, None };

struct CallRow
{
    int selectedBefore = -1;
    Call call = Call::Select;
    int row = 3;
    int selectedAfter = 3;
    int currentAfter = 3;
    int clicks = 1;
};

} // namespace

Q_DECLARE_METATYPE(CallRow)

class TestListBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assistiveCallIsTheUsers_data();
    void assistiveCallIsTheUsers();
    void programChangeRaisesNothing();
};

void TestListBox::assistiveCallIsTheUsers_data()
{
    QTest::addColumn<CallRow>("row");
    QTest::newRow("an entry chosen") << CallRow{};
    QTest::newRow("another entry chosen") << CallRow{.selectedBefore = 1};
    // A single-selection list keeps its entry, and as nothing changed, nothing is raised.
    QTest::newRow("the chosen entry toggled off")
        << CallRow{.selectedBefore = 3, .call = Call::Deselect, .currentAfter = -1, .clicks = 0};
    QTest::newRow("a call that changes nothing")
        << CallRow{.call = Call::None, .selectedAfter = -1, .currentAfter = -1, .clicks = 0};
}

// A selection an assistive technology makes is the user's: it clicks, and the entry becomes
// current as a click makes it.
void TestListBox::assistiveCallIsTheUsers()
{
    QFETCH(CallRow, row);
    TListBox list;
    list.addItems({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"), QStringLiteral("Cyan")});
    if (row.selectedBefore >= 0)
        list.item(row.selectedBefore)->setSelected(true);
    QSignalSpy clicks(&list, &TListBox::OnClick);

    Bridge bridge;
    bridge.deliver([&] {
        if (row.call != Call::None)
            list.item(row.row)->setSelected(row.call == Call::Select);
    });

    QCOMPARE(list.ItemIndex(), row.selectedAfter);
    QCOMPARE(list.currentRow(), row.currentAfter);
    QCOMPARE(clicks.size(), row.clicks);
}

void TestListBox::programChangeRaisesNothing()
{
    TListBox list;
    list.addItems({QStringLiteral("Red"), QStringLiteral("Green")});
    QSignalSpy clicks(&list, &TListBox::OnClick);
    list.item(1)->setSelected(true);
    list.setCurrentRow(0);
    QCOMPARE(clicks.size(), 0);
    // A call on another object of the application is nobody's choice of an entry.
    QObject other;
    const auto select = [&] { list.item(0)->setSelected(true); };
    QMetaObject::invokeMethod(&other, select, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCOMPARE(clicks.size(), 0);
}

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
