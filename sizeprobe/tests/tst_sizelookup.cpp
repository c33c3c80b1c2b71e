// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "sizelookup.h"
#include "testsupport.h"
#include "testvolume.h"

namespace {

using TestSupport::CurrentDirectoryGuard;
using TestSupport::firstListed;
using TestVolume::Volume;

// Rows expecting no result: a real result is never empty.
const QString NoResult;

constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 SparseSize = 5 * GiB + 3;
constexpr int NameMax = 255;
constexpr int PathMaxPlus = 3000;
constexpr uid_t NobodyUid = 65534;
const QByteArray HiddenTarget = "../closed/file";
constexpr int ChildTimeoutMs = 30000;
const QString SharedTargetName = QStringLiteral("shared.bin");
constexpr qint64 SharedTargetSize = 1024;

QString repeated(const char *text, int times)
{
    return QString::fromUtf8(text).repeated(times);
}

// Names longer than d_name's 256 bytes, as NTFS holds them: 255 UTF-16 units at most.
const QString LongEndingInZ = QLatin1Char('a') + repeated("Я", 199) + QLatin1Char('Z');
const QString LongCyrillic = QLatin1Char('b') + repeated("Я", 200);
const QString LongestEuros = repeated("€", 255);
const QString LongEmoji = QLatin1Char('d') + repeated("😀", 127);

QString bytes(qint64 size)
{
    return QString::number(size) + QStringLiteral("байт");
}

// What an entry shows, told by Qt's file information: a directory 0, anything else
// its target's size, a dangling link its own length.
QString shownFor(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return bytes(0);
    if (info.exists())
        return bytes(info.size());
    struct stat own = {};
    if (lstat(QFile::encodeName(path).constData(), &own) == 0 && S_ISLNK(own.st_mode))
        return bytes(own.st_size);
    return NoResult;
}

bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Where a directory of the letter-case rows lies: a tmpfs, or one of the mounted images.
enum class CaseVolume { Tmpfs, Ntfs, NtfsIgnoringCase, Exfat, Fat };

// What a lookup run as another user printed, or why it did not run to its end.
struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QByteArray errors;
};

// Runs the probe, copied where every user reaches it, as an unprivileged user when the
// test runs as root.
ChildResult lookUpAsUser(const QString &probe, const QString &workingDirectory, const QString &name)
{
    ChildResult result;
    QProcess child;
    child.setWorkingDirectory(workingDirectory);
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            result.errors = "setpriv (util-linux) is needed to drop root for this test";
            return result;
        }
        child.start(setpriv,
                    {QStringLiteral("--reuid=%1").arg(NobodyUid), QStringLiteral("--regid=%1").arg(NobodyUid),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), probe, name});
    } else {
        child.start(probe, {name});
    }
    result.finished = child.waitForFinished(ChildTimeoutMs) && child.exitStatus() == QProcess::NormalExit;
    result.exitCode = child.exitCode();
    result.output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    result.errors = child.readAllStandardError();
    return result;
}

const QString CaseFile = QStringLiteral("file.txt");
const QString CaseFileUpper = QStringLiteral("FILE.TXT");
const QString CyrillicFile = QStringLiteral("файл.тхт");
const QString CyrillicFileUpper = QStringLiteral("ФАЙЛ.ТХТ");
constexpr qint64 CaseFileSize = 5;
constexpr qint64 CaseFileUpperSize = 8;
constexpr qint64 CyrillicFileSize = 7;
constexpr qint64 CyrillicFileUpperSize = 9;
// Directories of the letter-case rows: one file in each case alphabet, or each of them
// beside a twin in upper case, made in either order (tmpfs lists the newest first).
const QString SingleDirectory = QStringLiteral("single");
const QString TwinsDirectory = QStringLiteral("twins");
const QString UpperFirstDirectory = QStringLiteral("twins, upper case made first");

} // namespace

Q_DECLARE_METATYPE(CaseVolume)

