// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QtTest>

#include <functional>
#include <limits>
#include <optional>

#include "placement.h"

namespace Placement = Platform::Placement;

namespace {

// The ends of int, for rows whose sums leave its range. A rectangle with corners at Min and Max is
// 2^32 pixels wide, which no int holds, so a width worked out in int goes wrong there.
constexpr int Min = std::numeric_limits<int>::min();
constexpr int Max = std::numeric_limits<int>::max();

// On this area a window 316 wide with a title bar of 20 is within reach while its left is from 100
// - 316 = -216 to 1600 - 100 = 1500 and its top from 0 to 1000 - 20 = 980. The expected places in
// the table come from these four limits.
const QRect Screen(0, 0, 1600, 1000);
// The second area is 24 pixels taller than the first, so a title bar at 1002 to 1021 fits on the
// second alone. Together they are 2880 wide, which sets the largest width and, less 100, the
// rightmost left edge of 2780.
const QList<QRect> SideBySide{Screen, QRect(1600, 0, 1280, 1024)};
// The 400 pixels from 1600 to 1999 belong to no area. A window 200 wide gets out of them at a left
// of 1500 on the first side or 2000 - 100 = 1900 on the second, whichever is nearer.
const QList<QRect> WithGap{Screen, QRect(2000, 0, 1600, 1000)};
constexpr int TitleBar = 20;

// One case of withinReach(). The defaults hold what most cases share, so that a row names just
// what sets it apart; designated initialisers must follow the order of the members here.
struct Row
{
    const char *name;
    QRect outer;
    // Empty for the case without screens, where the rectangle has to come back untouched.
    QList<QRect> areas{Screen};
    // The screens the areas are on; the areas themselves unless told.
    std::optional<QList<QRect>> screens;
    // 0 stands for a title bar not told yet; withinReach() then reckons with
    // AssumedTitleBarHeight, and the lowest top becomes 1000 - 24 = 976.
    int titleBarHeight = TitleBar;
    // Where the window goes; none when it stays where it is.
    std::optional<QRect> reached;
};

} // namespace

// Qt Test keeps a table's values as meta-types, so each row type is declared as one. The macro
// specialises a Qt template and has to stand outside the unnamed namespace that holds the type.
Q_DECLARE_METATYPE(Row)

class TestPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and calls the slot with the `_data` suffix first, to
    // fill the table its partner fetches from. The names have to match, or the test runs without
    // rows.
    void withinReach_data();
    void withinReach();
    void clampedToWindowSystem_data();
    void clampedToWindowSystem();
    void conversions_data();
    void conversions();
    void screenOf_data();
    void screenOf();
    void framePlan_data();
    void framePlan();
    void loopAgainstWindowManagers_data();
    void loopAgainstWindowManagers();
    void loopSteps_data();
    void loopSteps();
    void outline_data();
    void outline();
};

// Most limits are tested in pairs: a rectangle just within reach that has to stay, and one a pixel
// further that has to move back by that pixel. At a left of -216 the columns 0 to 99 are on the
// screen, exactly the 100 needed; at -217 there are 99.
void TestPlacement::withinReach_data()
{
    QTest::addColumn<Row>("row");

    // Size is settled before position. The 32767 square at 32767 first shrinks to 1600 by 1000 and
    // then moves to 1500, 980. The size is held against the screens, not the areas: with a panel
    // of 30 at the top, a window of 1600 by 1000 keeps its height and moves down to 30. A window
    // narrower than the strip must be on the area in full, so one 50 wide goes to 1600 - 50 =
    // 1550.
    const Row rows[] = {
        {.name = "designed window", .outer = QRect(372, 218, 316, 243)},
        {.name = "filling the area", .outer = Screen},
        {.name = "strip just on at the left", .outer = QRect(-216, 300, 316, 243)},
        {.name = "a pixel short at the left",
         .outer = QRect(-217, 300, 316, 243),
         .reached = QRect(-216, 300, 316, 243)},
        {.name = "strip just on at the right", .outer = QRect(1500, 300, 316, 243)},
        {.name = "a pixel short at the right",
         .outer = QRect(1501, 300, 316, 243),
         .reached = QRect(1500, 300, 316, 243)},
        {.name = "off the left", .outer = QRect(-5000, 300, 316, 243), .reached = QRect(-216, 300, 316, 243)},
        {.name = "off the right", .outer = QRect(5000, 300, 316, 243), .reached = QRect(1500, 300, 316, 243)},
        {.name = "title bar a pixel above the top",
         .outer = QRect(300, -1, 316, 243),
         .reached = QRect(300, 0, 316, 243)},
        {.name = "title bar just on at the bottom", .outer = QRect(300, 980, 316, 243)},
        {.name = "title bar a pixel low", .outer = QRect(300, 981, 316, 243), .reached = QRect(300, 980, 316, 243)},
        {.name = "off the bottom", .outer = QRect(300, 5000, 316, 243), .reached = QRect(300, 980, 316, 243)},
        {.name = "off a corner", .outer = QRect(-5000, -5000, 316, 243), .reached = QRect(-216, 0, 316, 243)},
        {.name = "narrower than the strip, partly off",
         .outer = QRect(1560, 300, 50, 40),
         .reached = QRect(1550, 300, 50, 40)},
        {.name = "too wide", .outer = QRect(100, 100, 5000, 243), .reached = QRect(100, 100, 1600, 243)},
        {.name = "too tall", .outer = QRect(100, 100, 316, 5000), .reached = QRect(100, 100, 316, 1000)},
        {.name = "too large and far off",
         .outer = QRect(32767, 32767, 32767, 32767),
         .reached = QRect(1500, 980, 1600, 1000)},
        {.name = "smallest position and size", .outer = QRect(-32768, -32768, 1, 1), .reached = QRect(0, 0, 1, 1)},
        {.name = "INT_MIN position", .outer = QRect(Min, Min, 316, 243), .reached = QRect(-216, 0, 316, 243)},
        {.name = "INT_MAX far corner",
         .outer = QRect(Max - 316, Max - 243, 316, 243),
         .reached = QRect(1500, 980, 316, 243)},
        {.name = "INT_MAX size", .outer = QRect(0, 0, Max, Max), .reached = Screen},
        {.name = "INT_MIN position, INT_MAX size",
         .outer = QRect(Min, Min, Max, Max),
         .reached = QRect(-1500, 0, 1600, 1000)},
        {.name = "corners at both ends of int",
         .outer = QRect(QPoint(Min, Min), QPoint(Max, Max)),
         .reached = QRect(-1500, 0, 1600, 1000)},
        {.name = "negative size", .outer = QRect(QPoint(100, 100), QSize(-5, Min)), .reached = QRect(100, 100, 1, 1)},
        {.name = "on the second screen", .outer = QRect(2000, 300, 316, 243), .areas = SideBySide},
        {.name = "across both screens", .outer = QRect(1400, 300, 600, 243), .areas = SideBySide},
        {.name = "as wide as both screens", .outer = QRect(0, 0, 2880, 1000), .areas = SideBySide},
        {.name = "off the right of the second",
         .outer = QRect(5000, 300, 316, 243),
         .areas = SideBySide,
         .reached = QRect(2780, 300, 316, 243)},
        {.name = "title bar on the taller second only", .outer = QRect(1500, 1002, 316, 243), .areas = SideBySide},
        {.name = "below the first, nearer to it",
         .outer = QRect(100, 1002, 316, 243),
         .areas = SideBySide,
         .reached = QRect(100, 980, 316, 243)},
        {.name = "in the gap, nearer the first",
         .outer = QRect(1650, 300, 200, 243),
         .areas = WithGap,
         .reached = QRect(1500, 300, 200, 243)},
        {.name = "in the gap, nearer the second",
         .outer = QRect(1800, 300, 200, 243),
         .areas = WithGap,
         .reached = QRect(1900, 300, 200, 243)},
        {.name = "under a panel at the top",
         .outer = QRect(300, 10, 316, 243),
         .areas = {QRect(0, 30, 1600, 970)},
         .reached = QRect(300, 30, 316, 243)},
        {.name = "title bar not yet known",
         .outer = QRect(300, 990, 316, 243),
         .titleBarHeight = 0,
         .reached = QRect(300, 1000 - Placement::AssumedTitleBarHeight, 316, 243)},
        {.name = "no screens", .outer = QRect(5000, 5000, 316, 243), .areas = {}},
        {.name = "as large as the screen, a strip left out of the area",
         .outer = Screen,
         .areas = {QRect(0, 0, 1600, 980)},
         .screens = QList<QRect>{Screen}},
        {.name = "taller than the screen, a strip left out of the area",
         .outer = QRect(100, 100, 316, 5000),
         .areas = {QRect(0, 0, 1600, 980)},
         .screens = QList<QRect>{Screen},
         .reached = QRect(100, 100, 316, 1000)},
        {.name = "as large as the screen, title bar under a panel at the top",
         .outer = Screen,
         .areas = {QRect(0, 30, 1600, 970)},
         .screens = QList<QRect>{Screen},
         .reached = QRect(0, 30, 1600, 1000)},
    };
    // The name doubles as the row's tag, which Qt Test prints on a failure and takes on the
    // command line to run that case alone.
    for (const Row &row : rows)
        QTest::newRow(row.name) << row;
}

