// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QtTest>

#include <limits>
#include <optional>

#include "reach.h"

namespace {

constexpr int Min = std::numeric_limits<int>::min();
constexpr int Max = std::numeric_limits<int>::max();

const QRect Screen(0, 0, 1600, 1000);
const QList<QRect> SideBySide { Screen, QRect(1600, 0, 1280, 1024) };
const QList<QRect> WithGap { Screen, QRect(2000, 0, 1600, 1000) };
constexpr int TitleBar = 20;

struct Row
{
    const char *name;
    QRect outer;
    QList<QRect> areas { Screen };
    int titleBarHeight = TitleBar;
    // Where the window goes; none when it stays where it is.
    std::optional<QRect> reached;
};

} // namespace

Q_DECLARE_METATYPE(Row)

class TestReach : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withinReach_data();
    void withinReach();
};

void TestReach::withinReach_data()
{
    QTest::addColumn<Row>("row");

    const Row rows[] = {
        { .name = "designed window", .outer = QRect(372, 218, 316, 243) },
        { .name = "filling the area", .outer = Screen },
        { .name = "strip just on at the left", .outer = QRect(-216, 300, 316, 243) },
        { .name = "a pixel short at the left", .outer = QRect(-217, 300, 316, 243),
          .reached = QRect(-216, 300, 316, 243) },
        { .name = "strip just on at the right", .outer = QRect(1500, 300, 316, 243) },
        { .name = "a pixel short at the right", .outer = QRect(1501, 300, 316, 243),
          .reached = QRect(1500, 300, 316, 243) },
        { .name = "off the left", .outer = QRect(-5000, 300, 316, 243), .reached = QRect(-216, 300, 316, 243) },
        { .name = "off the right", .outer = QRect(5000, 300, 316, 243), .reached = QRect(1500, 300, 316, 243) },
        { .name = "title bar a pixel above the top", .outer = QRect(300, -1, 316, 243),
          .reached = QRect(300, 0, 316, 243) },
        { .name = "title bar just on at the bottom", .outer = QRect(300, 980, 316, 243) },
        { .name = "title bar a pixel low", .outer = QRect(300, 981, 316, 243), .reached = QRect(300, 980, 316, 243) },
        { .name = "off the bottom", .outer = QRect(300, 5000, 316, 243), .reached = QRect(300, 980, 316, 243) },
        { .name = "off a corner", .outer = QRect(-5000, -5000, 316, 243), .reached = QRect(-216, 0, 316, 243) },
        { .name = "narrower than the strip, partly off", .outer = QRect(1560, 300, 50, 40),
          .reached = QRect(1550, 300, 50, 40) },
        { .name = "too wide", .outer = QRect(100, 100, 5000, 243), .reached = QRect(100, 100, 1600, 243) },
        { .name = "too tall", .outer = QRect(100, 100, 316, 5000), .reached = QRect(100, 100, 316, 1000) },
        { .name = "too large and far off", .outer = QRect(32767, 32767, 32767, 32767),
          .reached = QRect(1500, 980, 1600, 1000) },
        { .name = "smallest position and size", .outer = QRect(-32768, -32768, 1, 1), .reached = QRect(0, 0, 1, 1) },
        { .name = "INT_MIN position", .outer = QRect(Min, Min, 316, 243), .reached = QRect(-216, 0, 316, 243) },
        { .name = "INT_MAX far corner", .outer = QRect(Max - 316, Max - 243, 316, 243),
          .reached = QRect(1500, 980, 316, 243) },
        { .name = "INT_MAX size", .outer = QRect(0, 0, Max, Max), .reached = Screen },
        { .name = "INT_MIN position, INT_MAX size", .outer = QRect(Min, Min, Max, Max),
          .reached = QRect(-1500, 0, 1600, 1000) },
        { .name = "corners at both ends of int", .outer = QRect(QPoint(Min, Min), QPoint(Max, Max)),
          .reached = QRect(-1500, 0, 1600, 1000) },
        { .name = "negative size", .outer = QRect(QPoint(100, 100), QSize(-5, Min)), .reached = QRect(100, 100, 1, 1) },
        { .name = "on the second screen", .outer = QRect(2000, 300, 316, 243), .areas = SideBySide },
        { .name = "across both screens", .outer = QRect(1400, 300, 600, 243), .areas = SideBySide },
        { .name = "as wide as both screens", .outer = QRect(0, 0, 2880, 1000), .areas = SideBySide },
        { .name = "off the right of the second", .outer = QRect(5000, 300, 316, 243), .areas = SideBySide,
          .reached = QRect(2780, 300, 316, 243) },
        { .name = "title bar on the taller second only", .outer = QRect(1500, 1002, 316, 243), .areas = SideBySide },
        { .name = "below the first, nearer to it", .outer = QRect(100, 1002, 316, 243), .areas = SideBySide,
          .reached = QRect(100, 980, 316, 243) },
        { .name = "in the gap, nearer the first", .outer = QRect(1650, 300, 200, 243), .areas = WithGap,
          .reached = QRect(1500, 300, 200, 243) },
        { .name = "in the gap, nearer the second", .outer = QRect(1800, 300, 200, 243), .areas = WithGap,
          .reached = QRect(1900, 300, 200, 243) },
        { .name = "under a panel at the top", .outer = QRect(300, 10, 316, 243), .areas = { QRect(0, 30, 1600, 970) },
          .reached = QRect(300, 30, 316, 243) },
        { .name = "title bar not yet known", .outer = QRect(300, 990, 316, 243), .titleBarHeight = 0,
          .reached = QRect(300, 1000 - Platform::AssumedTitleBarHeight, 316, 243) },
        { .name = "no screens", .outer = QRect(5000, 5000, 316, 243), .areas = {} },
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row;
}

void TestReach::withinReach()
{
    QFETCH(Row, row);
    QCOMPARE(Platform::withinReach(row.outer, row.areas, row.titleBarHeight), row.reached.value_or(row.outer));
}

QTEST_APPLESS_MAIN(TestReach)
#include "tst_reach.moc"
