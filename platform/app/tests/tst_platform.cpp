// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <new>

#include "accessibleinterfaces.h"
#include "errorbox.h"
#include "exception.h"
#include "sessionclient.h"
#include "tapplication.h"
#include "testsupport.h"
#include "tform.h"
#include "toolkitapplication.h"
#include "x11frame.h"

using Platform::TApplication;
namespace ErrorBox = Platform::ErrorBox;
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
    // As a click handler would: reported at once.
    void clickHandler()
    {
        // The message has no final stop; the box adds it, which is why the tests expect
        // "Permission denied.".
        dispatch([] { throw Platform::Exception(QStringLiteral("Cannot open file \"/x/size.dat\". Permission denied")); });
    }

    // The handler leaves the close action alone, so a refusal can come only from the exception
    // that passes through dispatch.
    RaisingForm()
    {
        connect(this, &TForm::OnClose, this, [this](QObject *, TCloseAction &) {
            dispatch([this] {
                // Counted before the throw, so that refused closes count as well.
                ++closeAttempts;
                if (raise)
                    throw Platform::Exception(QStringLiteral("Cannot create file \"/x/size.dat\". Is a directory"));
            });
        });
    }

    // A new form refuses to close until a test clears this.
    bool raise = true;
    int closeAttempts = 0;
};

// What the session manager asks of the program: a save, its end of the session without a
// save first (a logout that saves nothing), or a save and then the end, the window moved
// between the two or not.
enum class SessionEvent { Save, End, SaveThenEnd, SaveMoveEnd };

// One course of events and what it should leave behind. The defaults describe a save whose close
// is accepted: the handler runs once, the window stays and no box appears, so a row names only
// what differs.
struct SessionRow
{
    // Copied to the form's raise flag, so the close handler throws.
    bool refused = false;
    SessionEvent event = SessionEvent::Save;
    int closeAttempts = 1;
    bool stays = true;
    bool boxShown = false;
    // The error written to the standard error, where no box could be answered.
    bool logged = false;
};

// Long enough for a box posted to come up.
constexpr int PostedBoxWaitMs = 300;

// Whether an error box comes up while the session's save is still under way.
class BoxDuringSave : public QObject
{
public:
    // A filter on the application object sees the events of the other objects too, so the box
    // needs no handle here.
    BoxDuringSave() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxDuringSave() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Set by the test just around the save request; a box shown after it is cleared does not
    // count.
    bool saving = false;
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) && saving)
            seen = true;
        // The event goes on to its receiver, so watching does not keep the box from showing.
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(SessionRow)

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
    void sessionSavesAndEnds_data();
    void sessionSavesAndEnds();
    void boundsBeforeAndAfterShow();
    void windowClass_data();
    void windowClass();
    void accessibleAsWindowWithItsCaption();
};

void TestPlatform::titleIsExecutableNameCapitalised()
{
    // The title comes from the test's own executable, tst_platform_layer, with its first letter
    // raised. Renaming the executable breaks this literal and the same one in the tests below.
    QCOMPARE(ErrorBox::title(), QStringLiteral("Tst_platform_layer"));
}

void TestPlatform::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // The last character decides: a stop is added if it sorts above "." (U+002E). "y" is U+0079,
    // so it gets one; a comma is U+002C, so it does not.
    QTest::newRow("letter gets a stop") << "Is a directory" << "Is a directory.";
    QTest::newRow("stop kept single") << "Done." << "Done.";
    QTest::newRow("comma sorts below the stop") << "a," << "a,";
    QTest::newRow("bang sorts below the stop") << "Oops!" << "Oops!";
    QTest::newRow("closing parenthesis sorts below") << "(x)" << "(x)";
    // The nearest case above the limit: "/" is U+002F, one past the stop.
    QTest::newRow("slash sorts above") << "/tmp/" << "/tmp/.";
    QTest::newRow("digit sorts above") << "error 5" << "error 5.";
    QTest::newRow("Cyrillic sorts above") << QStringLiteral("Ошибка") << QStringLiteral("Ошибка.");
    QTest::newRow("quote sorts below") << "\"a\"" << "\"a\"";
    // There is no last character to compare, and no lone stop may appear.
    QTest::newRow("empty stays empty") << "" << "";
}

void TestPlatform::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::text(message), shown);
}

