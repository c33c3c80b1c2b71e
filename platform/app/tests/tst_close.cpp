// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QtTest>

#include "exception.h"
#include "sessionclient.h"
#include "testsupport.h"
#include "tform.h"
#include "toolkitapplication.h"

using Platform::TCloseAction;
using Platform::TForm;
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
        dispatch(
            [] { throw Platform::Exception(QStringLiteral("Cannot open file \"/x/size.dat\". Permission denied")); });
    }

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

// What the session manager asks of the program: a save, its end of the session without a
// save first (a logout that saves nothing), or a save and then the end, the window moved
// between the two or not.
enum class SessionEvent { Save, End, SaveThenEnd, SaveMoveEnd };

struct SessionRow
{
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
    BoxDuringSave() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxDuringSave() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool saving = false;
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) && saving)
            seen = true;
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(SessionRow)

// The main form's close, by the user and by the session: a close handler's failure refuses it.
class TestClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedCloseKeepsTheWindowAndRetries();
    void sessionSavesAndEnds_data();
    void sessionSavesAndEnds();
};

void TestClose::refusedCloseKeepsTheWindowAndRetries()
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

    // Another handler's failure is reported at once, and the close that follows owes it nothing.
    const ShownBox clicked = captureErrorBox([&] { form.clickHandler(); });
    QVERIFY(clicked.seen);
    QCOMPARE(clicked.text, QStringLiteral("Cannot open file \"/x/size.dat\". Permission denied."));

    form.raise = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(closed.size(), 1);
}

void TestClose::sessionSavesAndEnds_data()
{
    QTest::addColumn<SessionRow>("row");
    QTest::newRow("save, close accepted") << SessionRow{};
    QTest::newRow("save, close refused") << SessionRow{.refused = true, .boxShown = true};
    // The end cannot be refused: a refused close shows no box and the window goes.
    QTest::newRow("end of the session, no save first") << SessionRow{.event = SessionEvent::End, .stays = false};
    QTest::newRow("end of the session, no save first, close refused")
        << SessionRow{.refused = true, .event = SessionEvent::End, .stays = false, .logged = true};
    QTest::newRow("end of the session after a save") << SessionRow{.event = SessionEvent::SaveThenEnd, .stays = false};
    QTest::newRow("end of the session after a save, moved since")
        << SessionRow{.event = SessionEvent::SaveMoveEnd, .closeAttempts = 2, .stays = false};
}

// The session's save runs the close handler and leaves the window; its end takes the
// window, running the handler only where no save stored what it would. The box of a
// refused close comes once the save has returned.
void TestClose::sessionSavesAndEnds()
{
    QFETCH(SessionRow, row);
    RaisingForm form;
    form.raise = row.refused;
    Platform::SessionClient session(qobject_cast<Platform::ToolkitApplication *>(qApp));
    session.setMainForm(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);

    if (row.logged)
        QTest::ignoreMessage(QtCriticalMsg, "Tst_platform_close: Cannot create file \"/x/size.dat\". Is a directory.");
    BoxDuringSave during;
    const ShownBox shown = captureErrorBox([&] {
        if (row.event != SessionEvent::End) {
            during.saving = true;
            Q_EMIT qApp->commitDataRequest(*manager);
            during.saving = false;
        }
        if (row.event == SessionEvent::SaveMoveEnd)
            form.setLeft(form.Left() + 40);
        if (row.event != SessionEvent::Save) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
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

// The application the programs run, whose quit the session hears of.
int main(int argc, char *argv[])
{
    Platform::ToolkitApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClose test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_close.moc"