class TestSizeLookup : public QObject
{
    Q_OBJECT

public:
    // Where a lookup runs from.
    enum class Cwd { Fixture, FixtureParent, Unchanged };
    Q_ENUM(Cwd)

private slots:
    void initTestCase();
    void lookup_data();
    void lookup();
    void firstListedEntry_data();
    void firstListedEntry();
    void unreadableDirectories_data();
    void unreadableDirectories();
    void linksInSharedDirectory_data();
    void linksInSharedDirectory();
    void longNames_data();
    void longNames();
    void letterCase_data();
    void letterCase();
    void cleanupTestCase();

private:
    QString fixturePath(const QString &name) const { return m_fixture.filePath(name); }

    QTemporaryDir m_fixture;
    std::optional<QTemporaryDir> m_tmpfs;

    // The volume mounted and filled, or why not; mounted on first use, once.
    QString volume(CaseVolume where, QString &path);
    QString fillCaseDirectories(CaseVolume where, const QString &root);

    std::map<TestVolume::Kind, std::unique_ptr<Volume>> m_volumes;
    std::map<CaseVolume, QString> m_filled;
    // A tmpfs directory that every user reaches, with the probe that other users run.
    QTemporaryDir m_shared{QStringLiteral("/dev/shm/tst_sizelookup-shared-XXXXXX")};
    QString m_sharedProbe;
};

