// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// What a lookup does in system calls, watched by strace around one lookup in a probe
// process: an exact name never reads its directory, a pattern reads no more of the
// listing than it must, and a call that a signal interrupts is made again.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"
#include "testvolume.h"

namespace {

constexpr int SmallEntries = 10;
constexpr int LargeEntries = 200000;
constexpr qint64 TargetSize = 100;
constexpr int ProcessTimeoutMs = 120000;

// What the probe writes to stderr right before and after its lookup.
const QByteArray BeginMarker = "\"lookup begins\\n\"";
const QByteArray EndMarker = "\"lookup ends\\n\"";

const QStringList StatCalls = {
    QStringLiteral("newfstatat"), QStringLiteral("fstatat64"), QStringLiteral("statx"),
    QStringLiteral("stat"),       QStringLiteral("lstat"),     QStringLiteral("fstat"),
};

// The name of the call on one line of strace's, after the process id that -f puts first.
const QRegularExpression CallPattern(QStringLiteral("^(?:\\d+\\s+)?(\\w+)\\("));

// Counts of system calls by name, and the traced lines they came from.
struct Trace
{
    QMap<QString, int> calls;
    // Stat calls that name an entry, rather than a descriptor already open.
    int entryStats = 0;
    QByteArray lines;
    QByteArray output;

    int count(const QString &call) const { return calls.value(call); }
    int statCount() const
    {
        int total = 0;
        for (const QString &call : StatCalls)
            total += count(call);
        return total;
    }
};

// A directory of `entries` entries: one file of TargetSize bytes, the rest empty, made
// with one mknodat each.
bool makeDirectory(const QString &path, int entries)
{
    if (!QDir().mkdir(path))
        return false;
    const int directory = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    bool made = true;
    for (int i = 1; i < entries && made; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "e%06d", i);
        made = mknodat(directory, name, S_IFREG | 0644, 0) == 0;
    }
    close(directory);
    QFile target(path + QStringLiteral("/target.dat"));
    return made && target.open(QIODevice::WriteOnly) && target.write(QByteArray(TargetSize, 'x')) == TargetSize;
}

// A system call that fails with EINTR, as one that a signal interrupts on FUSE: strace
// makes the `when`th call of `call` on the traced path fail so. A status is named by what
// it asks about instead: which call the C library makes for it differs between its
// versions (fstat or newfstatat with an empty path for an open directory), so it is
// read from a trace of the same lookup uninterrupted.
struct Interruption
{
    enum Status { NoStatus, OfDirectory, OfEntry };
    const char *call = "getdents64";
    const char *when = "1";
    Status status = NoStatus;
    bool large = false;
    bool exactName = false;
};

// The call and its ordinal among the calls of that name, as strace's `when` counts them.
struct TracedCall
{
    QString call;
    int when = 0;
};

// A stat call on a descriptor rather than on a name.
bool statsDescriptor(const QString &call, const QByteArray &line)
{
    return call == QStringLiteral("fstat") || line.contains("AT_EMPTY_PATH");
}

// The first status call in `lines` that asks what `status` names, or no call.
TracedCall firstStatusCall(const QByteArray &lines, Interruption::Status status)
{
    QMap<QString, int> seen;
    for (const QByteArray &line : lines.split('\n')) {
        const auto match = CallPattern.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const QString call = match.captured(1);
        const int when = ++seen[call];
        if (StatCalls.contains(call) && statsDescriptor(call, line) == (status == Interruption::OfDirectory))
            return {call, when};
    }
    return {};
}

// A lookup beside find over a directory of either rule for letter case. A pattern is
// matched with case folded only when it does not match as it is; the directory's rule is
// asked for then, once, by looking up the pattern's spelling of the entry.
struct CaseCost
{
    enum Where { Ext4, Ext4Large, Exfat, NtfsIgnoringCase };
    Where where = Ext4;
    const char *name = "";
    bool found = false;
    // Stats of entries by name: the match's, and the spelling's when one was looked up.
    int entryStats = 0;
};

} // namespace

Q_DECLARE_METATYPE(Interruption)
Q_DECLARE_METATYPE(CaseCost)

class TestLookupCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exactNameReadsNoDirectory();
    void earlyMatchStopsAfterFirstBatch_data();
    void earlyMatchStopsAfterFirstBatch();
    void noMatchReadsNoMoreThanFind_data();
    void noMatchReadsNoMoreThanFind();
    void interruptedCallIsMadeAgain_data();
    void interruptedCallIsMadeAgain();
    void letterCaseCost_data();
    void letterCaseCost();
    void cleanupTestCase();

private:
    // Runs `program` under strace with `options`; with `between` set, only the calls
    // between the probe's markers count.
    Trace trace(const QString &program, const QStringList &arguments, bool between, const QStringList &options = {});
    Trace traceLookup(const QString &name) { return trace(QStringLiteral(LOOKUPPROBE_PATH), {name}, true); }
    Trace traceFind(const QString &directory, const QString &pattern, const QString &test = QStringLiteral("-name"))
    {
        return trace(QStringLiteral("find"),
                     {directory, QStringLiteral("-maxdepth"), QStringLiteral("1"), test, pattern,
                      QStringLiteral("-print"), QStringLiteral("-quit")},
                     false);
    }
    void addDirectoryRows();

    QString m_strace;
    QTemporaryDir m_area;
    QString m_small;
    QString m_large;
    std::map<TestVolume::Kind, std::unique_ptr<TestVolume::Volume>> m_volumes;
};

void TestLookupCost::initTestCase()
{
    m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    QVERIFY2(!m_strace.isEmpty(), "strace is needed to count the lookup's system calls");
    QVERIFY(m_area.isValid());
    m_small = m_area.filePath(QStringLiteral("small"));
    m_large = m_area.filePath(QStringLiteral("large"));
    QVERIFY(makeDirectory(m_small, SmallEntries));
    QVERIFY(makeDirectory(m_large, LargeEntries));
}

Trace TestLookupCost::trace(const QString &program, const QStringList &arguments, bool between,
                            const QStringList &options)
{
    Trace result;
    const QString log = m_area.filePath(QStringLiteral("strace.log"));
    QProcess process;
    process.start(m_strace,
                  QStringList{QStringLiteral("-f"), QStringLiteral("-o"), log} + options
                      + QStringList{QStringLiteral("--"), program} + arguments);
    if (!process.waitForFinished(ProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning() << program << "did not finish";
        return result;
    }
    result.output = process.readAllStandardOutput().trimmed();

    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "no trace:" << file.errorString();
        return result;
    }
    bool counting = !between;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (between && line.contains(BeginMarker)) {
            counting = true;
            continue;
        }
        if (between && line.contains(EndMarker))
            break;
        if (!counting)
            continue;
        result.lines += line;
        if (const auto match = CallPattern.match(QString::fromUtf8(line)); match.hasMatch()) {
            ++result.calls[match.captured(1)];
            if (StatCalls.contains(match.captured(1)) && !statsDescriptor(match.captured(1), line))
                ++result.entryStats;
        }
    }
    file.remove();
    return result;
}

void TestLookupCost::exactNameReadsNoDirectory()
{
    const Trace small = traceLookup(m_small + QStringLiteral("/target.dat"));
    const Trace large = traceLookup(m_large + QStringLiteral("/target.dat"));

    for (const Trace *run : {&small, &large}) {
        QCOMPARE(run->output, QString::number(TargetSize).toUtf8() + "байт");
        QVERIFY2(run->count(QStringLiteral("getdents64")) == 0, run->lines.constData());
        QVERIFY2(run->count(QStringLiteral("openat")) == 0, run->lines.constData());
        QVERIFY2(run->statCount() == 1, run->lines.constData());
    }
    QCOMPARE(large.calls, small.calls);
}

void TestLookupCost::addDirectoryRows()
{
    QTest::addColumn<QString>("directory");
    QTest::newRow("10 entries") << m_small;
    QTest::newRow("200000 entries") << m_large;
}

void TestLookupCost::earlyMatchStopsAfterFirstBatch_data()
{
    addDirectoryRows();
}

