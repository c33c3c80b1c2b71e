// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <new>

#include "exception.h"
#include "tapplication.h"
#include "testsupport.h"
#include "tform.h"
#include "x11frame.h"

using Platform::TApplication;
using Platform::TCloseAction;
using Platform::TForm;
namespace X11 = Platform::X11;
using TestSupport::captureErrorBox;
using TestSupport::ShownBox;

namespace {

// A form whose close handler raises on demand, as a handler bound in a form description would.
class RaisingForm : public TForm
{
public:
    RaisingForm()
    {
        connect(this, &TForm::OnClose, this, [this](QObject *, TCloseAction &) {
            dispatch([this] {
                ++closeAttempts;
                if (raise)
                    throw Platform::Exception(QStringLiteral("Cannot create file \"/x/size.dat\". Is a directory"));
            });
        });
    }

    bool raise = true;
    int closeAttempts = 0;
};

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleIsExecutableNameCapitalised();
    void errorText_data();
    void errorText();
    void errorBoxLooksAsDesigned();
    void ctrlCCopiesTheBox();
    void guardReportsAndGoesOn_data();
    void guardReportsAndGoesOn();
    void refusedCloseKeepsTheWindowAndRetries();
    void clampedToWindowSystem_data();
    void clampedToWindowSystem();
    void boundsBeforeAndAfterShow();
    void framePlan_data();
    void framePlan();
    void afterMap_data();
    void afterMap();
    void windowClass_data();
    void windowClass();
    void accessibleAsWindowWithItsCaption();
};

void TestPlatform::titleIsExecutableNameCapitalised()
{
    QCOMPARE(TApplication::title(), QStringLiteral("Tst_platform_layer"));
}

void TestPlatform::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter gets a stop") << "Is a directory" << "Is a directory.";
    QTest::newRow("stop kept single") << "Done." << "Done.";
    QTest::newRow("comma sorts below the stop") << "a," << "a,";
    QTest::newRow("bang sorts below the stop") << "Oops!" << "Oops!";
    QTest::newRow("closing parenthesis sorts below") << "(x)" << "(x)";
    QTest::newRow("slash sorts above") << "/tmp/" << "/tmp/.";
    QTest::newRow("digit sorts above") << "error 5" << "error 5.";
    QTest::newRow("Cyrillic sorts above") << QStringLiteral("Ошибка") << QStringLiteral("Ошибка.");
    QTest::newRow("quote sorts below") << "\"a\"" << "\"a\"";
    QTest::newRow("empty stays empty") << "" << "";
}

void TestPlatform::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::errorText(message), shown);
}

void TestPlatform::errorBoxLooksAsDesigned()
{
    const auto box = TApplication::makeErrorBox(QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QStringLiteral("Tst_platform_layer"));
    QCOMPARE(box->text(), QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied."));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
}

void TestPlatform::ctrlCCopiesTheBox()
{
    const auto box = TApplication::makeErrorBox(QStringLiteral("Resource temporarily unavailable"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.get(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("\nTst_platform_layer\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("\nResource temporarily unavailable.\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("OK")), qPrintable(copied));
}

void TestPlatform::guardReportsAndGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("platform error") << 0 << QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system.");
    QTest::newRow("standard error") << 1 << QStringLiteral("bad thing.");
    QTest::newRow("allocation failure") << 2 << QStringLiteral("std::bad_alloc.");
    QTest::newRow("not an exception class") << 3 << QStringLiteral("Unknown error.");
}

void TestPlatform::guardReportsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);

    bool completed = true;
    const ShownBox shown = captureErrorBox([&] {
        completed = Platform::guard([kind] {
            switch (kind) {
            case 0: throw Platform::Exception(QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system"));
            case 1: throw std::runtime_error("bad thing");
            case 2: throw std::bad_alloc();
            default: throw 42;
            }
        });
    });
    QVERIFY(!completed);
    QVERIFY(shown.seen);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.title, QStringLiteral("Tst_platform_layer"));
    QCOMPARE(shown.text, text);
    QVERIFY(Platform::guard([] { }));
}

void TestPlatform::refusedCloseKeepsTheWindowAndRetries()
{
    RaisingForm form;
    QSignalSpy closed(&form, &TForm::closed);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ShownBox shown = captureErrorBox([&] { QVERIFY(!form.close()); });
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Cannot create file \"/x/size.dat\". Is a directory."));
        QVERIFY(form.isVisible());
        QCOMPARE(form.closeAttempts, attempt);
    }
    QCOMPARE(closed.size(), 0);

    form.raise = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(closed.size(), 1);
}