void TestSizeLookup::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    const auto file = [this](const QString &name, qint64 size) {
        QVERIFY2(writeFile(fixturePath(name), size), qPrintable(name));
    };
    const auto directory = [this](const QString &name) { QVERIFY(QDir(m_fixture.path()).mkpath(name)); };
    const auto link = [this](const QString &target, const QString &name) {
        QVERIFY(symlink(QFile::encodeName(target).constData(), QFile::encodeName(fixturePath(name)).constData()) == 0);
    };

    file(QStringLiteral("data.bin"), 1024);
    file(QStringLiteral("empty"), 0);
    file(QStringLiteral(".hidden"), 7);
    file(QStringLiteral("Файл ёлки.txt"), 13);
    file(QStringLiteral("with space.txt"), 5);
    file(QStringLiteral("[ab].txt"), 3);
    file(QStringLiteral("ctl\aname"), 4);
    file(QString(NameMax, QLatin1Char('n')), 8);
    directory(QStringLiteral("sub"));
    file(QStringLiteral("sub/inner.txt"), 11);
    directory(QStringLiteral("d*r"));
    file(QStringLiteral("d*r/f.txt"), 2);
    directory(QStringLiteral("dxr"));
    file(QStringLiteral("dxr/f.txt"), 9);

    QFile sparse(fixturePath(QStringLiteral("big.sparse")));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    QVERIFY(sparse.resize(SparseSize));
    sparse.close();

    QVERIFY(mkfifo(QFile::encodeName(fixturePath(QStringLiteral("pipe"))).constData(), 0644) == 0);

    link(QStringLiteral("data.bin"), QStringLiteral("link-to-file"));
    link(QStringLiteral("sub"), QStringLiteral("link-to-dir"));
    link(QStringLiteral("no-such-target"), QStringLiteral("dangling"));
    link(QStringLiteral("loop"), QStringLiteral("loop"));

    // tmpfs lists a directory's own entry first, unlike ext4's hashed order.
    m_tmpfs.emplace(QStringLiteral("/dev/shm/tst_sizelookup-XXXXXX"));
    QVERIFY2(m_tmpfs->isValid(), "a directory on the tmpfs /dev/shm is needed");
    for (int size = 1; size <= 3; ++size)
        QVERIFY(writeFile(m_tmpfs->filePath(QStringLiteral("f%1").arg(size)), size));
    QVERIFY(QDir(m_tmpfs->path()).mkdir(QStringLiteral("sub")));

    QVERIFY2(m_shared.isValid(), "a directory on the tmpfs /dev/shm is needed");
    QVERIFY(QFile::setPermissions(m_shared.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The build tree may lie where the other user cannot reach.
    m_sharedProbe = m_shared.filePath(QStringLiteral("lookupprobe"));
    QVERIFY(QFile::copy(QStringLiteral(LOOKUPPROBE_PATH), m_sharedProbe));
}

void TestSizeLookup::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Cwd>("cwd");
    QTest::addColumn<QString>("expected");

    const auto inside = [](const char *tag, const QString &name, const QString &expected) {
        QTest::newRow(tag) << name << Cwd::Fixture << expected;
    };
    const auto anywhere = [](const char *tag, const QString &name, const QString &expected) {
        QTest::newRow(tag) << name << Cwd::Unchanged << expected;
    };
    const QString root = m_fixture.path();
    const QString fixtureName = QFileInfo(root).fileName();

    inside("exact name", QStringLiteral("data.bin"), bytes(1024));
    anywhere("absolute name", root + QStringLiteral("/data.bin"), bytes(1024));
    QTest::newRow("relative with a directory")
        << fixtureName + QStringLiteral("/data.bin") << Cwd::FixtureParent << bytes(1024);
    inside("dot component", QStringLiteral("./data.bin"), bytes(1024));
    inside("dot dot component", QStringLiteral("sub/../data.bin"), bytes(1024));
    inside("name in a subdirectory", QStringLiteral("sub/inner.txt"), bytes(11));
    inside("empty file", QStringLiteral("empty"), bytes(0));
    inside("hidden file", QStringLiteral(".hidden"), bytes(7));
    inside("directory", QStringLiteral("sub"), bytes(0));
    inside("directory with slash", QStringLiteral("sub/"), bytes(0));
    inside("current directory", QStringLiteral("."), bytes(0));
    inside("parent directory", QStringLiteral(".."), bytes(0));
    anywhere("root directory", QStringLiteral("/"), bytes(0));
    anywhere("fixture directory", root, bytes(0));
    inside("sparse file over 4 GiB", QStringLiteral("big.sparse"), bytes(SparseSize));
    inside("Cyrillic name with space", QStringLiteral("Файл ёлки.txt"), bytes(13));
    inside("name with space", QStringLiteral("with space.txt"), bytes(5));
    inside("brackets in the name", QStringLiteral("[ab].txt"), bytes(3));
    inside("link to file", QStringLiteral("link-to-file"), bytes(1024));
    inside("link to directory", QStringLiteral("link-to-dir"), bytes(0));
    inside("dangling link", QStringLiteral("dangling"), bytes(14));
    inside("link loop", QStringLiteral("loop"), bytes(4));
    inside("link loop as directory", QStringLiteral("loop/x"), NoResult);
    inside("link loop listed", QStringLiteral("loop/*"), NoResult);
    inside("FIFO", QStringLiteral("pipe"), bytes(0));
    inside("FIFO by pattern", QStringLiteral("pip?"), bytes(0));
    inside("control character in the name", QStringLiteral("ctl\aname"), bytes(4));
    inside("longest name", QString(NameMax, QLatin1Char('n')), bytes(8));

    inside("star and extension", QStringLiteral("*.bin"), bytes(1024));
    anywhere("absolute pattern", root + QStringLiteral("/*.bin"), bytes(1024));
    inside("question for a letter", QStringLiteral("su?"), bytes(0));
    inside("question over Cyrillic", QStringLiteral("Фай? ёлки.txt"), bytes(13));
    inside("Cyrillic prefix", QStringLiteral("Файл*"), bytes(13));
    inside("question over space", QStringLiteral("with?space.txt"), bytes(5));
    inside("brackets are no set", QStringLiteral("[ab]*"), bytes(3));
    inside("question over brackets", QStringLiteral("?ab?.txt"), bytes(3));
    inside("hidden by pattern", QStringLiteral(".hid*"), bytes(7));
    inside("empty file by pattern", QStringLiteral("emp*"), bytes(0));
    inside("pattern in a subdirectory", QStringLiteral("sub/*.txt"), bytes(11));
    inside("link to file by pattern", QStringLiteral("link-to-f*"), bytes(1024));
    inside("link to directory by pattern", QStringLiteral("link-to-d*"), bytes(0));
    inside("dangling link by pattern", QStringLiteral("dangl*"), bytes(14));
    inside("link loop by pattern", QStringLiteral("loo?"), bytes(4));
    inside("control character by pattern", QStringLiteral("ctl?name"), bytes(4));
    inside("longest name by pattern", QString(NameMax - 1, QLatin1Char('n')) + QLatin1Char('?'), bytes(8));
    inside("star in a directory is literal", QStringLiteral("d*r/f.txt"), bytes(2));
    inside("question in a directory is literal", QStringLiteral("d?r/f.txt"), NoResult);
    inside("pattern under a starred directory", QStringLiteral("d*r/*.txt"), bytes(2));

    anywhere("empty name", QString(), NoResult);
    inside("no such file", QStringLiteral("nothing-here"), NoResult);
    inside("pattern matching nothing", QStringLiteral("nothing*"), NoResult);
    inside("missing directory", QStringLiteral("no-dir/data.bin"), NoResult);
    inside("missing directory listed", QStringLiteral("no-dir/*"), NoResult);
    inside("file as directory", QStringLiteral("data.bin/x"), NoResult);
    inside("file as directory listed", QStringLiteral("data.bin/*"), NoResult);
    inside("file with slash", QStringLiteral("data.bin/"), NoResult);
    inside("letter case counts", QStringLiteral("DATA.BIN"), NoResult);
    inside("letter case counts in patterns", QStringLiteral("*.BIN"), NoResult);
    inside("leading blank kept", QStringLiteral(" data.bin"), NoResult);
    inside("trailing blank kept", QStringLiteral("data.bin "), NoResult);
    inside("quotes kept", QStringLiteral("\"data.bin\""), NoResult);
    inside("no tilde expansion", QStringLiteral("~"), NoResult);
    inside("no variable expansion", QStringLiteral("$PWD/data.bin"), NoResult);
    inside("backslash is no separator", QStringLiteral("sub\\inner.txt"), NoResult);
    inside("embedded NUL", QStringLiteral("data.bin") + QChar(0) + QStringLiteral("x"), NoResult);
    inside("trailing NUL", QStringLiteral("data.bin") + QChar(0), NoResult);
    inside("NUL in a pattern", QStringLiteral("*") + QChar(0), NoResult);
    inside("lone surrogate", QStringLiteral("data.bin") + QChar(0xD800), NoResult);
    inside("line break", QStringLiteral("\n"), NoResult);
    inside("escape sequence", QStringLiteral("\x1b[31m*"), NoResult);
    inside("name too long", QString(NameMax + 1, QLatin1Char('n')), NoResult);
    inside("pattern longer than any name", QString(NameMax + 1, QLatin1Char('n')) + QLatin1Char('*'), NoResult);
    inside("path beyond PATH_MAX", QStringLiteral("sub/").repeated(PathMaxPlus) + QStringLiteral("x"), NoResult);
    inside("pattern beyond PATH_MAX", QStringLiteral("sub/").repeated(PathMaxPlus) + QStringLiteral("*"), NoResult);
    inside("megabyte of text", QString(1 << 20, QLatin1Char('a')), NoResult);

    anywhere("null device", QStringLiteral("/dev/null"), bytes(0));
    anywhere("device by pattern", QStringLiteral("/dev/nul?"), bytes(0));
    anywhere("proc status", QStringLiteral("/proc/self/status"), bytes(0));
    anywhere("proc memory", QStringLiteral("/proc/self/mem"), bytes(0));
    anywhere("proc link to executable", QStringLiteral("/proc/self/exe"),
             bytes(QFileInfo(QCoreApplication::applicationFilePath()).size()));
    anywhere("proc link to directory", QStringLiteral("/proc/self/cwd"), bytes(0));
    anywhere("proc descriptor missing", QStringLiteral("/proc/self/fd/999999"), NoResult);
}

