// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <climits>

#include "MainModule.h"
#include "boundsfile.h"
#include "testsupport.h"

namespace {

using TestSupport::captureErrorBox;
using TestSupport::recordBytes;
using TestSupport::ShownBox;

const QRect Designed(372, 218, 316, 243);
const QByteArray DesignedBytes = QByteArray::fromHex("74010000da0000003c010000f3000000");
constexpr int ProcessTimeoutMs = 10000;
constexpr int WindowSystemMin = -32768;
constexpr int WindowSystemMax = 32767;
constexpr int WindowSystemSpan = 65536;
constexpr int FrameSlack = 8;

// What size.dat is when the handler runs.
enum class Obstacle { None, Directory, Locked };

QRect boundsOf(const Platform::TForm &form)
{
    return QRect(form.Left(), form.Top(), form.Width(), form.Height());
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestMainModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void designedWindow();
    void showRestores_data();
    void showRestores();
    void closeStores_data();
    void closeStores();
    void refusedCloseRetries_data();
    void refusedCloseRetries();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
    QString sizeDat() const { return QDir::current().filePath(QStringLiteral("size.dat")); }
};

void TestMainModule::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestMainModule::cleanup()
{
    QDir::setCurrent(m_previous);
    m_dir.reset();
}

void TestMainModule::designedWindow()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("TForm1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Пример работы с структурами"));
    QCOMPARE(form.findChildren<QWidget *>().size(), 0);
    QCOMPARE(boundsOf(form), Designed);
}

void TestMainModule::showRestores_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QRect>("expected");
    // %1 stands for the absolute path of size.dat; empty when no box is to come up.
    QTest::addColumn<QString>("box");

    const QByteArray record = recordBytes(40, 60, 500, 350);
    const QByteArray none;
    QTest::newRow("no file") << none << Obstacle::None << Designed << QString();
    QTest::newRow("record") << record << Obstacle::None << QRect(40, 60, 500, 350) << QString();
    QTest::newRow("longer file") << record + "trailing" << Obstacle::None << QRect(40, 60, 500, 350) << QString();
    QTest::newRow("15 bytes") << record.left(15) << Obstacle::None << Designed << QString();
    QTest::newRow("empty file") << QByteArray("") << Obstacle::None << Designed << QString();
    QTest::newRow("directory") << none << Obstacle::Directory << Designed << QString();
    QTest::newRow("locked") << record << Obstacle::Locked << Designed
                            << QStringLiteral("Cannot open file \"%1\". Resource temporarily unavailable.");
    // Applied as far as the window system allows: a null rectangle asks only that.
    QTest::newRow("INT_MIN") << recordBytes(INT_MIN, INT_MIN, INT_MIN, INT_MIN) << Obstacle::None << QRect()
                             << QString();
    QTest::newRow("INT_MAX") << recordBytes(INT_MAX, INT_MAX, INT_MAX, INT_MAX) << Obstacle::None << QRect()
                             << QString();
    QTest::newRow("zeros") << recordBytes(0, 0, 0, 0) << Obstacle::None << QRect() << QString();
    QTest::newRow("ones") << recordBytes(1, 1, 1, 1) << Obstacle::None << QRect() << QString();
    QTest::newRow("-100000") << recordBytes(-100000, -100000, -100000, -100000) << Obstacle::None << QRect()
                             << QString();
}