void TestPlacement::withinReach()
{
    QFETCH(Row, row);
    // A row without `reached` expects the very rectangle it gave, so a needless move fails as
    // surely as a missing one. Without `screens` the areas serve as the screens, as on a desktop
    // with no panels.
    QCOMPARE(Placement::withinReach(row.outer, row.areas, row.screens.value_or(row.areas), row.titleBarHeight),
             row.reached.value_or(row.outer));
}

void TestPlacement::clampedToWindowSystem_data()
{
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    // Position and size are clamped each on its own: the size does not shrink to make up for a
    // position at the limit, so the far corner may lie beyond CoordinateMax.
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QRect>("applied");

    QTest::newRow("ordinary") << QRect(372, 218, 316, 243) << QRect(372, 218, 316, 243);
    // Cut down to 16 bits instead of clamped, -100000 would turn into 31072 and the window would
    // land far to the right.
    QTest::newRow("negative position") << QRect(-100000, -5, 316, 243) << QRect(-32768, -5, 316, 243);
    QTest::newRow("huge position") << QRect(Max, Max, 10, 10) << QRect(32767, 32767, 10, 10);
    QTest::newRow("smallest position") << QRect(Min, Min, 10, 10) << QRect(-32768, -32768, 10, 10);
    // The size is lifted to SizeMin in each direction, as the window system refuses an empty
    // window; the negative sizes below end at the same 1 by 1.
    QTest::newRow("empty size") << QRect(0, 0, 0, 0) << QRect(0, 0, 1, 1);
    QTest::newRow("negative size") << QRect(QPoint(1, 1), QSize(-100000, Min)) << QRect(1, 1, 1, 1);
    // 70000 fits an int but not 16 bits, where it would wrap to 4464. Clamping gives 32767 for
    // both directions.
    QTest::newRow("huge size") << QRect(QPoint(0, 0), QSize(Max, 70000)) << QRect(0, 0, 32767, 32767);
}

void TestPlacement::clampedToWindowSystem()
{
    QFETCH(QRect, bounds);
    QFETCH(QRect, applied);
    QCOMPARE(Placement::clampedToWindowSystem(bounds), applied);
}

namespace {

// What the window manager said, and whether it answered the frame request in time.
struct FrameRow
{
    // Left out, it is a window manager that said nothing and holds nothing, which is how the row
    // without one is written.
    Placement::WindowManager wm;
    // Unset when no answer came in time. That is not the same as an answer of zero margins, which
    // tells of a window without a frame.
    std::optional<QMargins> answer;
    bool waits = false;
    // The plan expected. Its `frame` left unset means unknown until after the map, while
    // QMargins() means known to be nothing.
    Placement::FramePlan plan;
};

constexpr Placement::WindowManager Answering{
    .ewmh = true, .listsFrameRequest = true, .listsFrameExtents = true, .redirectsRoot = true};
// Answering without the frame request: there is nothing to wait for, yet the frame can still be
// read from _NET_FRAME_EXTENTS after the map.
constexpr Placement::WindowManager NotListing{.ewmh = true, .listsFrameExtents = true, .redirectsRoot = true};
// In the order of QMargins: left 1, top 20, right 1, bottom 5. A client is therefore 2 narrower
// and 25 lower than its outer rectangle.
const QMargins Openbox(1, 20, 1, 5);

} // namespace

Q_DECLARE_METATYPE(FrameRow)

void TestPlacement::framePlan_data()
{
    using Placement::FrameSource;
    QTest::addColumn<FrameRow>("row");

    QTest::newRow("answered in time") << FrameRow{
        .wm = Answering, .answer = Openbox, .waits = true, .plan = {.frame = Openbox, .source = FrameSource::Extents}};
    // The wait is still expected, since whether to wait is decided from what is listed and not
    // from what comes. The source stays Extents, so that the frame is found there once it is told.
    QTest::newRow("listed but unanswered")
        << FrameRow{.wm = Answering, .waits = true, .plan = {.source = FrameSource::Extents}};
    // No wait, and the frame left unknown rather than taken as zero: the first map then asks for
    // the client at the outer bounds and the loop corrects it afterwards.
    QTest::newRow("frame told only after the map")
        << FrameRow{.wm = NotListing, .plan = {.source = FrameSource::Extents}};
    // Nobody redirects the root, so nobody will frame the window: the frame is known to be zero
    // and the first request can be exact.
    QTest::newRow("no window manager") << FrameRow{.plan = {.frame = QMargins()}};
    // What is listed counts for nothing when no one holds the redirect. Waiting for or reading
    // extents here would be asking a window manager that has gone.
    QTest::newRow("a stale check window and nobody redirecting")
        << FrameRow{.wm = {.listsFrameExtents = true}, .plan = {.frame = QMargins()}};
    QTest::newRow("no EWMH") << FrameRow{.wm = {.redirectsRoot = true}, .plan = {.source = FrameSource::Ancestor}};
    // EWMH alone does not give a readable frame. Without the extents listed, the frame is worked
    // out from the ancestor below the root, as with a window manager that knows no EWMH.
    QTest::newRow("EWMH without frame extents")
        << FrameRow{.wm = {.ewmh = true, .redirectsRoot = true}, .plan = {.source = FrameSource::Ancestor}};
    // The answer is given here and still left out of the plan, because the extents are not listed:
    // the frame stays unknown and is read from the ancestor after the map.
    QTest::newRow("an answer not worth waiting for counts for nothing")
        << FrameRow{.wm = {.ewmh = true, .listsFrameRequest = true, .redirectsRoot = true},
                    .answer = Openbox,
                    .waits = true,
                    .plan = {.source = FrameSource::Ancestor}};
}

void TestPlacement::framePlan()
{
    QFETCH(FrameRow, row);
    QCOMPARE(Placement::waitsForFrameAnswer(row.wm), row.waits);
    const Placement::FramePlan plan = Placement::planFirstMap(row.wm, row.answer);
    // Compared apart from the margins, because value_or() below turns an unknown frame into zero
    // margins and would let the two pass for each other.
    QCOMPARE(plan.frame.has_value(), row.plan.frame.has_value());
    QCOMPARE(plan.frame.value_or(QMargins()), row.plan.frame.value_or(QMargins()));
    // As numbers, so that a failure prints both values; Qt Test has no text for this enumeration.
    QCOMPARE(int(plan.source), int(row.plan.source));
}

namespace {

// Two monitors side by side, the second at twice the scale: Qt keeps its origin in
// pixels and its size in its own units.
const Placement::Screen First{.geometry = QRect(0, 0, 1600, 1000)};
// 800 by 500 units at a ratio of 2 cover 1600 by 1000 pixels: the monitor ends at 3200 in pixels,
// though its geometry seems to end at 2400.
const Placement::Screen SecondDoubled{.geometry = QRect(1600, 0, 800, 500), .ratio = 2.0};
const Placement::Screen SecondAndAHalf{.geometry = QRect(1600, 0, 1067, 667), .ratio = 1.5};

struct ConversionRow
{
    // What toQt() is given, and at whole ratios also what toPixels() has to give back for `units`.
    QRect pixels;
    Placement::Screen screen = First;
    QRect units;
};

} // namespace