void TestSizeLookup::lookup()
{
    QFETCH(QString, name);
    QFETCH(Cwd, cwd);
    QFETCH(QString, expected);

    const QString directory = cwd == Cwd::Fixture ? m_fixture.path()
        : cwd == Cwd::FixtureParent               ? QFileInfo(m_fixture.path()).path()
                                                  : QDir::currentPath();
    const CurrentDirectoryGuard guard(directory);
    QVERIFY(guard.changed());

    const std::optional<QString> result = lookupSize(name);
    QCOMPARE(result.value_or(NoResult), expected);
}

void TestSizeLookup::firstListedEntry_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("expectedEntry");

    const auto anyName = [](const QByteArray &) { return true; };
    const auto text = [](const QByteArray &name) { return name.endsWith(".txt"); };
    const QString root = m_fixture.path();
    const QString tmpfs = m_tmpfs->path();
    const QString descriptors = QStringLiteral("/proc/self/fd");

    QTest::newRow("bare star") << root << QStringLiteral("*") << firstListed(root, anyName);
    QTest::newRow("many stars") << root << QStringLiteral("*").repeated(10000) << firstListed(root, anyName);
    QTest::newRow("star and extension") << root << QStringLiteral("*.txt") << firstListed(root, text);
    QTest::newRow("bare star on tmpfs") << tmpfs << QStringLiteral("*") << firstListed(tmpfs, anyName);
    QTest::newRow("several files on tmpfs")
        << tmpfs << QStringLiteral("f?")
        << firstListed(tmpfs, [](const QByteArray &name) { return name.startsWith('f'); });
    QTest::newRow("bare star on procfs") << descriptors << QStringLiteral("*") << firstListed(descriptors, anyName);
}