// A pattern that matches only names like the first file listed: its first match is
// that file, in the first batch of the listing.
void TestLookupCost::earlyMatchStopsAfterFirstBatch()
{
    QFETCH(QString, directory);
    const QByteArray first =
        TestSupport::firstListed(directory, [](const QByteArray &name) { return !name.startsWith('.'); });
    QVERIFY(!first.isEmpty());
    const QString pattern = QString::fromUtf8(first.chopped(1)) + QLatin1Char('?');

    const Trace run = traceLookup(directory + QLatin1Char('/') + pattern);
    const Trace find = traceFind(directory, pattern);

    const qint64 size = first == "target.dat" ? TargetSize : 0;
    QCOMPARE(run.output, QString::number(size).toUtf8() + "байт");
    QVERIFY2(run.count(QStringLiteral("openat")) == 1, run.lines.constData());
    QVERIFY2(run.count(QStringLiteral("getdents64")) == 1, run.lines.constData());
    // Only the match is looked at; readdir's opening looks at the directory itself.
    QVERIFY2(run.entryStats == 1, run.lines.constData());
    QVERIFY2(run.statCount() <= find.statCount(), run.lines.constData());
    QVERIFY2(run.count(QStringLiteral("close")) == 1, run.lines.constData());
}

void TestLookupCost::noMatchReadsNoMoreThanFind_data()
{
    addDirectoryRows();
}

void TestLookupCost::noMatchReadsNoMoreThanFind()
{
    QFETCH(QString, directory);
    const QString pattern = QStringLiteral("nomatch*");

    const Trace run = traceLookup(directory + QLatin1Char('/') + pattern);
    const Trace find = traceFind(directory, pattern);

    QVERIFY(run.output.isEmpty());
    QVERIFY(find.output.isEmpty());
    const int reads = run.count(QStringLiteral("getdents64"));
    const int findReads = find.count(QStringLiteral("getdents64"));
    qInfo() << "getdents64 calls: lookup" << reads << "find" << findReads;
    QVERIFY2(reads >= 1 && reads <= findReads, run.lines.constData());
    // The listing was read to its end, and nothing in it looked at.
    QVERIFY(run.lines.contains("/* 0 entries */"));
    QVERIFY2(run.entryStats == 0, run.lines.constData());
    QVERIFY2(run.statCount() <= find.statCount(), run.lines.constData());
}

void TestLookupCost::interruptedCallIsMadeAgain_data()
{
    QTest::addColumn<Interruption>("interruption");

    QTest::newRow("first read of the listing") << Interruption{};
    QTest::newRow("every read of a long listing, once") << Interruption{.when = "1+2", .large = true};
    QTest::newRow("opening the directory") << Interruption{.call = "openat"};
    QTest::newRow("the directory's own status") << Interruption{.status = Interruption::OfDirectory};
    QTest::newRow("the match's status") << Interruption{.status = Interruption::OfEntry};
    QTest::newRow("an exact name's status") << Interruption{.status = Interruption::OfEntry, .exactName = true};
}

// The lookup finds what it finds uninterrupted: EINTR is neither the end of the
// listing nor a miss.
void TestLookupCost::interruptedCallIsMadeAgain()
{
    QFETCH(Interruption, interruption);
    const QString directory = interruption.large ? m_large : m_small;
    const QString target = directory + QStringLiteral("/target.dat");
    const QString traced = interruption.exactName ? target : directory;
    // Only the calls on the traced path are shown, the probe's markers not among them.
    const QString name = interruption.exactName ? target : directory + QStringLiteral("/target.da?");
    const QStringList onTraced = {QStringLiteral("-P"), traced};

    QString call = QLatin1String(interruption.call);
    QString when = QLatin1String(interruption.when);
    if (interruption.status != Interruption::NoStatus) {
        const Trace plain = trace(QStringLiteral(LOOKUPPROBE_PATH), {name}, false, onTraced);
        const TracedCall status = firstStatusCall(plain.lines, interruption.status);
        QVERIFY2(!status.call.isEmpty(), plain.lines.constData());
        call = status.call;
        when = QString::number(status.when);
    }
    const QString inject = QStringLiteral("inject=%1:error=EINTR:when=%2").arg(call, when);
    const Trace run =
        trace(QStringLiteral(LOOKUPPROBE_PATH), {name}, false, onTraced + QStringList{QStringLiteral("-e"), inject});

    QVERIFY2(run.lines.contains("EINTR (Interrupted system call) (INJECTED)"), run.lines.constData());
    QCOMPARE(run.output, QString::number(TargetSize).toUtf8() + "байт");
}