Q_DECLARE_METATYPE(ConversionRow)

void TestPlacement::conversions_data()
{
    QTest::addColumn<ConversionRow>("row");

    QTest::newRow("at a scale of one") << ConversionRow{.pixels = QRect(372, 218, 316, 243),
                                                        .units = QRect(372, 218, 316, 243)};
    // The distance from the screen's origin is scaled, not the position itself: (1900 - 1600) / 2
    // + 1600 = 1750. The height is 244 because 243 would be 121.5 units, which has no way back to
    // the pixel.
    QTest::newRow("on the doubled monitor, its origin in pixels") << ConversionRow{
        .pixels = QRect(1900, 300, 316, 244), .screen = SecondDoubled, .units = QRect(1750, 150, 158, 122)};
    QTest::newRow("at its origin") << ConversionRow{
        .pixels = QRect(1600, 0, 400, 300), .screen = SecondDoubled, .units = QRect(1600, 0, 200, 150)};
    // A negative distance from the origin is scaled like any other: (1400 - 1600) / 2 + 1600 =
    // 1500, so a window that begins on the neighbouring monitor keeps its place.
    QTest::newRow("left of its origin") << ConversionRow{
        .pixels = QRect(1400, 200, 500, 300), .screen = SecondDoubled, .units = QRect(1500, 100, 250, 150)};
    // (2200 - 1600) / 1.5 + 1600 = 2000, and 315 / 1.5 = 210. The numbers are chosen to divide
    // evenly, so the row does not hang on how halves are rounded.
    QTest::newRow("at one and a half") << ConversionRow{
        .pixels = QRect(2200, 300, 315, 243), .screen = SecondAndAHalf, .units = QRect(2000, 200, 210, 162)};
    QTest::newRow("doubled, whole") << ConversionRow{.pixels = QRect(0, 0, 1600, 1000),
                                                     .screen = {.geometry = QRect(0, 0, 800, 500), .ratio = 2.0},
                                                     .units = QRect(0, 0, 800, 500)};
}

void TestPlacement::conversions()
{
    QFETCH(ConversionRow, row);
    // The round trip below starts from units, not pixels: at a scale other than one several pixels
    // share a unit, so a trip that started from arbitrary pixels could not be asked to come back
    // exactly.
    QCOMPARE(Placement::toQt(row.pixels, row.screen), row.units);
    // Every rectangle Qt can name comes back to the pixel.
    QCOMPARE(Placement::toPixels(Placement::toQt(Placement::toPixels(row.units, row.screen), row.screen), row.screen),
             Placement::toPixels(row.units, row.screen));
    // Exact pixels are asked for at whole ratios alone, and hold there because the rows use sizes
    // and distances that the ratio divides.
    if (row.screen.ratio == qRound(row.screen.ratio))
        QCOMPARE(Placement::toPixels(row.units, row.screen), row.pixels);
}

namespace {

struct ScreenOfRow
{
    QRect pixels;
    // A row with its own list must give `screen` as an index into that list, not into this
    // default.
    QList<Placement::Screen> screens{First, SecondDoubled};
    // Its index in `screens`; none without screens.
    std::optional<int> screen;
};

} // namespace

Q_DECLARE_METATYPE(ScreenOfRow)

void TestPlacement::screenOf_data()
{
    QTest::addColumn<ScreenOfRow>("row");

    QTest::newRow("on the first") << ScreenOfRow{.pixels = QRect(372, 218, 316, 243), .screen = 0};
    // The second monitor covers the pixels 1600 to 3199, so the centre near 2958 is on it. Read as
    // pixels, its geometry would end at 2400 and leave the window off every screen.
    QTest::newRow("on the second, whose units end at 2400")
        << ScreenOfRow{.pixels = QRect(2800, 600, 316, 243), .screen = 1};
    // The centre decides, not the corner: 1300 + 250 = 1550 is left of the border at 1600. The
    // next row starts 100 further right, its centre at 1650, and changes screen with the same
    // size.
    QTest::newRow("straddling, more on the first") << ScreenOfRow{.pixels = QRect(1300, 200, 500, 300), .screen = 0};
    QTest::newRow("straddling, more on the second") << ScreenOfRow{.pixels = QRect(1400, 200, 500, 300), .screen = 1};
    // The second monitor ends at 3200, short of this window, and is the nearer of the two. A
    // window off all screens still gets a screen, so its geometry can be converted.
    QTest::newRow("off every screen: the nearest") << ScreenOfRow{.pixels = QRect(4000, 200, 100, 100), .screen = 1};
    QTest::newRow("above the first") << ScreenOfRow{.pixels = QRect(100, -900, 100, 100), .screen = 0};
    // Nothing is the right answer here, and callers have to be ready for it: the placer then hands
    // Qt the pixels unconverted.
    QTest::newRow("no screens") << ScreenOfRow{.pixels = QRect(0, 0, 10, 10), .screens = {}};
}

void TestPlacement::screenOf()
{
    QFETCH(ScreenOfRow, row);
    const auto screen = Placement::screenOf(row.pixels, row.screens);
    QCOMPARE(screen.has_value(), row.screen.has_value());
    // The screen is told by its geometry, which differs between the entries of a list. With no
    // screen expected there is no index to follow.
    if (screen)
        QCOMPARE(screen->geometry, row.screens.at(*row.screen).geometry);
}

namespace {

// The outer bounds most loop cases aim at. Inside OpenboxFrame the client belongs at 373, 238 with
// 314 by 218.
const QRect Designed(372, 218, 316, 243);
const QMargins OpenboxFrame(1, 20, 1, 5);

// Where a window manager puts a client asked for at `request`, with the frame it gives.
struct WindowManagerModel
{
    // The frame it really gives the window, which may differ from the `toldFrame` of the row; the
    // loop then has to allow for this one.
    QMargins frame = OpenboxFrame;
    // Added to every request's position.
    QPoint offset;
    // Added n² times to the n-th answer: one that moves the window further off each time.
    QPoint drift;
    // A tiling window manager's place, whatever is asked.
    std::optional<QRect> tile;
    // Keeps the whole frame on this area.
    std::optional<QRect> keepsOn;
    // A state it puts on the window at the map, and the outer rectangle it gives it then.
    Placement::States stateAtMap;
    // An outer rectangle, frame included, unlike `tile`, which is the client.
    QRect stateOuter = Screen;
    // Where it puts the window once the state is off, whatever was asked meanwhile.
    std::optional<QRect> restored;
    // Keeps the state whatever it is asked.
    bool keepsState = false;

    // `requests` counts from 1, the first map being the first request. It matters to `drift`
    // alone: with a drift of 3 the answers are 3, 12 and 27 off what was asked.
    QRect answer(const QRect &request, int requests) const
    {
        // A tile wins over everything below, so a row gains nothing by setting an offset beside
        // it.
        if (tile)
            return *tile;
        QRect client = request.translated(offset + drift * (requests * requests));
        if (keepsOn) {
            // The limit is for the frame, so the client is grown to its outer rectangle, moved,
            // and shrunk again by the same margins.
            QRect outer = client.marginsAdded(frame);
            // QRect::right() is the last column inside, hence the + 1: a window 316 wide asked for
            // at 1500 is held at 1600 - 316 = 1284. The outer rectangle must be no larger than the
            // area, for std::clamp needs its lower limit not above its upper one.
            outer.moveLeft(std::clamp(outer.left(), keepsOn->left(), keepsOn->right() + 1 - outer.width()));
            outer.moveTop(std::clamp(outer.top(), keepsOn->top(), keepsOn->bottom() + 1 - outer.height()));
            client = outer.marginsRemoved(frame);
        }
        return client;
    }
};

// A whole run of the loop against one model. Left as it is, a row stands for a window manager that
// told its frame and does as it is asked: no correction and the window in place.
struct LoopRow
{
    QRect bounds = Designed;
    // As told before the first map; none where the window manager does not answer.
    std::optional<QMargins> toldFrame = OpenboxFrame;
    WindowManagerModel wm;
    // Requests after the first map.
    int corrections = 0;
    // Released where the window manager has its way: the loop itself stops asking there, and the
    // test ends the placing as the placer's timer would.
    Placement::Step step = Placement::Step::InPlace;
    // Where the outer rectangle ends; the bounds unless told.
    std::optional<QRect> outer;
};

} // namespace

