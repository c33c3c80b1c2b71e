// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QtTest>

#include "tform.h"

using Platform::TForm;

// Run at twice the scale: the form description's bounds are at 96 dots per inch and
// scale, read and written in that unit; bounds told through the setters are the window
// system's pixels and do not.
class TestDesignedBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void designedScaleToldDoNot_data();
    void designedScaleToldDoNot();
};

void TestDesignedBounds::designedScaleToldDoNot_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("designed");
    // The bounds in the window system's pixels, and the property in its own unit.
    QTest::addColumn<int>("bounds");
    QTest::addColumn<int>("property");

    QTest::newRow("designed left") << QByteArray("Left") << 372 << true << 744 << 372;
    QTest::newRow("designed odd height") << QByteArray("Height") << 243 << true << 486 << 243;
    QTest::newRow("told left") << QByteArray("Left") << 745 << false << 745 << 373;
    QTest::newRow("told odd height") << QByteArray("Height") << 487 << false << 487 << 244;
}

void TestDesignedBounds::designedScaleToldDoNot()
{
    QFETCH(QByteArray, name);
    QFETCH(int, value);
    QFETCH(bool, designed);
    QFETCH(int, bounds);
    QFETCH(int, property);

    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    TForm form;
    const QByteArray designedName = "Designed" + name;
    if (designed) {
        QVERIFY(form.setProperty(designedName.constData(), value));
    } else if (name == "Left") {
        form.setLeft(value);
    } else {
        form.setHeight(value);
    }
    QCOMPARE(name == "Left" ? form.Left() : form.Height(), bounds);
    // What a generic copy of the properties would copy back: the same value, not doubled.
    QCOMPARE(form.property(designedName.constData()).toInt(), property);
    if (designed) {
        TForm copy;
        QVERIFY(copy.setProperty(designedName.constData(), form.property(designedName.constData())));
        QCOMPARE(name == "Left" ? copy.Left() : copy.Height(), bounds);
    }
}

QTEST_MAIN(TestDesignedBounds)
#include "tst_designedbounds.moc"