void TestPlatform::errorBoxLooksAsDesigned()
{
    const auto box = ErrorBox::make(QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QStringLiteral("Tst_platform_layer"));
    QCOMPARE(box->text(), QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied."));
    // Plain text keeps a path or message that holds "<" or "&" from being read as markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
}

void TestPlatform::ctrlCCopiesTheBox()
{
    const auto box = ErrorBox::make(QStringLiteral("Resource temporarily unavailable"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Cleared first, so that text left from before cannot pass for the box's copy.
    QGuiApplication::clipboard()->clear();
    // The key goes where the user's would, to the widget with the focus, or to the box itself if
    // none has it.
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.get(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // The line breaks on both sides require the title to be a whole line of the copy, not a part
    // of one; the message below is checked the same way.
    QVERIFY2(copied.contains(QStringLiteral("\nTst_platform_layer\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("\nResource temporarily unavailable.\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("OK")), qPrintable(copied));
}

void TestPlatform::guardReportsAndGoesOn_data()
{
    // A number picks what the test throws, since the table holds plain values and the throw has to
    // happen inside guard.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("platform error") << 0 << QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system.");
    QTest::newRow("standard error") << 1 << QStringLiteral("bad thing.");
    // The text is the library's own what() for the exception, with the stop added.
    QTest::newRow("allocation failure") << 2 << QStringLiteral("std::bad_alloc.");
    // For a thrown value that is no std::exception there is no message to ask for, so a fixed text
    // is expected.
    QTest::newRow("not an exception class") << 3 << QStringLiteral("Unknown error.");
}

void TestPlatform::guardReportsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);

    // Starts as true, so that the check below passes only if guard itself returned false.
    bool completed = true;
    const ShownBox shown = captureErrorBox([&] {
        completed = Platform::guard([kind] {
            switch (kind) {
            case 0: throw Platform::Exception(QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system"));
            case 1: throw std::runtime_error("bad thing");
            case 2: throw std::bad_alloc();
            // An int, to reach the case of a value that is not an exception class.
            default: throw 42;
            }
        });
    });
    QVERIFY(!completed);
    QVERIFY(shown.seen);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.title, QStringLiteral("Tst_platform_layer"));
    QCOMPARE(shown.text, text);
    // After the failures guard still works, and it returns true for a function that throws
    // nothing.
    QVERIFY(Platform::guard([] { }));
}

void TestPlatform::refusedCloseKeepsTheWindowAndRetries()
{
    RaisingForm form;
    QSignalSpy closed(&form, &TForm::closed);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The second round shows that a refusal leaves nothing behind: the handler runs again and a
    // box is shown again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // This QVERIFY leaves only the lambda when it fails; the failure is still recorded and the
        // lines after the capture still run.
        const ShownBox shown = captureErrorBox([&] { QVERIFY(!form.close()); });
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Cannot create file \"/x/size.dat\". Is a directory."));
        QVERIFY(form.isVisible());
        QCOMPARE(form.closeAttempts, attempt);
    }
    // TApplication quits on closed, so a refused close must not emit it.
    QCOMPARE(closed.size(), 0);

    // Another handler's failure is reported at once, and the close that follows owes it nothing.
    const ShownBox clicked = captureErrorBox([&] { form.clickHandler(); });
    QVERIFY(clicked.seen);
    QCOMPARE(clicked.text, QStringLiteral("Cannot open file \"/x/size.dat\". Permission denied."));

    form.raise = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    // No events are processed in between, so closed has to be emitted by the time close() returns,
    // and just once for all three attempts.
    QCOMPARE(closed.size(), 1);
}

void TestPlatform::sessionSavesAndEnds_data()
{
    QTest::addColumn<SessionRow>("row");
    QTest::newRow("save, close accepted") << SessionRow{};
    QTest::newRow("save, close refused") << SessionRow{.refused = true, .boxShown = true};
    // The end cannot be refused: a refused close shows no box and the window goes.
    QTest::newRow("end of the session, no save first") << SessionRow{.event = SessionEvent::End, .stays = false};
    // The handler's error still has to be reported: it goes to the log, as the box cannot be
    // answered any more.
    QTest::newRow("end of the session, no save first, close refused")
        << SessionRow{.refused = true, .event = SessionEvent::End, .stays = false, .logged = true};
    // closeAttempts stays at 1: the save has run the handler already, and the end does not run it
    // again.
    QTest::newRow("end of the session after a save") << SessionRow{.event = SessionEvent::SaveThenEnd, .stays = false};
    // The move makes what the save stored out of date, so the handler runs a second time: once for
    // the save and once for the end.
    QTest::newRow("end of the session after a save, moved since")
        << SessionRow{.event = SessionEvent::SaveMoveEnd, .closeAttempts = 2, .stays = false};
}

