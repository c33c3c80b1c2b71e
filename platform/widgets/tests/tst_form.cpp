// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QAccessible>
#include <QtTest>

#include "accessibleinterfaces.h"
#include "tform.h"

using Platform::TForm;

// Checks where a form lies and how it presents itself to assistive technology. The bounds are set
// one by one before the form is shown and changed again afterwards, and outerBounds() has to
// follow both times.
class TestForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundsBeforeAndAfterShow();
    void accessibleAsWindowWithItsCaption();
};

void TestForm::boundsBeforeAndAfterShow()
{
    TForm form;
    form.setLeft(372);
    form.setTop(218);
    form.setWidth(316);
    form.setHeight(243);
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    form.show();
    // The window system may move a window as it shows it, so the bounds are compared only after
    // that.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    form.setLeft(10);
    form.setHeight(100);
    // Top and width were not set again and must stay at 218 and 316.
    QCOMPARE(form.outerBounds(), QRect(10, 218, 316, 100));
    // The form description's property, in its own unit: at a scale of 1, the pixels.
    QCOMPARE(form.property("DesignedWidth").toInt(), 316);
}

void TestForm::accessibleAsWindowWithItsCaption()
{
    // Comes before the query, since Qt keeps the first interface it makes for an object.
    Platform::installAccessibleInterfaces();
    TForm form;
    form.setWindowTitle(QStringLiteral("Пример работы с структурами"));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Пример работы с структурами"));
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
