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

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "sizelookup.h"
#include "testsupport.h"

namespace {

using TestSupport::CurrentDirectoryGuard;
using TestSupport::firstListed;

// Rows expecting no result: a real result is never empty.
const QString NoResult;

constexpr qint64 GiB = qint64(1) << 30;
constexpr qint64 SparseSize = 5 * GiB + 3;
constexpr int NameMax = 255;
constexpr int PathMaxPlus = 3000;
constexpr uid_t NobodyUid = 65534;
const QByteArray HiddenTarget = "../closed/file";
constexpr qint64 NtfsImageSize = 16 << 20;
constexpr long FuseMagic = 0x65735546;
constexpr int ToolTimeoutMs = 60000;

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
    struct stat own {};
    if (lstat(QFile::encodeName(path).constData(), &own) == 0 && S_ISLNK(own.st_mode))
        return bytes(own.st_size);
    return NoResult;
}

bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

} // namespace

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
    void longNames_data();
    void longNames();
    void cleanupTestCase();

private:
    QString fixturePath(const QString &name) const { return m_fixture.filePath(name); }

    QTemporaryDir m_fixture;
    std::optional<QTemporaryDir> m_tmpfs;

    void mountNtfs();
    QTemporaryDir m_ntfsArea;
    QString m_ntfs;
    QString m_ntfsUnavailable;
};

void TestSizeLookup::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    const auto file = [this](const QString &name, qint64 size) {
        QVERIFY2(writeFile(fixturePath(name), size), qPrintable(name));
    };
    const auto directory = [this](const QString &name) {
        QVERIFY(QDir(m_fixture.path()).mkpath(name));
    };
    const auto link = [this](const QString &target, const QString &name) {
        QVERIFY(symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(fixturePath(name)).constData()) == 0);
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
    QTest::newRow("relative with a directory") << fixtureName + QStringLiteral("/data.bin")
                                               << Cwd::FixtureParent << bytes(1024);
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
    QTest::newRow("several files on tmpfs") << tmpfs << QStringLiteral("f?") << firstListed(tmpfs, [](const QByteArray &name) {
        return name.startsWith('f');
    });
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
    QVERIFY(QFile::setPermissions(area.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                   | QFile::ExeGroup));
    // The build tree may lie where the other user cannot reach.
    const QString probe = area.filePath(QStringLiteral("lookupprobe"));
    QVERIFY(QFile::copy(QStringLiteral(LOOKUPPROBE_PATH), probe));

    const struct { const char *name; mode_t mode; } directories[] = {
        {"open", 0755}, {"closed", 0000}, {"listonly", 0444}, {"searchonly", 0111},
    };
    for (const auto &directory : directories) {
        const QString path = area.filePath(QString::fromLatin1(directory.name));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(writeFile(path + QStringLiteral("/file"), 6));
        QVERIFY(chmod(QFile::encodeName(path).constData(), directory.mode) == 0);
    }
    QVERIFY(symlink(HiddenTarget.constData(), QFile::encodeName(area.filePath(QStringLiteral("open/secret"))).constData()) == 0);

    QProcess child;
    child.setWorkingDirectory(area.path());
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is needed to drop root for this test");
        child.start(setpriv, {QStringLiteral("--reuid=%1").arg(NobodyUid), QStringLiteral("--regid=%1").arg(NobodyUid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--"), probe, name});
    } else {
        child.start(probe, {name});
    }
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == (expected.isEmpty() ? 1 : 0),
             errors.constData());
    QCOMPARE(output, expected);

    // Let the temporary directory go away again.
    for (const auto &directory : directories)
        chmod(QFile::encodeName(area.filePath(QString::fromLatin1(directory.name))).constData(), 0755);
}

// The test's own NTFS image, mounted through ntfs-3g, a FUSE file system as users have
// it on shared disks; FUSE passes names of up to 1024 bytes.
void TestSizeLookup::mountNtfs()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_ntfsUnavailable = QStringLiteral("/dev/fuse is missing, so no FUSE file system can be mounted here");
        return;
    }
    if (geteuid() != 0) {
        m_ntfsUnavailable = QStringLiteral("mounting an NTFS image through ntfs-3g needs root");
        return;
    }
    const auto run = [](const QString &tool, const QStringList &arguments) {
        const QString program = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                                       QStringLiteral("/sbin"), QStringLiteral("/bin")});
        if (program.isEmpty())
            return tool + QStringLiteral(" is missing (package ntfs-3g)");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(ToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return QString();
    };

    QVERIFY(m_ntfsArea.isValid());
    const QString image = m_ntfsArea.filePath(QStringLiteral("ntfs.img"));
    const QString mountPoint = m_ntfsArea.filePath(QStringLiteral("mnt"));
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::WriteOnly) && imageFile.resize(NtfsImageSize));
    imageFile.close();
    QVERIFY(QDir().mkdir(mountPoint));

    QString failure = run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), image});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // ntfs-3g returns once the file system is mounted, leaving its daemon behind.
    failure = run(QStringLiteral("ntfs-3g"), {image, mountPoint});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_ntfs = mountPoint;
    struct statfs mounted {};
    QVERIFY(statfs(QFile::encodeName(mountPoint).constData(), &mounted) == 0 && mounted.f_type == FuseMagic);

    const struct { const QString &name; qint64 size; } files[] = {
        {LongEndingInZ, 1}, {LongCyrillic, 2}, {LongestEuros, 3}, {LongEmoji, 4},
    };
    for (const auto &file : files)
        QVERIFY2(writeFile(m_ntfs + QLatin1Char('/') + file.name, file.size), qPrintable(file.name));
}

void TestSizeLookup::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("star then the last letter") << QStringLiteral("*Z") << bytes(1);
    QTest::newRow("question for the last letter") << LongEndingInZ.chopped(1) + QLatin1Char('?') << bytes(1);
    // Those bytes end inside its 128th letter.
    QTest::newRow("a long name's first 256 bytes are no match") << QLatin1Char('b') + repeated("Я", 127) + QLatin1Char('?')
                                                         << NoResult;
    QTest::newRow("long exact name") << LongCyrillic << bytes(2);
    QTest::newRow("longest name by pattern") << repeated("€", 254) + QLatin1Char('?') << bytes(3);
    QTest::newRow("question for each emoji") << QLatin1Char('d') + QString(127, QLatin1Char('?')) << bytes(4);
}

// A listed name is matched in full, however far it runs past d_name's declared size.
void TestSizeLookup::longNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    if (m_ntfs.isEmpty() && m_ntfsUnavailable.isEmpty())
        mountNtfs();
    if (!m_ntfsUnavailable.isEmpty())
        QSKIP(qPrintable(m_ntfsUnavailable));
    QVERIFY(!m_ntfs.isEmpty());

    QCOMPARE(lookupSize(m_ntfs + QLatin1Char('/') + name).value_or(NoResult), expected);
}

void TestSizeLookup::cleanupTestCase()
{
    if (m_ntfs.isEmpty())
        return;
    // A mount that is still busy goes as soon as nothing uses it.
    if (umount2(QFile::encodeName(m_ntfs).constData(), 0) != 0) {
        qWarning() << "unmounting" << m_ntfs << "failed:" << qt_error_string(errno) << "- detaching it";
        umount2(QFile::encodeName(m_ntfs).constData(), MNT_DETACH);
    }
}

QTEST_GUILESS_MAIN(TestSizeLookup)
#include "tst_sizelookup.moc"