// The first match is the first one the file system lists, whatever that order is.
void TestSizeLookup::firstListedEntry()
{
    QFETCH(QString, directory);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, expectedEntry);
    QVERIFY(!expectedEntry.isEmpty());
    qInfo() << directory << "lists first" << expectedEntry;

    const QString expected = shownFor(directory + QLatin1Char('/') + QFile::decodeName(expectedEntry));
    QCOMPARE(lookupSize(directory + QLatin1Char('/') + pattern).value_or(NoResult), expected);
}

// Permission bits do not bind root, so these lookups run in a child process as an
// unprivileged user.
void TestSizeLookup::unreadableDirectories_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("readable directory") << QStringLiteral("open/file") << bytes(6);
    QTest::newRow("readable directory listed") << QStringLiteral("open/f*") << bytes(6);
    QTest::newRow("closed directory itself") << QStringLiteral("closed") << bytes(0);
    QTest::newRow("in a closed directory") << QStringLiteral("closed/file") << NoResult;
    QTest::newRow("closed directory listed") << QStringLiteral("closed/*") << NoResult;
    // Listing is allowed, but no entry can be looked at.
    QTest::newRow("in a list-only directory") << QStringLiteral("listonly/file") << NoResult;
    QTest::newRow("list-only directory listed") << QStringLiteral("listonly/f*") << NoResult;
    // An exact name needs no listing.
    QTest::newRow("in a search-only directory") << QStringLiteral("searchonly/file") << bytes(6);
    QTest::newRow("search-only directory listed") << QStringLiteral("searchonly/f*") << NoResult;
    // A link whose target the user may not reach shows its own length, as a dangling one.
    QTest::newRow("link into a closed directory") << QStringLiteral("open/secret") << bytes(HiddenTarget.size());
    QTest::newRow("link into a closed directory listed") << QStringLiteral("open/secr*") << bytes(HiddenTarget.size());
}