void TestMainModule::showRestores()
{
    QFETCH(QByteArray, content);
    QFETCH(Obstacle, obstacle);
    QFETCH(QRect, expected);
    QFETCH(QString, box);

    if (obstacle == Obstacle::Directory)
        QVERIFY(QDir::current().mkdir(QStringLiteral("size.dat")));
    if (!content.isNull()) {
        QFile file(sizeDat());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    std::unique_ptr<TestSupport::LockHolder> lock;
    if (obstacle == Obstacle::Locked) {
        lock = std::make_unique<TestSupport::LockHolder>(sizeDat());
        QVERIFY(lock->waitLocked());
    }

    TForm1 form;
    // The show handler runs within show(), and its box with it.
    const ShownBox shown = captureErrorBox([&form] { form.show(); }, &form);

    QCOMPARE(shown.seen, !box.isEmpty());
    if (shown.seen) {
        QCOMPARE(shown.text, box.arg(sizeDat()));
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QVERIFY2(!shown.windowMapped, "the box came up after the window");
    }
    if (!expected.isNull()) {
        QCOMPARE(boundsOf(form), expected);
        return;
    }
    // X11 keeps positions and sizes in 16 bits; the offscreen frame adds a few pixels.
    const QRect bounds = boundsOf(form);
    const QRect range(WindowSystemMin, WindowSystemMin, WindowSystemSpan, WindowSystemSpan);
    QVERIFY2(range.contains(bounds.topLeft()), qPrintable(QDebug::toString(bounds)));
    QVERIFY(bounds.width() >= 1 && bounds.width() <= WindowSystemMax + FrameSlack);
    QVERIFY(bounds.height() >= 1 && bounds.height() <= WindowSystemMax + FrameSlack);
    // Within reach: no larger than the screen, its top edge on it.
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY2(bounds.width() <= screen.width() && bounds.height() <= screen.height(),
             qPrintable(QDebug::toString(bounds)));
    QVERIFY2(screen.intersects(QRect(bounds.topLeft(), QSize(bounds.width(), 1))),
             qPrintable(QDebug::toString(bounds)));
}

void TestMainModule::closeStores_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QRect>("moveTo");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("first run, unmoved") << QByteArray() << QRect() << DesignedBytes;
    QTest::newRow("record, unmoved") << recordBytes(40, 60, 500, 350) << QRect() << recordBytes(40, 60, 500, 350);
    QTest::newRow("moved and resized") << QByteArray() << QRect(10, 20, 600, 400) << recordBytes(10, 20, 600, 400);
    QTest::newRow("longer file ends a record") << DesignedBytes + "trailing" << QRect() << DesignedBytes;
    QTest::newRow("short file replaced") << DesignedBytes.left(3) << QRect() << DesignedBytes;
}

void TestMainModule::closeStores()
{
    QFETCH(QByteArray, content);
    QFETCH(QRect, moveTo);
    QFETCH(QByteArray, expected);

    if (!content.isNull()) {
        QFile file(sizeDat());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!moveTo.isNull()) {
        form.setLeft(moveTo.x());
        form.setTop(moveTo.y());
        form.setWidth(moveTo.width());
        form.setHeight(moveTo.height());
        QTRY_COMPARE(boundsOf(form), moveTo);
    }

    QSignalSpy closed(&form, &Platform::TForm::closed);
    const ShownBox shown = captureErrorBox([&form] { QVERIFY(form.close()); }, &form);
    QVERIFY(!shown.seen);
    QCOMPARE(closed.size(), 1);

    QFile file(sizeDat());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), expected.toHex());
}

void TestMainModule::refusedCloseRetries_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("box");

    QTest::newRow("directory") << Obstacle::Directory << QStringLiteral("Cannot create file \"%1\". Is a directory.");
    QTest::newRow("locked") << Obstacle::Locked
                            << QStringLiteral("Cannot create file \"%1\". Resource temporarily unavailable.");
}

void TestMainModule::refusedCloseRetries()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, box);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    std::unique_ptr<TestSupport::LockHolder> lock;
    if (obstacle == Obstacle::Directory) {
        QVERIFY(QDir::current().mkdir(QStringLiteral("size.dat")));
    } else {
        QFile file(sizeDat());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(recordBytes(1, 2, 3, 4)), qint64(BoundsFile::RecordSize));
        file.close();
        lock = std::make_unique<TestSupport::LockHolder>(sizeDat());
        QVERIFY(lock->waitLocked());
    }

    QSignalSpy closed(&form, &Platform::TForm::closed);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ShownBox shown = captureErrorBox([&form] { QVERIFY(!form.close()); }, &form);
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, box.arg(sizeDat()));
        QVERIFY(form.isVisible());
        QCOMPARE(closed.size(), 0);
    }

    // Once the obstacle is gone, the next close stores the bounds and takes place.
    lock.reset();
    if (obstacle == Obstacle::Directory)
        QVERIFY(QDir::current().rmdir(QStringLiteral("size.dat")));
    const ShownBox shown = captureErrorBox([&form] { QVERIFY(form.close()); }, &form);
    QVERIFY(!shown.seen);
    QCOMPARE(closed.size(), 1);
    QFile file(sizeDat());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), DesignedBytes.toHex());
}

QTEST_MAIN(TestMainModule)

#include "tst_mainmodule.moc"