Q_DECLARE_METATYPE(LoopRow)

void TestPlacement::loopAgainstWindowManagers_data()
{
    using Placement::Step;
    QTest::addColumn<LoopRow>("row");

    // The first request already allows for the frame, so the first answer is at the bounds and any
    // further request would be one too many.
    QTest::newRow("told the frame before the map") << LoopRow{};
    QTest::newRow("no window manager") << LoopRow{.toldFrame = QMargins(), .wm = {.frame = QMargins()}};
    QTest::newRow("frame told only after the map") << LoopRow{.toldFrame = std::nullopt, .corrections = 1};
    // The answer is 1, 1 off, so the next request is 1, 1 short of the right client and the same
    // offset brings it there. Asking for the same place again would never arrive.
    QTest::newRow("adds its own offset every time") << LoopRow{.wm = {.offset = QPoint(1, 1)}, .corrections = 1};
    // The offset equals the left and top of the frame: this window manager takes the client's
    // position for the frame's. The loop needs no knowledge of that habit and takes it off as a
    // plain difference.
    QTest::newRow("puts the frame where the client was asked")
        << LoopRow{.toldFrame = QMargins(2, 22, 2, 2),
                   .wm = {.frame = QMargins(2, 22, 2, 2), .offset = QPoint(2, 22)},
                   .corrections = 1};
    // Two corrections, each for one unknown: the first allows for the frame, and the second takes
    // off the 7, 20 that remain once the frame is right.
    QTest::newRow("offset and a frame it does not tell")
        << LoopRow{.toldFrame = std::nullopt, .wm = {.offset = QPoint(7, 20)}, .corrections = 2};
    QTest::newRow("an X border and no frame")
        << LoopRow{.toldFrame = std::nullopt, .wm = {.frame = QMargins(1, 1, 1, 1)}, .corrections = 1};
    // The single correction allows for a frame of 1 where another was told. The window does not
    // move for it, and the loop takes that as a refusal rather than using up its tries.
    QTest::newRow("a tiling place is kept")
        << LoopRow{.wm = {.frame = QMargins(1, 1, 1, 1), .tile = QRect(1, 1, 1598, 998)},
                   .corrections = 1,
                   .step = Step::Released,
                   .outer = QRect(0, 0, 1600, 1000)};
    // Held at 1284, 216 short of the bounds. One request with the difference taken off changes
    // nothing, so the loop stops there.
    QTest::newRow("keeps the frame on the screen") << LoopRow{.bounds = QRect(1500, 300, 316, 243),
                                                              .wm = {.keepsOn = QRect(0, 0, 1600, 1000)},
                                                              .corrections = 1,
                                                              .step = Step::Released,
                                                              .outer = QRect(1284, 300, 316, 243)};
    // 50 pixels short of the screen on each side, so the maximised rectangle differs from the
    // bounds and a window left maximised cannot pass for one in place.
    const QRect nearlyScreen(50, 50, 1500, 900);
    const Placement::States maximised = Placement::State::MaximizedVert | Placement::State::MaximizedHorz;
    QTest::newRow("maximises a window that fills the screen: normal at the bounds")
        << LoopRow{.bounds = nearlyScreen, .wm = {.stateAtMap = maximised}, .corrections = 1};
    // The maximised outer rectangle equals the bounds here. Being at the right place is not
    // enough: the state is still asked off, so that the window ends there in the normal state.
    QTest::newRow("maximises the screen's size: normal at the bounds")
        << LoopRow{.bounds = Screen, .wm = {.stateAtMap = maximised}, .corrections = 1};
    // The first request goes with the state and is lost when the window manager restores 1066 by
    // 666 at the origin; a second one has to follow once the window is normal.
    QTest::newRow("maximises, then restores a rectangle of its own") << LoopRow{
        .bounds = nearlyScreen, .wm = {.stateAtMap = maximised, .restored = QRect(0, 0, 1066, 666)}, .corrections = 2};
    QTest::newRow("maximises in the direction the frame fills")
        << LoopRow{.bounds = QRect(10, 10, 1580, 980),
                   .wm = {.stateAtMap = Placement::State::MaximizedVert, .stateOuter = QRect(10, 0, 1580, 1000)},
                   .corrections = 1};
    // 243 - 218 leaves a height of 25, the top and bottom of the frame with no client between
    // them. The request that goes with the state brings the full height back.
    QTest::newRow("shades at the map") << LoopRow{
        .wm = {.stateAtMap = Placement::State::Shaded, .stateOuter = Designed.adjusted(0, 0, 0, -218)},
        .corrections = 1};
    // Each time the state is asked off a request goes along, so the corrections equal
    // StateRequests. After that the loop asks no more, and the window stays maximised.
    QTest::newRow("keeps the state it put on: asked once more, then left")
        << LoopRow{.bounds = nearlyScreen,
                   .wm = {.stateAtMap = maximised, .keepsState = true},
                   .corrections = Placement::Loop::StateRequests,
                   .step = Step::Released,
                   .outer = Screen};
    QTest::newRow("never settles: left where it put the window")
        << LoopRow{.wm = {.drift = QPoint(3, 0)},
                   .corrections = Placement::Loop::Corrections,
                   .step = Step::Released,
                   // The n-th answer lands 3(2n - 1) off.
                   .outer = Designed.translated(3 * (2 * (Placement::Loop::Corrections + 1) - 1), 0)};
}

// Plays both sides in turn: the model answers the last request, the loop looks at the answer, and
// its next request goes back to the model. Each look is settled, so waits play no part here;
// loopSteps() covers them.
void TestPlacement::loopAgainstWindowManagers()
{
    QFETCH(LoopRow, row);
    Placement::Loop loop;
    QRect request = loop.start(row.bounds, row.toldFrame);
    QCOMPARE(loop.step(), Placement::Step::Mapping);
    int corrections = 0;
    QRect outer;
    Placement::States states = row.wm.stateAtMap;
    bool restored = false;
    for (;;) {
        QRect client = row.wm.answer(request, corrections + 1);
        // A state hides whatever was asked, as a maximised window does not follow a request for
        // its normal place.
        if (states)
            client = row.wm.stateOuter.marginsRemoved(row.wm.frame);
        else if (restored && row.wm.restored)
            client = row.wm.restored->marginsRemoved(row.wm.frame);
        // The restored rectangle holds for one answer, the one right after the state went; from
        // then on requests are followed again.
        restored = false;
        outer = client.marginsAdded(row.wm.frame);
        const auto next =
            loop.seen({.frame = row.wm.frame, .client = client, .states = states, .viewable = true, .settled = true});
        // The state goes only after the look, so the next answer is the first without it. A model
        // that keeps its state skips this and shows the same window again.
        if (loop.statesToTakeOff() && !row.wm.keepsState) {
            QCOMPARE(loop.statesToTakeOff(), states);
            states = {};
            restored = true;
        }
        // No request means the loop is in place or has given up; the model would have nothing new
        // to show either way.
        if (!next)
            break;
        request = *next;
        // Also the way out of the endless loop above: should the loop keep asking, QVERIFY leaves
        // the test at the first request past the limit.
        QVERIFY(++corrections <= Placement::Loop::Corrections);
    }
    // A window manager that keeps the window where it was says nothing more.
    if (loop.placing())
        loop.release();
    // The count is checked along with the end, since a window that arrives by needless requests
    // would be seen to jump.
    QCOMPARE(corrections, row.corrections);
    QCOMPARE(int(loop.step()), int(row.step));
    QCOMPARE(outer, row.outer.value_or(row.bounds));
}