void TestPlatform::clampedToWindowSystem_data()
{
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QRect>("applied");

    QTest::newRow("ordinary") << QRect(372, 218, 316, 243) << QRect(372, 218, 316, 243);
    QTest::newRow("negative position") << QRect(-100000, -5, 316, 243) << QRect(-32768, -5, 316, 243);
    QTest::newRow("huge position") << QRect(Max, Max, 10, 10) << QRect(32767, 32767, 10, 10);
    QTest::newRow("smallest position") << QRect(Min, Min, 10, 10) << QRect(-32768, -32768, 10, 10);
    QTest::newRow("empty size") << QRect(0, 0, 0, 0) << QRect(0, 0, 1, 1);
    QTest::newRow("negative size") << QRect(QPoint(1, 1), QSize(-100000, Min)) << QRect(1, 1, 1, 1);
    QTest::newRow("huge size") << QRect(QPoint(0, 0), QSize(Max, 70000)) << QRect(0, 0, 32767, 32767);
}

void TestPlatform::clampedToWindowSystem()
{
    QFETCH(QRect, bounds);
    QFETCH(QRect, applied);
    QCOMPARE(TForm::clampedToWindowSystem(bounds), applied);
}

void TestPlatform::boundsBeforeAndAfterShow()
{
    TForm form;
    form.setLeft(372);
    form.setTop(218);
    form.setWidth(316);
    form.setHeight(243);
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    form.setLeft(10);
    form.setHeight(100);
    QCOMPARE(form.outerBounds(), QRect(10, 218, 316, 100));
    QCOMPARE(form.property("Width").toInt(), 316);
}

namespace {

// What the window manager said, and whether it answered the frame request in time.
struct FrameRow
{
    X11::WindowManager wm;
    std::optional<QMargins> answer;
    bool waits = false;
    X11::FramePlan plan;
};

constexpr X11::WindowManager Answering { .ewmh = true, .listsFrameRequest = true, .listsFrameExtents = true,
                                         .redirectsRoot = true };
constexpr X11::WindowManager NotListing { .ewmh = true, .listsFrameExtents = true, .redirectsRoot = true };
const QMargins Openbox(1, 20, 1, 5);

} // namespace

Q_DECLARE_METATYPE(FrameRow)

void TestPlatform::framePlan_data()
{
    using X11::FrameSource;
    QTest::addColumn<FrameRow>("row");

    QTest::newRow("answered in time")
        << FrameRow { .wm = Answering, .answer = Openbox, .waits = true,
                      .plan = { .frame = Openbox, .source = FrameSource::Extents } };
    QTest::newRow("listed but unanswered")
        << FrameRow { .wm = Answering, .waits = true, .plan = { .source = FrameSource::Extents } };
    QTest::newRow("frame told only after the map")
        << FrameRow { .wm = NotListing, .plan = { .source = FrameSource::Extents } };
    QTest::newRow("no window manager") << FrameRow { .plan = { .frame = QMargins() } };
    QTest::newRow("a stale check window and nobody redirecting")
        << FrameRow { .wm = { .listsFrameExtents = true }, .plan = { .frame = QMargins() } };
    QTest::newRow("no EWMH")
        << FrameRow { .wm = { .redirectsRoot = true }, .plan = { .source = FrameSource::Ancestor } };
    QTest::newRow("EWMH without frame extents")
        << FrameRow { .wm = { .ewmh = true, .redirectsRoot = true }, .plan = { .source = FrameSource::Ancestor } };
    QTest::newRow("an answer not worth waiting for counts for nothing")
        << FrameRow { .wm = { .ewmh = true, .listsFrameRequest = true, .redirectsRoot = true }, .answer = Openbox,
                      .waits = true, .plan = { .source = FrameSource::Ancestor } };
}

void TestPlatform::framePlan()
{
    QFETCH(FrameRow, row);
    QCOMPARE(X11::waitsForFrameAnswer(row.wm), row.waits);
    const X11::FramePlan plan = X11::planFirstMap(row.wm, row.answer);
    QCOMPARE(plan.frame.has_value(), row.plan.frame.has_value());
    QCOMPARE(plan.frame.value_or(QMargins()), row.plan.frame.value_or(QMargins()));
    QCOMPARE(int(plan.source), int(row.plan.source));
}

namespace {

// The designed placekeeper under openbox's frame, unless a row says otherwise.
const QRect Bounds(372, 218, 316, 243);
const QMargins Frame(1, 20, 1, 5);
const QRect Client = Bounds.marginsRemoved(Frame);

struct AfterMapRow
{
    X11::Placed placed { .bounds = Bounds, .frame = Frame, .client = Client };
    X11::Shown shown { .frame = Frame, .client = Client, .viewable = true };
    X11::AfterMap next = X11::AfterMap::InPlace;
};

X11::Placed placedInPlace(qreal scale = 1.0)
{
    return { .bounds = Bounds, .frame = Frame, .client = Client, .inPlace = true, .scale = scale };
}

} // namespace

