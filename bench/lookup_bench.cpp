// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// The lookup over directories of 10 and 200000 entries: an exact name, a pattern whose
// first match comes early in the listing, a pattern that matches nothing, and one that
// matches nothing after a run of stars (its cost should not grow with the run).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sizelookup.h"

namespace {

constexpr int SmallEntries = 10;
constexpr int LargeEntries = 200000;
constexpr int LongestStarRun = 32766;

// A temporary directory of `entries` empty files, made once per size and removed at exit.
class Fixture
{
public:
    static const Fixture &withEntries(int entries)
    {
        static std::map<int, std::unique_ptr<Fixture>> made;
        auto &fixture = made[entries];
        if (!fixture)
            fixture.reset(new Fixture(entries));
        return *fixture;
    }

    bool valid() const { return m_valid; }
    QString path(const QString &name) const { return m_directory.filePath(name); }
    // A pattern that matches only names like the first file listed.
    QString earlyPattern() const { return path(m_firstListed.chopped(1) + QLatin1Char('?')); }

private:
    explicit Fixture(int entries)
    {
        if (!m_directory.isValid())
            return;
        const int directory =
            open(QFile::encodeName(m_directory.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0)
            return;
        bool made = true;
        for (int i = 0; i < entries && made; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "e%06d", i);
            made = mknodat(directory, name, S_IFREG | 0644, 0) == 0;
        }
        close(directory);

        DIR *stream = opendir(QFile::encodeName(m_directory.path()).constData());
        if (!stream)
            return;
        while (const dirent *entry = readdir(stream)) {
            if (entry->d_name[0] != '.') {
                m_firstListed = QFile::decodeName(entry->d_name);
                break;
            }
        }
        closedir(stream);
        m_valid = made && !m_firstListed.isEmpty();
    }

    QTemporaryDir m_directory;
    QString m_firstListed;
    bool m_valid = false;
};

void runLookups(benchmark::State &state, const QString &name, bool expectMatch)
{
    for (auto _ : state) {
        auto size = lookupSize(name);
        benchmark::DoNotOptimize(size);
        if (size.has_value() != expectMatch) {
            state.SkipWithError("unexpected lookup result");
            break;
        }
    }
}

void BM_ExactName(benchmark::State &state)
{
    const Fixture &fixture = Fixture::withEntries(static_cast<int>(state.range(0)));
    if (!fixture.valid())
        return state.SkipWithError("cannot make the fixture directory");
    runLookups(state, fixture.path(QStringLiteral("e000005")), true);
}

void BM_EarlyMatch(benchmark::State &state)
{
    const Fixture &fixture = Fixture::withEntries(static_cast<int>(state.range(0)));
    if (!fixture.valid())
        return state.SkipWithError("cannot make the fixture directory");
    runLookups(state, fixture.earlyPattern(), true);
}

void BM_NoMatch(benchmark::State &state)
{
    const Fixture &fixture = Fixture::withEntries(static_cast<int>(state.range(0)));
    if (!fixture.valid())
        return state.SkipWithError("cannot make the fixture directory");
    runLookups(state, fixture.path(QStringLiteral("nomatch*")), false);
}

// A run of stars before a letter that no name holds: one star, or the run the name
// field accepts at most (32767 characters).
void BM_StarRun(benchmark::State &state)
{
    const Fixture &fixture = Fixture::withEntries(static_cast<int>(state.range(1)));
    if (!fixture.valid())
        return state.SkipWithError("cannot make the fixture directory");
    const QString stars(static_cast<qsizetype>(state.range(0)), QLatin1Char('*'));
    runLookups(state, fixture.path(stars + QLatin1Char('x')), false);
}

BENCHMARK(BM_ExactName)->Arg(SmallEntries)->Arg(LargeEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EarlyMatch)->Arg(SmallEntries)->Arg(LargeEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoMatch)->Arg(SmallEntries)->Arg(LargeEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarRun)->ArgsProduct({{1, LongestStarRun}, {SmallEntries, LargeEntries}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
