// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QtTest>

#include "tform.h"

using Platform::TForm;

// Run at twice the scale: the form description's bounds are at 96 dots per inch and
// scale; bounds told through the setters are the window system's pixels and do not.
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
    QTest::addColumn<int>("bounds");

    QTest::newRow("designed left") << QByteArray("Left") << 372 << true << 744;
    QTest::newRow("designed odd height") << QByteArray("Height") << 243 << true << 486;
    QTest::newRow("told left") << QByteArray("Left") << 745 << false << 745;
    QTest::newRow("told odd height") << QByteArray("Height") << 487 << false << 487;
}

void TestDesignedBounds::designedScaleToldDoNot()
{
    QFETCH(QByteArray, name);
    QFETCH(int, value);
    QFETCH(bool, designed);
    QFETCH(int, bounds);

    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    TForm form;
    if (designed) {
        form.setProperty(name.constData(), value);
    } else if (name == "Left") {
        form.setLeft(value);
    } else {
        form.setHeight(value);
    }
    QCOMPARE(form.property(name.constData()).toInt(), bounds);
}

QTEST_MAIN(TestDesignedBounds)
#include "tst_designedbounds.moc"