namespace {

const QRect DesignedClient = Designed.marginsRemoved(OpenboxFrame);

// A notice's look, or the end of the wait for an answer, and what the loop does then.
struct Look
{
    // Not looked at when `timedOut` is set; the loop is then told that time is up instead.
    Placement::Seen seen;
    // Unset means that the loop must ask for nothing at this look, which many rows are there to
    // show.
    std::optional<QRect> request;
    Placement::Step step;
    bool timedOut = false;
    // Checked after every look, so it has to be empty again at a look that asks nothing off: a
    // state left standing would be asked off twice.
    Placement::States takeOff;
};

struct StepsRow
{
    std::optional<QMargins> toldFrame = OpenboxFrame;
    // All go to one loop in order, so what an earlier look taught it, such as the frame or the
    // requests made, bears on the later ones.
    QList<Look> looks;
};

// Not settled on purpose: finding the window at the bounds counts at once, while a window found
// elsewhere has to hold still first.
const Placement::Seen InPlace{.frame = OpenboxFrame, .client = DesignedClient, .viewable = true};

} // namespace

Q_DECLARE_METATYPE(StepsRow)

void TestPlacement::loopSteps_data()
{
    using Placement::Step;
    QTest::addColumn<StepsRow>("row");
    const QRect moved = DesignedClient.translated(40, 30);
    const QRect narrower(DesignedClient.topLeft(), DesignedClient.size() - QSize(1, 0));
    const QRect atOrigin(QPoint(0, 0), DesignedClient.size());
    // Shown and framed but 40, 30 off, and not settled. The rows use it for a notice that may be a
    // step on the way, and set `settled` beside it for the same place as a last word.
    const Placement::Seen movedShown{.frame = OpenboxFrame, .client = moved, .viewable = true};

    // The client is already where it was asked, but without a frame its outer rectangle cannot be
    // judged, so the step stays Mapping.
    QTest::newRow("not framed yet, then in place")
        << StepsRow{.looks = {{.seen = {.client = DesignedClient}, .step = Step::Mapping},
                              {.seen = InPlace, .step = Step::InPlace}}};
    // Margins of -315 and -242 shrink 316 by 243 to 1 by 1: a frame window not yet grown around
    // its client. Allowed for as a frame, it would make the loop ask for a huge client.
    QTest::newRow("a frame not laid out yet")
        << StepsRow{.looks = {{.seen = {.frame = QMargins(0, 0, -315, -242), .client = Designed, .viewable = true},
                               .step = Step::Mapping},
                              {.seen = InPlace, .step = Step::InPlace}}};
    // A frame the window manager tells can be acted on before the window is viewable, so the
    // correction may arrive before the user sees the window at all.
    QTest::newRow("a frame told before the window is shown is allowed for at once") << StepsRow{
        .toldFrame = std::nullopt,
        .looks = {
            {.seen = {.frame = OpenboxFrame, .client = Designed}, .request = DesignedClient, .step = Step::Correcting},
            {.seen = InPlace, .step = Step::InPlace}}};
    // The frame is the one allowed for, so the difference is the window manager's, and before the
    // window is shown that is no ground for a request.
    QTest::newRow("elsewhere but not shown: the window manager may still move it")
        << StepsRow{.looks = {{.seen = {.frame = OpenboxFrame, .client = moved}, .step = Step::Mapping},
                              {.seen = InPlace, .step = Step::InPlace}}};
    QTest::newRow("a step on the window manager's way is not chased") << StepsRow{
        .looks = {{.seen = {.frame = OpenboxFrame, .client = atOrigin, .viewable = true}, .step = Step::Mapping},
                  {.seen = InPlace, .step = Step::InPlace}}};
    // The window is 40, 30 too far, so the request goes 40, 30 the other way. Found unmoved after
    // that, it brings no further request: the window manager has refused. Once time is up, even a
    // look that finds it in place leaves the step Released.
    QTest::newRow("elsewhere once settled: asked again without the difference")
        << StepsRow{.looks = {{.seen = movedShown, .step = Step::Mapping},
                              {.seen = {.frame = OpenboxFrame, .client = moved, .viewable = true, .settled = true},
                               .request = DesignedClient.translated(-40, -30),
                               .step = Step::Correcting},
                              {.seen = {.frame = OpenboxFrame, .client = moved, .viewable = true, .settled = true},
                               .step = Step::Correcting},
                              {.step = Step::Released, .timedOut = true},
                              {.seen = InPlace, .step = Step::Released}}};
    // The second look finds the client where the first request asked for it. That is an old answer
    // which the last request will overtake, so no difference is taken from it.
    QTest::newRow("the frame told after the map, and an answer to the first request on the way") << StepsRow{
        .toldFrame = std::nullopt,
        .looks = {{.seen = {.frame = OpenboxFrame, .client = QRect(QPoint(0, 0), Designed.size()), .viewable = true},
                   .request = DesignedClient,
                   .step = Step::Correcting},
                  {.seen = {.frame = OpenboxFrame, .client = Designed, .viewable = true}, .step = Step::Correcting},
                  {.seen = InPlace, .step = Step::InPlace}}};
    // A frame window moved before the client inside it, and then the client: lwm's steps.
    const QMargins halfWay(0, 13, 14, 14);
    // Against `halfWay` the sums are the same, 14 across and 27 down, but each edge is 7 off: the
    // same frame window, seen 7 to the right and 7 down of where it belongs around the client.
    const QMargins framed(7, 20, 7, 7);
    const QPoint offset(7, 20);
    // 379, 238 with 302 by 216: the client that puts the outer rectangle exactly at Designed
    // inside this frame.
    const QRect framedRequest = Designed.marginsRemoved(framed);
    // The half-way frame comes twice and must bring no request, once before the window is shown
    // and once after. The frame found at the first showing counts at once; the leftover offset of
    // 7, 20 is taken off only when a settled look repeats it. Acting on a half-way frame would
    // send requests that chase the window manager's own steps.
    QTest::newRow("a frame worked out from the windows counts when first shown, else once settled") << StepsRow{
        .toldFrame = std::nullopt,
        .looks = {
            {.seen = {.frame = halfWay, .client = Designed, .frameFromWindows = true}, .step = Step::Mapping},
            {.seen = {.frame = framed, .client = Designed.translated(7, 7), .frameFromWindows = true, .viewable = true},
             .request = framedRequest,
             .step = Step::Correcting},
            {.seen = {.frame = halfWay,
                      .client = framedRequest.translated(offset - QPoint(7, 7)),
                      .frameFromWindows = true,
                      .viewable = true},
             .step = Step::Correcting},
            {.seen = {.frame = framed,
                      .client = framedRequest.translated(offset),
                      .frameFromWindows = true,
                      .viewable = true},
             .step = Step::Correcting},
            {.seen = {.frame = framed,
                      .client = framedRequest.translated(offset),
                      .frameFromWindows = true,
                      .viewable = true,
                      .settled = true},
             .request = framedRequest.translated(-offset),
             .step = Step::Correcting},
            {.seen = {.frame = framed, .client = framedRequest, .frameFromWindows = true, .viewable = true},
             .step = Step::InPlace}}};
    // The bounds are kept by a new request, so a frame that really changed is allowed for even in
    // place. The unsettled look with the same frame does nothing, for it may have caught the
    // windows between two steps.
    QTest::newRow("in place, a frame worked out anew counts once settled") << StepsRow{
        .looks = {
            {.seen = {.frame = OpenboxFrame, .client = DesignedClient, .frameFromWindows = true, .viewable = true},
             .step = Step::InPlace},
            {.seen =
                 {.frame = QMargins(2, 2, 2, 2), .client = DesignedClient, .frameFromWindows = true, .viewable = true},
             .step = Step::InPlace},
            {.seen = {.frame = QMargins(2, 2, 2, 2),
                      .client = DesignedClient,
                      .frameFromWindows = true,
                      .viewable = true,
                      .settled = true},
             .request = Designed.marginsRemoved(QMargins(2, 2, 2, 2)),
             .step = Step::Correcting}}};
    // Frames told by turns bring the same requests again, and the answer to the last may
    // be the window's place when it is asked.
    const QRect halfWayRequest = Designed.marginsRemoved(halfWay);
    // The place this window manager gives `framedRequest`: 7, 20 further than asked.
    const Placement::Seen framedAnswer{.frame = framed, .client = framedRequest.translated(offset), .viewable = true};
    // After a request, a window that has not moved is normally taken as a refusal. Here the
    // request was made before and its answer is already the window's place, so standing still says
    // nothing. The loop waits for a settled look and then takes the offset off instead of giving
    // up.
    QTest::newRow("a request asked again may find its answer already there") << StepsRow{
        .toldFrame = std::nullopt,
        .looks = {
            {.seen = {.frame = halfWay, .client = Designed}, .request = halfWayRequest, .step = Step::Correcting},
            {.seen = {.frame = framed, .client = halfWayRequest.translated(offset), .viewable = true},
             .request = framedRequest,
             .step = Step::Correcting},
            {.seen = {.frame = halfWay, .client = halfWayRequest.translated(offset), .viewable = true},
             .request = halfWayRequest,
             .step = Step::Correcting},
            {.seen = framedAnswer, .request = framedRequest, .step = Step::Correcting},
            {.seen = framedAnswer, .step = Step::Correcting},
            {.seen = {.frame = framed, .client = framedRequest.translated(offset), .viewable = true, .settled = true},
             .request = framedRequest.translated(-offset),
             .step = Step::Correcting},
            {.seen = {.frame = framed, .client = framedRequest, .viewable = true}, .step = Step::InPlace}}};
    const QRect unframed(QPoint(1, -4), Designed.size());
    // The position is from the last request and the size from the one before, so the answer is
    // half carried out. Even settled, this look brings no request; taking off the size difference
    // would spoil a request that is still being followed.
    QTest::newRow("moved as asked before sized as asked: the rest of the answer is on its way")
        << StepsRow{.toldFrame = std::nullopt,
                    .looks = {{.seen = {.frame = OpenboxFrame, .client = unframed, .viewable = true},
                               .request = DesignedClient,
                               .step = Step::Correcting},
                              {.seen = {.frame = OpenboxFrame,
                                        .client = QRect(DesignedClient.topLeft(), Designed.size()),
                                        .viewable = true,
                                        .settled = true},
                               .step = Step::Correcting},
                              {.seen = InPlace, .step = Step::InPlace}}};
    const QRect wider = DesignedClient.adjusted(0, 0, 1, 0);
    // One pixel too narrow, so one pixel more is asked for, and then it is one too wide. The
    // corner is the same in all the requests, so the new size with the old corner is the full
    // answer to the last one and is corrected, not waited on.
    QTest::newRow("sized anew where it was: an answer, not a part of one")
        << StepsRow{.looks = {{.seen = {.frame = OpenboxFrame,
                                        .client = DesignedClient.adjusted(0, 0, -1, 0),
                                        .viewable = true,
                                        .settled = true},
                               .request = wider,
                               .step = Step::Correcting},
                              {.seen = {.frame = OpenboxFrame, .client = wider, .viewable = true, .settled = true},
                               .request = DesignedClient,
                               .step = Step::Correcting}}};
    // Once the window was in place, a move that lasts is taken as meant. The unsettled look keeps
    // the step, because a late frame may still explain the move; the settled one lets the window
    // go.
    QTest::newRow("moved once in place stays")
        << StepsRow{.looks = {{.seen = InPlace, .step = Step::InPlace},
                              {.seen = movedShown, .step = Step::InPlace},
                              {.seen = {.frame = OpenboxFrame, .client = moved, .viewable = true, .settled = true},
                               .step = Step::Released},
                              {.seen = InPlace, .step = Step::Released}}};
    // There is no tolerance: a single pixel that stays is someone's choice and is not put back.
    QTest::newRow("a pixel narrower from outside once in place stays")
        << StepsRow{.looks = {{.seen = InPlace, .step = Step::InPlace},
                              {.seen = {.frame = OpenboxFrame, .client = narrower, .viewable = true, .settled = true},
                               .step = Step::Released}}};
    // The client first moves down by 24 with no frame to explain it, which looks like a move. When
    // the frame comes its top is 24 and the outer corner is still at the bounds, so it was the
    // framing, and the client is asked for inside it.
    QTest::newRow("the client moved along before the frame is told") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {{.seen = {.frame = QMargins(), .client = Designed, .viewable = true}, .step = Step::InPlace},
                  {.seen = {.frame = QMargins(), .client = Designed.translated(0, 24), .viewable = true},
                   .step = Step::InPlace},
                  {.seen = {.frame = QMargins(0, 24, 0, 5),
                            .client = Designed.translated(0, 24),
                            .viewable = true,
                            .settled = true},
                   .request = Designed.marginsRemoved(QMargins(0, 24, 0, 5)),
                   .step = Step::Correcting}}};
    // The client has not moved, so the frame grew outwards and the outer rectangle now starts at
    // 370, 216. The request is for 374, 220 with 312 by 239, which brings the frame back inside
    // the bounds.
    QTest::newRow("a frame told late, the client where it was put") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {{.seen = {.frame = QMargins(), .client = Designed, .viewable = true}, .step = Step::InPlace},
                  {.seen = {.frame = QMargins(2, 2, 2, 2), .client = Designed, .viewable = true},
                   .request = Designed.marginsRemoved(QMargins(2, 2, 2, 2)),
                   .step = Step::Correcting},
                  {.seen = {.frame = QMargins(2, 2, 2, 2),
                            .client = Designed.marginsRemoved(QMargins(2, 2, 2, 2)),
                            .viewable = true},
                   .step = Step::InPlace}}};
    // Here the outer corner is right, but the outer rectangle is 24 + 5 = 29 too tall. The client
    // keeps its corner and loses 29 in height. No settled look is needed, as the frame itself was
    // told.
    QTest::newRow("a frame told late, its corner where the window was") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {{.seen = {.frame = QMargins(), .client = Designed, .viewable = true}, .step = Step::InPlace},
                  {.seen = {.frame = QMargins(0, 24, 0, 5), .client = Designed.translated(0, 24), .viewable = true},
                   .request = Designed.marginsRemoved(QMargins(0, 24, 0, 5)),
                   .step = Step::Correcting}}};
    QTest::newRow("in place, and the time for placing over: a frame told later stays") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {
            {.seen = {.frame = QMargins(), .client = Designed, .viewable = true}, .step = Step::InPlace},
            {.step = Step::Released, .timedOut = true},
            {.seen = {.frame = QMargins(2, 2, 2, 2), .client = Designed, .viewable = true}, .step = Step::Released}}};
    const Placement::States maximised = Placement::State::MaximizedVert | Placement::State::MaximizedHorz;
    // 1, 20 with 1598 by 975, the client of a window whose frame just fills the screen.
    const QRect maximisedClient = Screen.marginsRemoved(OpenboxFrame);
    const Placement::Seen maximisedShown{
        .frame = OpenboxFrame, .client = maximisedClient, .states = maximised, .viewable = true};
    Placement::Seen maximisedSettled = maximisedShown;
    maximisedSettled.settled = true;
    // Two requests to take the state off, as StateRequests allows, and the second waits for a
    // settled look because the window manager may still be busy with the first. A third settled
    // look asks nothing, and the step stays until time is up.
    QTest::newRow("a state put on at the map is asked off at once, and once more only once settled") << StepsRow{
        .looks = {
            {.seen = maximisedShown, .request = DesignedClient, .step = Step::StateAskedOff, .takeOff = maximised},
            {.seen = maximisedShown, .step = Step::StateAskedOff},
            {.seen = maximisedSettled, .request = DesignedClient, .step = Step::StateAskedOff, .takeOff = maximised},
            {.seen = maximisedShown, .step = Step::StateAskedOff},
            {.seen = maximisedSettled, .step = Step::StateAskedOff},
            {.step = Step::Released, .timedOut = true},
            {.seen = InPlace, .step = Step::Released}}};
    QTest::newRow("a state put on before the window is shown is asked off at once")
        << StepsRow{.looks = {{.seen = {.frame = OpenboxFrame, .client = maximisedClient, .states = maximised},
                               .request = DesignedClient,
                               .step = Step::StateAskedOff,
                               .takeOff = maximised},
                              {.seen = InPlace, .step = Step::InPlace}}};
    // The request is the same as before, not one with a difference taken off: 0, 0 with 1066 by
    // 666 is what the window manager restored, not its answer to the request, and says nothing of
    // an offset.
    QTest::newRow("out of the state where the window manager keeps it: asked again") << StepsRow{
        .looks = {
            {.seen = maximisedShown, .request = DesignedClient, .step = Step::StateAskedOff, .takeOff = maximised},
            {.seen = {.frame = OpenboxFrame, .client = QRect(0, 0, 1066, 666), .viewable = true},
             .step = Step::StateAskedOff},
            {.seen = {.frame = OpenboxFrame, .client = QRect(0, 0, 1066, 666), .viewable = true, .settled = true},
             .request = DesignedClient,
             .step = Step::Correcting},
            {.seen = InPlace, .step = Step::InPlace}}};
    // A new frame is allowed for at once elsewhere, but right after a state it has to settle
    // first, since the window may still be on its way out of it.
    QTest::newRow("out of the state with the frame of the normal state: allowed for") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {{.seen = {.frame = QMargins(), .client = Screen, .states = maximised, .viewable = true},
                   .request = Designed,
                   .step = Step::StateAskedOff,
                   .takeOff = maximised},
                  {.seen = {.frame = OpenboxFrame, .client = Designed, .viewable = true}, .step = Step::StateAskedOff},
                  {.seen = {.frame = OpenboxFrame, .client = Designed, .viewable = true, .settled = true},
                   .request = DesignedClient,
                   .step = Step::Correcting},
                  {.seen = InPlace, .step = Step::InPlace}}};
    // The maximised window shows no frame, yet the request is for the client inside the frame seen
    // before. The loop keeps the last frame of the normal state for this; with the zero frame the
    // window would come back too large.
    QTest::newRow("a frame told before the state came, not allowed for at the map: the request allows for it")
        << StepsRow{.toldFrame = std::nullopt,
                    .looks = {{.seen = {.frame = OpenboxFrame, .client = Designed},
                               .request = DesignedClient,
                               .step = Step::Correcting},
                              {.seen = {.frame = QMargins(), .client = Screen, .states = maximised, .viewable = true},
                               .request = DesignedClient,
                               .step = Step::StateAskedOff,
                               .takeOff = maximised},
                              {.seen = InPlace, .step = Step::InPlace}}};
    // The bounds are met before the window is shown, which is not in place yet, so the step stays
    // Mapping. The frame seen at that look is nevertheless remembered for the request that
    // follows.
    QTest::newRow("at the bounds, the frame told, as the window manager maximises: the request allows for it")
        << StepsRow{.toldFrame = std::nullopt,
                    .looks = {{.seen = {.frame = OpenboxFrame, .client = DesignedClient}, .step = Step::Mapping},
                              {.seen = maximisedShown,
                               .request = DesignedClient,
                               .step = Step::StateAskedOff,
                               .takeOff = maximised},
                              {.seen = InPlace, .step = Step::InPlace}}};
    // With no frame ever seen in the normal state, the one the maximised window has is the best
    // there is; should it differ later, a correction follows.
    QTest::newRow("no frame told before the state: the request allows for the state's") << StepsRow{
        .toldFrame = std::nullopt,
        .looks = {
            {.seen = maximisedShown, .request = DesignedClient, .step = Step::StateAskedOff, .takeOff = maximised},
            {.seen = InPlace, .step = Step::InPlace}}};
    // The frame and the state arrive together, so the state belongs to the window manager's taking
    // the window on and is asked off although the window was in place. The request still allows
    // for the zero frame of the normal state, and is put right once the new one settles.
    QTest::newRow("framed at last once in place, and maximised with it: asked off") << StepsRow{
        .toldFrame = QMargins(),
        .looks = {{.seen = {.frame = QMargins(), .client = Designed, .viewable = true}, .step = Step::InPlace},
                  {.seen = maximisedShown, .request = Designed, .step = Step::StateAskedOff, .takeOff = maximised},
                  {.seen = {.frame = OpenboxFrame, .client = Designed, .viewable = true}, .step = Step::StateAskedOff},
                  {.seen = {.frame = OpenboxFrame, .client = Designed, .viewable = true, .settled = true},
                   .request = DesignedClient,
                   .step = Step::Correcting},
                  {.seen = InPlace, .step = Step::InPlace}}};
    Placement::Seen inPlaceSettled = InPlace;
    inPlaceSettled.settled = true;
    // A state that leaves the window at its bounds could be anyone's, so the unsettled look waits.
    // Still there when settled, it came before the window had held still and is asked off.
    QTest::newRow("in place, a state that leaves it there until it holds still: the window manager's") << StepsRow{
        .looks = {{.seen = InPlace, .step = Step::InPlace},
                  {.seen = {.frame = OpenboxFrame, .client = DesignedClient, .states = maximised, .viewable = true},
                   .step = Step::InPlace},
                  {.seen = {.frame = OpenboxFrame,
                            .client = DesignedClient,
                            .states = maximised,
                            .viewable = true,
                            .settled = true},
                   .request = DesignedClient,
                   .step = Step::StateAskedOff,
                   .takeOff = maximised},
                  {.seen = InPlace, .step = Step::InPlace}}};
    // The same start as above, but the window then goes to the maximised rectangle. Having left
    // the bounds after being in place, it is treated as moved on purpose, and no state is asked
    // off.
    QTest::newRow("in place, maximised elsewhere before it held still: the user's") << StepsRow{
        .looks = {{.seen = InPlace, .step = Step::InPlace},
                  {.seen = {.frame = OpenboxFrame, .client = DesignedClient, .states = maximised, .viewable = true},
                   .step = Step::InPlace},
                  {.seen = maximisedShown, .step = Step::InPlace},
                  {.seen = maximisedSettled, .step = Step::Released}}};
    // The settled look in place draws the line: from HeldInPlace on, a state is never asked off,
    // and the next settled look that finds one releases the window.
    QTest::newRow("a state set once the window held still in place is the user's")
        << StepsRow{.looks = {{.seen = InPlace, .step = Step::InPlace},
                              {.seen = inPlaceSettled, .step = Step::HeldInPlace},
                              {.seen = maximisedShown, .step = Step::HeldInPlace},
                              {.seen = maximisedSettled, .step = Step::Released},
                              {.seen = InPlace, .step = Step::Released}}};
    const QMargins shadedFrame(1, 20, 1, 1);
    // The bottom goes from 5 to 1 a moment before the state is told. Allowing for the thinner
    // frame at once would ask for a client 4 taller in a window its user has just shaded, so the
    // loop waits and then lets go.
    QTest::newRow("in place, a frame thinned before the window is said to be shaded is not allowed for") << StepsRow{
        .looks = {{.seen = InPlace, .step = Step::InPlace},
                  {.seen = {.frame = shadedFrame, .client = DesignedClient, .viewable = true}, .step = Step::InPlace},
                  {.seen = {.frame = shadedFrame,
                            .client = DesignedClient,
                            .states = Placement::State::Shaded,
                            .viewable = true,
                            .settled = true},
                   .step = Step::Released}}};
    // Both the frame and the place changed, and the client is 40, 30 off, which the change of
    // frame does not explain. It counts as a move, so the window is left there.
    QTest::newRow("a frame told anew with a move once in place")
        << StepsRow{.looks = {{.seen = InPlace, .step = Step::InPlace},
                              {.seen = {.frame = QMargins(), .client = moved, .viewable = true, .settled = true},
                               .step = Step::Released}}};
}

