// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "Unit1.h"
#include "testsupport.h"

namespace {

using TestSupport::typeText;

void writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(size, 'x')) == size);
}

} // namespace

class TestUnit1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowAsDesigned();
    void tabOrderAndStartFocus();
    void lookup_data();
    void lookup();
    void keys_data();
    void keys();

private:
    QLineEdit *edit(const char *name) const { return m_form->findChild<QLineEdit *>(QLatin1String(name)); }
    QPushButton *button() const { return m_form->findChild<QPushButton *>(QStringLiteral("Button1")); }

    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_dir;
};

void TestUnit1::init()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.filePath(QStringLiteral("kilo.bin")), 1024);
    writeFile(m_dir.filePath(QStringLiteral("три.txt")), 3);
    writeFile(m_dir.filePath(QStringLiteral("empty")), 0);
    m_form = std::make_unique<TForm1>();
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestUnit1::cleanup()
{
    m_form.reset();
}

void TestUnit1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(16, 16, 109, 13) << QStringLiteral("Имя искомого файла");
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(88, 56, 42, 13) << QStringLiteral("Размер:");
    QTest::newRow("Edit1") << "Edit1"
                           << "QLineEdit" << QRect(136, 16, 185, 21) << "Edit1";
    QTest::newRow("Edit2") << "Edit2"
                           << "QLineEdit" << QRect(136, 56, 185, 21) << "Edit2";
    QTest::newRow("Button1") << "Button1"
                             << "QPushButton" << QRect(136, 96, 75, 25) << QStringLiteral("Найти");
}

void TestUnit1::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), className);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->property("text").toString(), text);
    // Every designed text is fully visible in its control.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= geometry.width(), qPrintable(name));
        QVERIFY2(label->fontMetrics().height() <= geometry.height() + 1, qPrintable(name));
    } else if (auto *pushButton = qobject_cast<QPushButton *>(widget)) {
        QVERIFY(pushButton->sizeHint().height() <= geometry.height() + 4);
        QVERIFY(pushButton->fontMetrics().horizontalAdvance(text) < geometry.width() - 8);
    }
}

void TestUnit1::windowAsDesigned()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(m_form->outerBounds(), QRect(298, 130, 343, 162));
    // The font really found, not a fallback of the name.
    QCOMPARE(QFontInfo(m_form->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(m_form->font().pixelSize(), 11);
    const Qt::WindowFlags flags = m_form->windowHandle()->flags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(!button()->isDefault());
}

void TestUnit1::tabOrderAndStartFocus()
{
    QCOMPARE(QApplication::focusWidget(), edit("Edit1"));
    QWidget *next = edit("Edit1")->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    QCOMPARE(next, edit("Edit2"));
    QTest::keyClick(edit("Edit1"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit("Edit2"));
    QTest::keyClick(edit("Edit2"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button());
    QTest::keyClick(button(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit("Edit1"));
}

void TestUnit1::lookup_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("result");

    QTest::newRow("exact name") << QStringList{"kilo.bin"} << QStringLiteral("1024байт");
    QTest::newRow("Cyrillic name typed") << QStringList{QStringLiteral("три.txt")} << QStringLiteral("3байт");
    QTest::newRow("pattern") << QStringList{"kil?.*"} << QStringLiteral("1024байт");
    QTest::newRow("empty file") << QStringList{"empty"} << QStringLiteral("0байт");
    QTest::newRow("empty name keeps the field") << QStringList{""} << "Edit2";
    QTest::newRow("miss keeps the field") << QStringList{"nothing-here"} << "Edit2";
    QTest::newRow("miss keeps the earlier result")
        << QStringList{"kilo.bin", "nothing-here"} << QStringLiteral("1024байт");
    QTest::newRow("second result replaces the first") << QStringList{"kilo.bin", "empty"} << QStringLiteral("0байт");
}

void TestUnit1::lookup()
{
    QFETCH(QStringList, names);
    QFETCH(QString, result);

    for (const QString &name : names) {
        edit("Edit1")->clear();
        typeText(edit("Edit1"), m_dir.path() + QLatin1Char('/') + name);
        if (name.isEmpty())
            edit("Edit1")->clear();
        QTest::mouseClick(button(), Qt::LeftButton);
    }
    QCOMPARE(edit("Edit2")->text(), result);
}

void TestUnit1::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result");

    QTest::newRow("Enter in the name field") << "Edit1" << int(Qt::Key_Return) << "Edit2";
    QTest::newRow("keypad Enter in the name field") << "Edit1" << int(Qt::Key_Enter) << "Edit2";
    QTest::newRow("Enter in the result field") << "Edit2" << int(Qt::Key_Return) << "Edit2";
    QTest::newRow("Space on the button") << "Button1" << int(Qt::Key_Space) << QStringLiteral("1024байт");
    QTest::newRow("Enter on the button") << "Button1" << int(Qt::Key_Return) << QStringLiteral("1024байт");
    QTest::newRow("keypad Enter on the button") << "Button1" << int(Qt::Key_Enter) << QStringLiteral("1024байт");
}

void TestUnit1::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, result);

    edit("Edit1")->setText(m_dir.filePath(QStringLiteral("kilo.bin")));
    auto *target = m_form->findChild<QWidget *>(focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(edit("Edit2")->text(), result);
}

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
