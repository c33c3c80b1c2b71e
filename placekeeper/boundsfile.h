// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The window's outer rectangle, frame and title bar included, in the window system's
// pixels: left and top of its outer top-left corner, then its outer width and height.
struct TFormBounds
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const TFormBounds &, const TFormBounds &) = default;
};

// The bounds file holds one record and nothing else: the four fields in order, each a
// two's complement 32-bit integer, least significant byte first.
namespace BoundsFile {

inline constexpr auto FileName = "size.dat";
inline constexpr int RecordSize = 16;
using Record = std::array<std::uint8_t, RecordSize>;

Record encode(const TFormBounds &bounds);
TFormBounds decode(const Record &record);

// The record of the file, or nothing when there is no such file (a directory does not
// count) or it holds less than a whole record. Bytes past the record are ignored.
// Raises Platform::Exception with the open message when the file cannot be opened.
std::optional<TFormBounds> read(const QString &fileName);

// Makes the record the file's whole content, keeping the file as its owner set it up;
// where that fails, the earlier record stays. Raises Platform::Exception with the create
// message when the file cannot be created or written.
void write(const QString &fileName, const TFormBounds &bounds);

} // namespace BoundsFile
