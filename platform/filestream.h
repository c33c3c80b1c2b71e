#pragma once

#include <QString>

#include <cstdint>

namespace Platform {

// Whether a file of that name exists; a directory of that name does not count.
bool FileExists(const QString &fileName);

// The name expanded against the current directory, links left as they are.
QString ExpandFileName(const QString &fileName);

// A file held without sharing: an exclusive flock(2) is taken when the stream opens and
// kept until it closes, so a file that another process holds locked can be neither
// opened nor created.
//
// fmOpenRead opens an existing file for reading. fmCreate replaces the file: what is
// written goes to a new file beside it, which Commit() flushes and renames into place,
// so the old content stays whole until the new one is; a stream closed without Commit()
// leaves the old file as it was and no new one behind. A "size.dat" that is a symbolic
// link has its target replaced; the replacement keeps the old file's permission bits.
// Where the directory takes no new file but the existing one is writable, the existing
// file is rewritten in place instead.
class TFileStream
{
public:
    enum Mode { fmOpenRead, fmCreate };

    // Raises Exception: "Cannot open file "%s". %s" or "Cannot create file "%s". %s",
    // the absolute path and the system's text for the error.
    TFileStream(const QString &fileName, Mode mode);
    ~TFileStream();

    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    // Up to `count` bytes; how many were read. Never raises: a failure reads short.
    std::int64_t Read(void *buffer, std::int64_t count) noexcept;
    // How many bytes were written. Never raises: a failure writes short, and Commit()
    // then reports it.
    std::int64_t Write(const void *buffer, std::int64_t count) noexcept;

    // fmCreate: makes what was written the file's content. Raises the create message when
    // a write fell short or the file cannot be put in place; the old file is then kept.
    void Commit();

    QString FileName() const { return m_fileName; }

private:
    void openForReading();
    void openForReplacing();
    void makeReplacement();
    void linkIntoPlace();
    void discard() noexcept;
    [[noreturn]] void raise(int error) const;

    Mode m_mode;
    QString m_fileName;
    // The path that is replaced: the name with its symbolic links followed.
    QByteArray m_target;
    QByteArray m_tempName;
    // The file as it was found (read stream, or the file being replaced).
    int m_existing = -1;
    // What fmCreate writes to: an unnamed or named new file, or the existing one in place.
    int m_output = -1;
    bool m_unnamed = false;
    bool m_inPlace = false;
    bool m_tempLinked = false;
    bool m_committed = false;
    std::int64_t m_position = 0;
    int m_writeError = 0;
};

} // namespace Platform