// The session's save runs the close handler and leaves the window; its end takes the
// window, running the handler only where no save stored what it would. The box of a
// refused close comes once the save has returned.
void TestPlatform::sessionSavesAndEnds()
{
    QFETCH(SessionRow, row);
    RaisingForm form;
    form.raise = row.refused;
    // Declared after the form it is given, so it is destroyed first. The cast relies on main
    // having made a ToolkitApplication; with a plain QApplication it would give null.
    Platform::SessionClient session(qobject_cast<Platform::ToolkitApplication *>(qApp));
    session.setMainForm(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The signal below needs a session manager as its argument, and the application's own is found
    // among its children.
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);

    // Has to be announced before the message comes. QtTest also fails the test if the message
    // never comes, so this checks the logging as well.
    if (row.logged)
        QTest::ignoreMessage(QtCriticalMsg, "Tst_platform_layer: Cannot create file \"/x/size.dat\". Is a directory.");
    BoxDuringSave during;
    // The capture spans the save, the end and the wait, because the box of a refused save comes
    // only after the request has returned.
    const ShownBox shown = captureErrorBox([&] {
        if (row.event != SessionEvent::End) {
            during.saving = true;
            // Emitted by the test in the session manager's place. The connected slots run inside
            // this call, which is what the saving flag marks.
            Q_EMIT qApp->commitDataRequest(*manager);
            during.saving = false;
        }
        if (row.event == SessionEvent::SaveMoveEnd)
            form.setLeft(form.Left() + 40);
        if (row.event != SessionEvent::Save) {
            // sendEvent delivers at once and does not take the event over, so it can live on the
            // stack.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
        // A posted box needs the event loop to appear. In the rows without one, the wait is what
        // gives "not seen" its meaning.
        QTest::qWait(PostedBoxWaitMs);
    });
    // The session manager waits on the save, and never on the box.
    QVERIFY(!during.seen);
    QCOMPARE(form.closeAttempts, row.closeAttempts);
    QCOMPARE(form.isVisible(), row.stays);
    QCOMPARE(shown.seen, row.boxShown);
    if (row.boxShown)
        QCOMPARE(shown.text, QStringLiteral("Cannot create file \"/x/size.dat\". Is a directory."));
}

void TestPlatform::boundsBeforeAndAfterShow()
{
    TForm form;
    form.setLeft(372);
    form.setTop(218);
    form.setWidth(316);
    form.setHeight(243);
    // Before the window exists on the screen, the bounds are simply the four values set.
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Showing the form must neither move it nor change its size.
    QCOMPARE(form.outerBounds(), QRect(372, 218, 316, 243));

    // Only left and height change on the visible form; top 218 and width 316 have to survive,
    // giving (10, 218, 316, 100).
    form.setLeft(10);
    form.setHeight(100);
    QCOMPARE(form.outerBounds(), QRect(10, 218, 316, 100));
    // The form description's property, in its own unit: at a scale of 1, the pixels.
    QCOMPARE(form.property("DesignedWidth").toInt(), 316);
}

namespace {

// A program started from a desktop as /usr/bin/placekeeper, unless a row says otherwise.
struct WindowClassRow
{
    std::vector<std::string> arguments { "/usr/bin/placekeeper" };
    // Null when the environment does not set the variable.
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
    // The instance is taken from -name first, then from RESOURCE_NAME, then from the program's
    // file name. The class is the file name in each of these rows.
    QTest::newRow("-name wins over RESOURCE_NAME")
        << WindowClassRow { .arguments = { "placekeeper", "-name", "mine" }, .resourceName = "desk", .instance = "mine" };
    QTest::newRow("--name as -name")
        << WindowClassRow { .arguments = { "placekeeper", "--name", "mine" }, .instance = "mine" };
    // With nothing after it the option gives no name, so the instance falls back to "placekeeper".
    QTest::newRow("-name without its value is Qt's to refuse")
        << WindowClassRow { .arguments = { "placekeeper", "-name" } };
    // Neither an unrelated option nor its value may be taken for the instance.
    QTest::newRow("other options pass") << WindowClassRow { .arguments = { "placekeeper", "-display", ":1" } };
    QTest::newRow("no arguments at all: no class")
        << WindowClassRow { .arguments = {}, .instance = "", .className = "" };
}

void TestPlatform::windowClass()
{
    QFETCH(WindowClassRow, row);
    // Instance and class, each closed by a NUL: "mine" gives "mine\0placekeeper\0". The NULs are
    // added as characters, since a literal would end at the first one.
    const std::string expected = *row.instance || *row.className
        ? std::string(row.instance) + '\0' + row.className + '\0'
        : std::string();
    // Compared as byte arrays, which keep the NULs inside and show them when the test fails.
    QCOMPARE(QByteArray::fromStdString(X11::windowClass(row.arguments, row.resourceName)),
             QByteArray::fromStdString(expected));
}

void TestPlatform::accessibleAsWindowWithItsCaption()
{
    // TApplication does this in its constructor, but main here makes the ToolkitApplication
    // directly. It has to come before the form is first queried.
    Platform::installAccessibleInterfaces();
    RaisingForm form;
    form.setWindowTitle(QStringLiteral("Пример работы с структурами"));
    // Qt keeps and frees the interface, so the test must not delete it.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Пример работы с структурами"));
}

// The application the programs run, whose quit the session hears of.
int main(int argc, char *argv[])
{
    Platform::ToolkitApplication app(argc, argv);
    // Fixes the logical resolution at 96 dpi whatever the screen reports, so that the sizes
    // compared in the tests do not depend on the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform.moc"