void TestSizeLookup::unreadableDirectories()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir area;
    QVERIFY(area.isValid());
    QVERIFY(QFile::setPermissions(area.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    // The build tree may lie where the other user cannot reach.
    const QString probe = area.filePath(QStringLiteral("lookupprobe"));
    QVERIFY(QFile::copy(QStringLiteral(LOOKUPPROBE_PATH), probe));

    const struct
    {
        const char *name;
        mode_t mode;
    } directories[] = {
        {"open", 0755},
        {"closed", 0000},
        {"listonly", 0444},
        {"searchonly", 0111},
    };
    for (const auto &directory : directories) {
        const QString path = area.filePath(QString::fromLatin1(directory.name));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(writeFile(path + QStringLiteral("/file"), 6));
        QVERIFY(chmod(QFile::encodeName(path).constData(), directory.mode) == 0);
    }
    QVERIFY(
        symlink(HiddenTarget.constData(), QFile::encodeName(area.filePath(QStringLiteral("open/secret"))).constData())
        == 0);

    const ChildResult child = lookUpAsUser(probe, area.path(), name);
    QVERIFY2(child.finished && child.exitCode == (expected.isEmpty() ? 1 : 0), child.errors.constData());
    QCOMPARE(child.output, expected);

    // Let the temporary directory go away again.
    for (const auto &directory : directories)
        chmod(QFile::encodeName(area.filePath(QString::fromLatin1(directory.name))).constData(), 0755);
}

void TestSizeLookup::linksInSharedDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<TestSupport::Protections>("protections");
    QTest::addColumn<QString>("expected");

    const QString target = bytes(SharedTargetSize);
    const QString itself = bytes(SharedTargetName.size());
    const struct
    {
        const char *name;
        QString entry;
        bool unprivileged;
        QString expected;
    } rows[] = {
        // A link of a third user's in a sticky directory is not followed, not even by root.
        {"another user's link", QStringLiteral("others-link"), false, itself},
        {"another user's link by pattern", QStringLiteral("others-l*"), false, itself},
        {"another user's link, unprivileged", QStringLiteral("others-link"), true, itself},
        {"another user's link by pattern, unprivileged", QStringLiteral("others-l*"), true, itself},
        {"the directory owner's link, unprivileged", QStringLiteral("owners-link"), true, target},
        {"own link, unprivileged", QStringLiteral("nobodys-link"), true, target},
        // Through a link that is not the last part of the name, the kernel follows any link.
        {"through another user's link to a directory", QStringLiteral("others-dir/shared.bin"), true, target},
    };
    for (const auto &row : rows) {
        for (const auto &[setting, suffix] : {std::pair{TestSupport::Protections::On, ", protections on"},
                                              std::pair{TestSupport::Protections::Off, ", protections off"}})
            QTest::newRow((QByteArray(row.name) + suffix).constData())
                << row.entry << row.unprivileged << setting << row.expected;
    }
}