void TestPlacement::loopSteps()
{
    QFETCH(StepsRow, row);
    Placement::Loop loop;
    // The looks are judged against this one first request: at Designed when no frame is told, else
    // at the client inside it.
    loop.start(Designed, row.toldFrame);
    for (qsizetype i = 0; i < row.looks.size(); ++i) {
        const Look &look = row.looks.at(i);
        std::optional<QRect> request;
        if (look.timedOut)
            loop.release();
        else
            request = loop.seen(look.seen);
        // Checked with a message that names the look, as one row runs through many and its tag
        // alone would not tell which of them failed.
        QVERIFY2(request == look.request, qPrintable(QStringLiteral("look %1").arg(i)));
        QVERIFY2(loop.statesToTakeOff() == look.takeOff, qPrintable(QStringLiteral("look %1: states").arg(i)));
        QVERIFY2(loop.step() == look.step, qPrintable(QStringLiteral("look %1: step %2").arg(i).arg(int(loop.step()))));
    }
}

namespace {

// Settled and in a frame, the plain case that the rows below change one thing at a time.
const Placement::Seen Framed{
    .frame = OpenboxFrame, .client = DesignedClient, .reparented = true, .viewable = true, .settled = true};

// Takes the look by value, so the shared one stays as it is and changes can be stacked, one call
// inside another.
Placement::Seen changed(Placement::Seen seen, const std::function<void(Placement::Seen &)> &change)
{
    change(seen);
    return seen;
}

struct OutlineRow
{
    // Fed to the outline before it is asked, in order: the number of times a frame is found
    // matters as well as which came last.
    QList<Placement::Seen> looks;
    Placement::Seen now;
    // Unset where nothing may be recorded, as opposed to an empty rectangle.
    std::optional<QRect> outer;
};

} // namespace