Q_DECLARE_METATYPE(AfterMapRow)

void TestPlatform::afterMap_data()
{
    using X11::AfterMap;
    const QRect moved = Client.translated(40, 30);
    const QRect snapped(Client.topLeft(), Client.size() - QSize(1, 0));
    QTest::addColumn<AfterMapRow>("row");

    QTest::newRow("in place and shown") << AfterMapRow {};
    QTest::newRow("in place, not shown yet: the window manager may still constrain it")
        << AfterMapRow { .shown = { .frame = Frame, .client = Client }, .next = AfterMap::Wait };
    QTest::newRow("frame not told yet") << AfterMapRow { .shown = { .client = Client }, .next = AfterMap::Wait };
    QTest::newRow("frame told after a map without it")
        << AfterMapRow { .placed = { .bounds = Bounds, .client = Bounds }, .shown = { .frame = Frame, .client = Bounds },
                         .next = AfterMap::Place };
    QTest::newRow("elsewhere while the window manager places it")
        << AfterMapRow { .shown = { .frame = Frame, .client = moved }, .next = AfterMap::Wait };
    QTest::newRow("elsewhere once shown, never in place yet")
        << AfterMapRow { .shown = { .frame = Frame, .client = moved, .viewable = true }, .next = AfterMap::Place };
    QTest::newRow("moved once in place")
        << AfterMapRow { .placed = placedInPlace(), .shown = { .frame = Frame, .client = moved, .viewable = true },
                         .next = AfterMap::Stop };
    QTest::newRow("frame changed once in place, client where it was put")
        << AfterMapRow { .placed = placedInPlace(), .shown = { .frame = QMargins(1, 21, 1, 1), .client = Client,
                                                               .viewable = true },
                         .next = AfterMap::Place };
    QTest::newRow("frame changed with a move once in place")
        << AfterMapRow { .placed = placedInPlace(), .shown = { .frame = QMargins(0, 0, 0, 0), .client = moved,
                                                               .viewable = true },
                         .next = AfterMap::Stop };
    QTest::newRow("snapped to Qt's size steps at twice the scale")
        << AfterMapRow { .placed = placedInPlace(2.0), .shown = { .frame = Frame, .client = snapped, .viewable = true },
                         .next = AfterMap::Place };
    QTest::newRow("a pixel narrower at scale one is the user's")
        << AfterMapRow { .placed = placedInPlace(), .shown = { .frame = Frame, .client = snapped, .viewable = true },
                         .next = AfterMap::Stop };
}

void TestPlatform::afterMap()
{
    QFETCH(AfterMapRow, row);
    QCOMPARE(int(X11::afterMap(row.placed, row.shown)), int(row.next));
}

namespace {

// A program started from a desktop as /usr/bin/placekeeper, unless a row says otherwise.
struct WindowClassRow
{
    std::vector<std::string> arguments { "/usr/bin/placekeeper" };
    const char *resourceName = nullptr;
    // Instance and class; none where both are empty.
    const char *instance = "placekeeper";
    const char *className = "placekeeper";
};

} // namespace

Q_DECLARE_METATYPE(WindowClassRow)

void TestPlatform::windowClass_data()
{
    QTest::addColumn<WindowClassRow>("row");

    QTest::newRow("a desktop's start") << WindowClassRow {};
    QTest::newRow("from its directory") << WindowClassRow { .arguments = { "./placekeeper" } };
    QTest::newRow("RESOURCE_NAME names the instance") << WindowClassRow { .resourceName = "desk", .instance = "desk" };
    QTest::newRow("-name wins over RESOURCE_NAME")
        << WindowClassRow { .arguments = { "placekeeper", "-name", "mine" }, .resourceName = "desk", .instance = "mine" };
    QTest::newRow("--name as -name")
        << WindowClassRow { .arguments = { "placekeeper", "--name", "mine" }, .instance = "mine" };
    QTest::newRow("-name without its value is Qt's to refuse")
        << WindowClassRow { .arguments = { "placekeeper", "-name" } };
    QTest::newRow("other options pass") << WindowClassRow { .arguments = { "placekeeper", "-display", ":1" } };
    QTest::newRow("no arguments at all: no class")
        << WindowClassRow { .arguments = {}, .instance = "", .className = "" };
}

void TestPlatform::windowClass()
{
    QFETCH(WindowClassRow, row);
    const std::string expected = *row.instance || *row.className
        ? std::string(row.instance) + '\0' + row.className + '\0'
        : std::string();
    QCOMPARE(QByteArray::fromStdString(X11::windowClass(row.arguments, row.resourceName)),
             QByteArray::fromStdString(expected));
}

void TestPlatform::accessibleAsWindowWithItsCaption()
{
    RaisingForm form;
    form.setWindowTitle(QStringLiteral("Пример работы с структурами"));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Пример работы с структурами"));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