// Links in a sticky directory that all may write to count as the kernel's protected_symlinks
// rule has it, with the same result whether or not that rule is on.
void TestSizeLookup::linksInSharedDirectory()
{
    QFETCH(QString, name);
    QFETCH(bool, unprivileged);
    QFETCH(TestSupport::Protections, protections);
    QFETCH(QString, expected);

    if (geteuid() != 0)
        QSKIP("links of other users and the kernel's protections need root");
    const TestSupport::KernelProtections setting(protections);
    QVERIFY2(setting.failure().isEmpty(), qPrintable(setting.failure()));

    QTemporaryDir area;
    QVERIFY(area.isValid());
    QVERIFY(writeFile(area.filePath(SharedTargetName), SharedTargetSize));
    QVERIFY(QFile::setPermissions(area.filePath(SharedTargetName),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString probe = area.filePath(QStringLiteral("lookupprobe"));
    QVERIFY(QFile::copy(QStringLiteral(LOOKUPPROBE_PATH), probe));
    const struct
    {
        const char *name;
        const char *target;
        uid_t owner;
    } links[] = {
        {"others-link", "shared.bin", 1},
        {"owners-link", "shared.bin", 0},
        {"nobodys-link", "shared.bin", NobodyUid},
        {"others-dir", ".", 1},
    };
    for (const auto &link : links) {
        const QByteArray path = QFile::encodeName(area.filePath(QString::fromLatin1(link.name)));
        QVERIFY(symlink(link.target, path.constData()) == 0);
        QVERIFY(lchown(path.constData(), link.owner, link.owner) == 0);
    }
    QVERIFY(chmod(QFile::encodeName(area.path()).constData(), 01777) == 0);

    if (unprivileged) {
        const ChildResult child = lookUpAsUser(probe, area.path(), name);
        QVERIFY2(child.finished && child.exitCode == 0, child.errors.constData());
        QCOMPARE(child.output, expected);
    } else {
        QCOMPARE(lookupSize(area.filePath(name)).value_or(NoResult), expected);
    }
    QVERIFY(chmod(QFile::encodeName(area.path()).constData(), 0700) == 0);
}

// The volume `where` with the letter-case directories on it, mounted and filled on first
// use; empty, or what went wrong.
QString TestSizeLookup::volume(CaseVolume where, QString &path)
{
    if (where == CaseVolume::Tmpfs) {
        path = m_shared.path();
    } else {
        const auto kind = where == CaseVolume::Ntfs ? TestVolume::Kind::Ntfs
            : where == CaseVolume::NtfsIgnoringCase ? TestVolume::Kind::NtfsIgnoringCase
            : where == CaseVolume::Exfat            ? TestVolume::Kind::Exfat
                                                    : TestVolume::Kind::Fat;
        auto &mounted = m_volumes[kind];
        if (!mounted)
            mounted = std::make_unique<Volume>(kind);
        if (const QString failure = mounted->mount(); !failure.isEmpty())
            return failure;
        path = mounted->path();
    }
    if (!m_filled.count(where))
        m_filled[where] = fillCaseDirectories(where, path);
    return m_filled[where];
}

QString TestSizeLookup::fillCaseDirectories(CaseVolume where, const QString &root)
{
    const bool twins = where == CaseVolume::Tmpfs || where == CaseVolume::Ntfs;
    // fusefat makes names in ASCII only.
    const bool cyrillic = where != CaseVolume::Fat;
    struct File
    {
        const QString &directory;
        const QString &name;
        qint64 size;
        bool made;
    };
    const File files[] = {
        {SingleDirectory, CaseFile, CaseFileSize, true},
        {SingleDirectory, CyrillicFile, CyrillicFileSize, cyrillic},
        {TwinsDirectory, CaseFile, CaseFileSize, twins},
        {TwinsDirectory, CaseFileUpper, CaseFileUpperSize, twins},
        {TwinsDirectory, CyrillicFile, CyrillicFileSize, twins},
        {TwinsDirectory, CyrillicFileUpper, CyrillicFileUpperSize, twins},
        {UpperFirstDirectory, CaseFileUpper, CaseFileUpperSize, twins},
        {UpperFirstDirectory, CaseFile, CaseFileSize, twins},
        {UpperFirstDirectory, CyrillicFileUpper, CyrillicFileUpperSize, twins},
        {UpperFirstDirectory, CyrillicFile, CyrillicFileSize, twins},
    };
    for (const File &file : files) {
        if (!file.made)
            continue;
        const QString directory = root + QLatin1Char('/') + file.directory;
        const QString path = directory + QLatin1Char('/') + file.name;
        if (!QDir().mkpath(directory) || !writeFile(path, file.size))
            return QStringLiteral("cannot write ") + path;
    }
    return {};
}

void TestSizeLookup::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("star then the last letter") << QStringLiteral("*Z") << bytes(1);
    QTest::newRow("question for the last letter") << LongEndingInZ.chopped(1) + QLatin1Char('?') << bytes(1);
    // Those bytes end inside its 128th letter.
    QTest::newRow("a long name's first 256 bytes are no match")
        << QLatin1Char('b') + repeated("Я", 127) + QLatin1Char('?') << NoResult;
    QTest::newRow("long exact name") << LongCyrillic << bytes(2);
    QTest::newRow("longest name by pattern") << repeated("€", 254) + QLatin1Char('?') << bytes(3);
    QTest::newRow("question for each emoji") << QLatin1Char('d') + QString(127, QLatin1Char('?')) << bytes(4);
}

// A listed name is matched in full, however far it runs past d_name's declared size.
void TestSizeLookup::longNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    if (geteuid() != 0)
        QSKIP("mounting an NTFS image through ntfs-3g needs root");
    auto &ntfs = m_volumes[TestVolume::Kind::Ntfs];
    if (!ntfs)
        ntfs = std::make_unique<Volume>(TestVolume::Kind::Ntfs);
    const QString failure = ntfs->mount();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const struct
    {
        const QString &name;
        qint64 size;
    } files[] = {
        {LongEndingInZ, 1},
        {LongCyrillic, 2},
        {LongestEuros, 3},
        {LongEmoji, 4},
    };
    for (const auto &file : files) {
        const QString path = ntfs->path() + QLatin1Char('/') + file.name;
        QVERIFY2(QFileInfo::exists(path) || writeFile(path, file.size), qPrintable(file.name));
    }

    QCOMPARE(lookupSize(ntfs->path() + QLatin1Char('/') + name).value_or(NoResult), expected);
}