Q_DECLARE_METATYPE(OutlineRow)

void TestPlacement::outline_data()
{
    QTest::addColumn<OutlineRow>("row");
    const QMargins shadedFrame(1, 20, 1, 1);
    const auto shaded = [&](Placement::Seen &s) {
        s.frame = shadedFrame;
        s.states = Placement::State::Shaded;
    };
    // The frame already thinner, but the state not told and the window not holding still: the
    // moment in which a shaded frame could be mistaken for a new normal one.
    const auto thinned = [&](Placement::Seen &s) {
        s.frame = shadedFrame;
        s.settled = false;
    };
    // Back on the root where its frame was, as a window manager leaves it as it goes.
    const auto letGo = [](Placement::Seen &s) {
        // The client stands at 372, 218, where its frame was, still 314 by 218. Recorded as it is,
        // the window would come back 2 narrower and 25 lower at the next start, which is why the
        // last framed place is kept instead.
        s.client = DesignedClient.translated(-1, -20);
        s.frame = QMargins();
        s.reparented = false;
    };
    const auto gone = [&](Placement::Seen &s) {
        letGo(s);
        s.noWindowManager = true;
    };
    const QRect moved = DesignedClient.translated(40, 30);

    QTest::newRow("normal: the client in its frame") << OutlineRow{.looks = {Framed}, .now = Framed, .outer = Designed};
    // The place comes from the look at hand, not from the remembered one; memory steps in where
    // the look cannot be relied on.
    QTest::newRow("moved since: where it is now")
        << OutlineRow{.looks = {Framed},
                      .now = changed(Framed, [&](Placement::Seen &s) { s.client = moved; }),
                      .outer = moved.marginsAdded(OpenboxFrame)};
    QTest::newRow("shaded, the frame thinned before it was said: the frame of the normal state")
        << OutlineRow{.looks = {Framed, changed(Framed, thinned), changed(Framed, shaded)},
                      .now = changed(Framed, shaded),
                      .outer = Designed};
    // With no normal frame seen there is nothing better to put around the client, so the thin one
    // is used: 218 + 20 + 1 = 239 high.
    QTest::newRow("shaded from the first look: the frame there is")
        << OutlineRow{.looks = {changed(Framed, shaded)},
                      .now = changed(Framed, shaded),
                      .outer = DesignedClient.marginsAdded(shadedFrame)};
    const auto thicker = [](Placement::Seen &s) { s.frame = QMargins(2, 2, 2, 2); };
    // Asked for while shaded, so that the answer has to come from the remembered frame and shows
    // whether the new one was taken in.
    QTest::newRow("a frame changed for good counts once found twice after holding still")
        << OutlineRow{.looks = {Framed, changed(Framed, thicker), changed(Framed, thicker)},
                      .now = changed(Framed, shaded),
                      .outer = DesignedClient.marginsAdded(QMargins(2, 2, 2, 2))};
    // After a first finding the new frame is only a candidate. Outline::waitsToSettle() reports
    // it, and the placer then looks once more after a wait.
    QTest::newRow("a frame changed, found once after holding still: not yet")
        << OutlineRow{.looks = {Framed, changed(Framed, thicker)}, .now = changed(Framed, shaded), .outer = Designed};
    // The thin frame is found settled once and becomes a candidate, but the shaded and the normal
    // looks after it must not count as a second finding. The frame of the normal state therefore
    // survives a slow window manager.
    QTest::newRow("thinned, held still, then said to be shaded: the frame of the normal state")
        << OutlineRow{.looks = {Framed, changed(changed(Framed, thinned), [](Placement::Seen &s) { s.settled = true; }),
                                changed(Framed, shaded), Framed, changed(Framed, shaded)},
                      .now = changed(Framed, shaded),
                      .outer = Designed};
    QTest::newRow("the window manager gone: where it last framed the window")
        << OutlineRow{.looks = {Framed, changed(Framed, letGo), changed(Framed, gone)},
                      .now = changed(Framed, gone),
                      .outer = Designed};
    // The redirect is still held here, so the only sign is that the client was in a frame before
    // and is now back on the root. That is enough to keep the earlier place.
    QTest::newRow("the window manager letting the window go, still there")
        << OutlineRow{.looks = {Framed, changed(Framed, letGo)}, .now = changed(Framed, letGo), .outer = Designed};
    // Both hazards at once: the last frame seen is the shaded one and the window manager is gone.
    // Client and frame are remembered apart, so the answer is still Designed.
    QTest::newRow("gone while shaded: the frame of the normal state")
        << OutlineRow{.looks = {Framed, changed(Framed, thinned), changed(Framed, shaded)},
                      .now = changed(Framed, gone),
                      .outer = Designed};
    // What was kept for the one that went must not outlast it: once a new window manager frames
    // the client, the look at hand and its frame count again.
    QTest::newRow("another window manager takes the window on")
        << OutlineRow{.looks = {Framed, changed(Framed, gone), changed(Framed, thicker), changed(Framed, thicker)},
                      .now = changed(Framed, [](Placement::Seen &s) { s.frame = QMargins(2, 2, 2, 2); }),
                      .outer = DesignedClient.marginsAdded(QMargins(2, 2, 2, 2))};
    // Never reparented, so being on the root is no sign of being let go, and the client with its
    // zero frame is the outer rectangle itself.
    const Placement::Seen bare{.frame = QMargins(), .client = Designed, .noWindowManager = true, .viewable = true};
    QTest::newRow("never a window manager: the bare client")
        << OutlineRow{.looks = {bare}, .now = bare, .outer = Designed};
    QTest::newRow("no look yet: the client now") << OutlineRow{.now = Framed, .outer = Designed};
    // No client in memory and none in the look: there is no rectangle to give, and the placer
    // falls back on Qt's idea of it.
    QTest::newRow("no client to be seen") << OutlineRow{.now = {}};
}

void TestPlacement::outline()
{
    QFETCH(OutlineRow, row);
    Placement::Outline outline;
    for (const Placement::Seen &seen : row.looks)
        outline.seen(seen);
    QCOMPARE(outline.outer(row.now), row.outer);
}

// Runs without an application object. The decisions tested are pure and open no connection to a
// window system, so the tests need no display.
QTEST_APPLESS_MAIN(TestPlacement)

#include "tst_placement.moc"
