// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <sys/stat.h>

namespace Platform {

// Whether a file of that name exists; a directory of that name does not count. A
// symbolic link that TFileStream would not follow counts as a file, which it cannot open.
bool FileExists(const QString &fileName);

// A file held without sharing: when the stream opens it takes an exclusive flock(2) and
// an open-file-description record lock (shared while it reads, as a file open for reading
// allows), kept until it closes; a file that another process holds with a lock of either
// kind, or a POSIX record lock, can be neither opened nor created. A relative name is taken in the current directory, which stays
// that directory when it is renamed and holds no file once it is deleted. In a sticky
// directory that all may write to, a symbolic link of someone other than the writer and
// the directory's owner is not followed.
//
// fmOpenRead opens an existing file for reading. fmCreate keeps what is written until
// Commit() makes it the file's whole content, keeping everything set on the file. Where
// a new file can be made the old one's equal (owner, group, mode, flags, project and
// extent hints, extended attributes and so ACLs, all of them visible to the writer; one
// name, not a symbolic link), an unnamed one is written, flushed and renamed over it, so
// the old content stays whole until the new one is. Otherwise the old file is rewritten
// in place, and a write or a flush that fails puts back what it held. A missing file appears whole
// under its name or not at all. A file with no write bit for anyone is not written, not
// even by root, and nothing is written past the process's file size limit.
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

    // fmOpenRead: up to `count` bytes; how many were read. Never raises: a failure reads short.
    std::int64_t Read(void *buffer, std::int64_t count) noexcept;
    // fmCreate: how many bytes were taken for Commit(). Never raises.
    std::int64_t Write(const void *buffer, std::int64_t count) noexcept;

    // fmCreate: makes what was written the file's content. Raises the create message when
    // that cannot be done; the old content is then kept.
    void Commit();

private:
    void openForReading();
    void openForReplacing();
    // The file to be replaced, the target of a dangling symbolic link made; false where no
    // file of that name exists.
    bool openOldFile(const QByteArray &path, const QByteArray &directory);
    // A new file to take the name of one that does not exist yet, once it is whole.
    void makeNewFile(const QByteArray &directory);
    // Locks the file opened, which must still be the one of that name and writable by
    // someone; its status.
    struct stat holdOldFile(const QByteArray &path);
    void placeNewFile();
    void writeInPlace();
    void dropNewFile() noexcept;
    void discard() noexcept;
    [[noreturn]] void raise(int error) const;

    Mode m_mode;
    QString m_fileName;
    // The file as it was found: the one read, or the one replaced or rewritten.
    int m_file = -1;
    // The new file that takes the name; none where the old one is rewritten in place.
    int m_new = -1;
    // The name of a file that the stream made, until it holds the whole record: the only
    // name that the stream removes.
    QByteArray m_temporary;
    QByteArray m_written;
};

} // namespace Platform
