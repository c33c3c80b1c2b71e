// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "boundsfile.h"

#include "filestream.h"

namespace BoundsFile {

namespace {

constexpr int FieldSize = 4;
constexpr int BitsPerByte = 8;
constexpr std::uint32_t ByteMask = 0xFF;

void putField(Record &record, int index, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < FieldSize; ++i)
        record[size_t(index * FieldSize + i)] = std::uint8_t((bits >> (BitsPerByte * i)) & ByteMask);
}

std::int32_t field(const Record &record, int index)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < FieldSize; ++i)
        bits |= std::uint32_t(record[size_t(index * FieldSize + i)]) << (BitsPerByte * i);
    return static_cast<std::int32_t>(bits);
}

} // namespace

Record encode(const TFormBounds &bounds)
{
    Record record{};
    putField(record, 0, bounds.Left);
    putField(record, 1, bounds.Top);
    putField(record, 2, bounds.Width);
    putField(record, 3, bounds.Height);
    return record;
}

TFormBounds decode(const Record &record)
{
    return TFormBounds{field(record, 0), field(record, 1), field(record, 2), field(record, 3)};
}

std::optional<TFormBounds> read(const QString &fileName)
{
    if (!Platform::FileExists(fileName))
        return std::nullopt;
    Record record{};
    std::int64_t count = 0;
    {
        Platform::TFileStream stream(fileName, Platform::TFileStream::fmOpenRead);
        count = stream.Read(record.data(), RecordSize);
    }
    // A shorter file holds no record; its bytes would leave fields undefined.
    if (count < RecordSize)
        return std::nullopt;
    return decode(record);
}

void write(const QString &fileName, const TFormBounds &bounds)
{
    const Record record = encode(bounds);
    Platform::TFileStream stream(fileName, Platform::TFileStream::fmCreate);
    stream.Write(record.data(), RecordSize);
    // Reports a write that fell short; the earlier file then stays as it was.
    stream.Commit();
}

} // namespace BoundsFile