void TestLookupCost::letterCaseCost_data()
{
    QTest::addColumn<CaseCost>("cost");

    using W = CaseCost;
    const struct
    {
        W::Where where;
        const char *tag;
    } directories[] = {
        {W::Ext4, "ext4, 10 entries"},
        {W::Ext4Large, "ext4, 200000 entries"},
        {W::Exfat, "exfat-fuse, 10 entries"},
        {W::NtfsIgnoringCase, "lowntfs-3g ignore_case, 10 entries"},
    };
    for (const auto &directory : directories) {
        const bool ignoresCase = directory.where == W::Exfat || directory.where == W::NtfsIgnoringCase;
        const CaseCost rows[] = {
            {.name = "TARGET.DAT", .found = ignoresCase},
            {.name = "t*", .found = true, .entryStats = 1},
            {.name = "T*", .found = ignoresCase, .entryStats = 2},
            {.name = "nomatch*"},
        };
        for (CaseCost row : rows) {
            row.where = directory.where;
            QTest::addRow("%s: %s", directory.tag, row.name) << row;
        }
    }
}

// A pattern in the directory's own case costs what it did; one in another case costs
// one stat more, and on FUSE without stable inode numbers the rest of the listing.
void TestLookupCost::letterCaseCost()
{
    QFETCH(CaseCost, cost);

    QString directory = cost.where == CaseCost::Ext4 ? m_small : m_large;
    const bool ignoresCase = cost.where == CaseCost::Exfat || cost.where == CaseCost::NtfsIgnoringCase;
    if (ignoresCase) {
        // In CI, which runs as root, a volume that cannot be mounted fails its rows.
        if (geteuid() != 0)
            QSKIP("mounting a file system image needs root");
        const auto kind = cost.where == CaseCost::Exfat ? TestVolume::Kind::Exfat : TestVolume::Kind::NtfsIgnoringCase;
        auto &volume = m_volumes[kind];
        const bool fresh = !volume;
        if (fresh)
            volume = std::make_unique<TestVolume::Volume>(kind);
        const QString failure = volume->mount();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        directory = volume->path() + QStringLiteral("/small");
        if (fresh)
            QVERIFY(makeDirectory(directory, SmallEntries));
    }
    const QString name = QString::fromLatin1(cost.name);
    const bool exactName = !name.contains(QLatin1Char('*'));

    const Trace run = traceLookup(directory + QLatin1Char('/') + name);
    const QByteArray expected = cost.found ? QString::number(TargetSize).toUtf8() + "байт" : QByteArray();
    QCOMPARE(run.output, expected);
    const int reads = run.count(QStringLiteral("getdents64"));
    int calls = 0;
    for (const int count : run.calls)
        calls += count;

    if (exactName) {
        qInfo("lookup: %d calls, %d getdents64, %d stats", calls, reads, run.statCount());
        QVERIFY2(reads == 0 && run.statCount() == 1, run.lines.constData());
        return;
    }
    const Trace find = traceFind(directory, name);
    const Trace findIgnoringCase = traceFind(directory, name, QStringLiteral("-iname"));
    qInfo("lookup: %d calls, %d getdents64, %d stats of entries; find -name: %d getdents64, %d stats; "
          "find -iname: %d getdents64, %d stats",
          calls, reads, run.entryStats, find.count(QStringLiteral("getdents64")), find.statCount(),
          findIgnoringCase.count(QStringLiteral("getdents64")), findIgnoringCase.statCount());
    QVERIFY2(run.count(QStringLiteral("openat")) == 1, run.lines.constData());
    QVERIFY2(run.entryStats == cost.entryStats, run.lines.constData());
    // Beside the find that asks what the directory's rule asks.
    const Trace &alike = ignoresCase ? findIgnoringCase : find;
    QVERIFY2(reads >= 1 && reads <= alike.count(QStringLiteral("getdents64")), run.lines.constData());
    QVERIFY2(run.statCount() <= alike.statCount(), run.lines.constData());
}

void TestLookupCost::cleanupTestCase()
{
    m_volumes.clear();
}

QTEST_GUILESS_MAIN(TestLookupCost)
#include "tst_lookupcost.moc"