void TestSizeLookup::letterCase_data()
{
    QTest::addColumn<CaseVolume>("where");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const struct
    {
        const char *tag;
        CaseVolume where;
        bool ignoresCase;
        bool cyrillic = true;
    } volumes[] = {
        {"tmpfs", CaseVolume::Tmpfs, false},
        {"ntfs-3g", CaseVolume::Ntfs, false},
        {"lowntfs-3g ignore_case", CaseVolume::NtfsIgnoringCase, true},
        {"exfat-fuse", CaseVolume::Exfat, true},
        {"fusefat", CaseVolume::Fat, true, false},
    };
    // Each against the directory that holds file.txt and файл.тхт alone.
    const struct
    {
        QString name;
        bool otherCase;
        bool cyrillic = false;
    } names[] = {
        {CaseFileUpper, true},
        {QStringLiteral("*.TXT"), true},
        {QStringLiteral("F*"), true},
        {QStringLiteral("FILE.TX?"), true},
        {QStringLiteral("f*"), false},
        {QStringLiteral("*.txt"), false},
        {CyrillicFileUpper, true, true},
        {QStringLiteral("*.ТХТ"), true, true},
        {QStringLiteral("Ф*"), true, true},
        {QStringLiteral("ф*"), false, true},
    };
    for (const auto &volume : volumes) {
        for (const auto &name : names) {
            if (name.cyrillic && !volume.cyrillic)
                continue;
            const QString size = bytes(name.cyrillic ? CyrillicFileSize : CaseFileSize);
            const bool found = volume.ignoresCase || !name.otherCase;
            QTest::addRow("%s: %s", volume.tag, qPrintable(name.name))
                << volume.where << SingleDirectory << name.name << (found ? size : NoResult);
        }
    }

    // Twins that differ only by case, each found by its own case alone, in whichever
    // order the directory lists them.
    const struct
    {
        QString name;
        qint64 size = 0;
    } twinNames[] = {
        {CaseFileUpper, CaseFileUpperSize},
        {CaseFile, CaseFileSize},
        {QStringLiteral("*.TXT"), CaseFileUpperSize},
        {QStringLiteral("*.txt"), CaseFileSize},
        {QStringLiteral("F*"), CaseFileUpperSize},
        {QStringLiteral("f*"), CaseFileSize},
        {QStringLiteral("FILE.TXT*"), CaseFileUpperSize},
        {QStringLiteral("file.txt*"), CaseFileSize},
        {QStringLiteral("FILE.tx?")},
        {QStringLiteral("*.ТХТ"), CyrillicFileUpperSize},
        {QStringLiteral("ф*"), CyrillicFileSize},
        {QStringLiteral("Ф?йл.тхт")},
    };
    for (const auto &volume : volumes) {
        if (volume.ignoresCase)
            continue;
        for (const QString &directory : {TwinsDirectory, UpperFirstDirectory}) {
            for (const auto &name : twinNames) {
                QTest::addRow("%s, %s: %s", volume.tag, qPrintable(directory), qPrintable(name.name))
                    << volume.where << directory << name.name << (name.size ? bytes(name.size) : NoResult);
            }
        }
    }
}

// Letter case counts as the directory's own lookup counts it, for patterns as for exact
// names; and the same for a user without root's privileges.
void TestSizeLookup::letterCase()
{
    QFETCH(CaseVolume, where);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Mounting needs root; in CI, which runs as root, a volume that cannot be mounted
    // fails its rows.
    if (where != CaseVolume::Tmpfs && geteuid() != 0)
        QSKIP("mounting a file system image needs root");
    QString root;
    const QString failure = volume(where, root);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString path = root + QLatin1Char('/') + directory + QLatin1Char('/') + name;

    QCOMPARE(lookupSize(path).value_or(NoResult), expected);
    if (geteuid() != 0)
        return;
    const ChildResult child = lookUpAsUser(m_sharedProbe, m_shared.path(), path);
    QVERIFY2(child.finished && child.exitCode == (expected.isEmpty() ? 1 : 0), child.errors.constData());
    QCOMPARE(child.output, expected);
}

void TestSizeLookup::cleanupTestCase()
{
    m_volumes.clear();
}

QTEST_GUILESS_MAIN(TestSizeLookup)
#include "tst_sizelookup.moc"
