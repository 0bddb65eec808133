/*
 * Turns numbers, dates, names and descriptors into bytes at fixed offsets of buffers the caller
 * provides. The small integer writers near the top are the base on which the record and descriptor
 * writers build. The writers do not check the room behind the pointer, so a caller has to size the
 * buffer first, for variable-length records with the matching size function. A UDF descriptor must
 * be filled in completely before FinishTag runs, because its tag carries a CRC of the body.
 */
#include "ImageWriters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace starburn::image {

// Appends to `names` without clearing it and then sorts the whole vector, so names already in it
// get mixed in. The sort also removes the arbitrary order in which readdir delivers entries.
bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

void Le16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void Le32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
void Le64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
void Be16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = v >> 8;
    p[1] = v & 0xFF;
}
void Be32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * (3 - i))) & 0xFF;
}
// The value takes four bytes: 0x1234 becomes 34 12 12 34.
void Both16(std::uint8_t* p, std::uint16_t v)
{
    Le16(p, v);
    Be16(p + 2, v);
}
void Both32(std::uint8_t* p, std::uint32_t v)
{
    Le32(p, v);
    Be32(p + 4, v);
}

void PadText(std::uint8_t* p, std::string_view text, size_t size, char pad)
{
    // Text longer than the field is cut, and the padding is then zero bytes long.
    size_t n = std::min(text.size(), size);
    std::memcpy(p, text.data(), n);
    std::memset(p + n, pad, size - n);
}

// 33 fixed bytes plus the identifier, with a pad byte after an even-length one so that the record
// length stays even: 1 gives 34, 12 gives 46.
std::uint32_t DirRecordSize(size_t idLength)
{
    return static_cast<std::uint32_t>(33 + idLength + (idLength % 2 == 0 ? 1 : 0));
}

// Here the odd identifier gets the pad byte, as the fixed part is 8 bytes: 1 gives 10, 4 gives 12.
std::uint32_t PathTableRecordSize(size_t idLength)
{
    return static_cast<std::uint32_t>(8 + idLength + (idLength % 2));
}

std::uint32_t PackedRecordBytes(const std::vector<std::uint32_t>& sizes)
{
    std::uint32_t sectors = 1, used = 0;
    for (std::uint32_t s : sizes) {
        // A record that would cross the sector end starts the next sector: sizes 2000 and 60 need
        // 4096 bytes. Each size must be at most 2048, and an empty list still takes one sector.
        if (used + s > 2048) {
            ++sectors;
            used = 0;
        }
        used += s;
    }
    return sectors * 2048;
}

void IsoDate7(std::uint8_t* p, std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The field counts years from 1900, as tm_year does, so 2024 is stored as 124.
    p[0] = static_cast<std::uint8_t>(tm.tm_year);
    p[1] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    p[2] = static_cast<std::uint8_t>(tm.tm_mday);
    p[3] = static_cast<std::uint8_t>(tm.tm_hour);
    p[4] = static_cast<std::uint8_t>(tm.tm_min);
    p[5] = static_cast<std::uint8_t>(tm.tm_sec);
    p[6] = 0;
}

void IsoDate17(std::uint8_t* p, std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::memcpy(p, text, 16);
    // The last byte is a binary offset from UTC, not a digit; zero matches the use of gmtime_r.
    p[16] = 0;
}

std::uint32_t IsoDirRecord(std::uint8_t* p, std::uint32_t extent, std::uint32_t length, std::time_t t, bool directory,
                           std::string_view id)
{
    std::uint32_t size = DirRecordSize(id.size());
    std::memset(p, 0, size);
    // The record size has to fit this one byte, which limits the identifier to 221 bytes; 222
    // would already need 256.
    p[0] = static_cast<std::uint8_t>(size);
    Both32(p + 2, extent);
    Both32(p + 10, length);
    IsoDate7(p + 18, t);
    p[25] = directory ? 0x02 : 0x00;
    Both16(p + 28, 1);
    p[32] = static_cast<std::uint8_t>(id.size());
    std::memcpy(p + 33, id.data(), id.size());
    return size;
}

std::uint32_t IsoPathRecord(std::uint8_t* p, bool bigEndian, std::uint32_t extent, std::uint16_t parent,
                            std::string_view id)
{
    std::uint32_t size = PathTableRecordSize(id.size());
    std::memset(p, 0, size);
    p[0] = static_cast<std::uint8_t>(id.size());
    // Only the extent and the parent number depend on the byte order, so the same arguments serve
    // both kinds of path table.
    if (bigEndian) {
        Be32(p + 2, extent);
        Be16(p + 6, parent);
    } else {
        Le32(p + 2, extent);
        Le16(p + 6, parent);
    }
    std::memcpy(p + 8, id.data(), id.size());
    return size;
}

std::uint16_t Crc16(const std::uint8_t* p, size_t size)
{
    // CRC-ITU-T (x^16 + x^12 + x^5 + 1), initial value 0, as ECMA-167 7.2.6.
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t c = static_cast<std::uint16_t>(i << 8);
            // Each entry is the remainder of one byte pushed through eight shifts; entry 1, for
            // example, reaches 0x8000 after seven and ends as 0x1021.
            for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[i] = c;
        }
        return t;
    }();
    std::uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

void FinishTag(std::uint8_t* d, std::uint16_t id, std::uint32_t location, size_t size)
{
    Le16(d, id);
    Le16(d + 2, 2); // descriptor version of NSR02
    d[5] = 0;
    Le16(d + 6, 1); // serial number
    // The CRC skips the 16-byte tag: a 512-byte descriptor is summed over 496 bytes. `size` must
    // be at least 16, and the remainder must fit 16 bits.
    std::uint16_t crcLength = static_cast<std::uint16_t>(size - 16);
    Le16(d + 8, Crc16(d + 16, crcLength));
    Le16(d + 10, crcLength);
    Le32(d + 12, location);
    std::uint8_t sum = 0;
    // The checksum comes last because it covers the CRC and location just written; byte 4 is left
    // out, being the place of the sum itself.
    for (int i = 0; i < 16; ++i) {
        if (i != 4) sum = static_cast<std::uint8_t>(sum + d[i]);
    }
    d[4] = sum;
}

void UdfTimestamp(std::uint8_t* p, std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    Le16(p, 0x1000); // local time at offset 0 from UTC
    Le16(p + 2, static_cast<std::uint16_t>(tm.tm_year + 1900));
    p[4] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    p[5] = static_cast<std::uint8_t>(tm.tm_mday);
    p[6] = static_cast<std::uint8_t>(tm.tm_hour);
    p[7] = static_cast<std::uint8_t>(tm.tm_min);
    p[8] = static_cast<std::uint8_t>(tm.tm_sec);
    p[9] = p[10] = p[11] = 0;
}

void UdfCharspec(std::uint8_t* p)
{
    std::memset(p, 0, 64);
    p[0] = 0; // CS0
    std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

void UdfRegid(std::uint8_t* p, std::string_view id, RegidSuffix suffix)
{
    std::memset(p, 0, 32);
    // Byte 0 stays zero, the identifier has room for 23 bytes, and the suffix starts at byte 24.
    std::memcpy(p + 1, id.data(), std::min<size_t>(id.size(), 23));
    switch (suffix) {
    case RegidSuffix::Domain:
        Le16(p + 24, 0x0102);
        p[26] = 0x03; // hard and soft write-protected
        break;
    case RegidSuffix::Udf:
        Le16(p + 24, 0x0102);
        p[26] = 4; // OS class: Unix
        break;
    case RegidSuffix::Implementation:
        p[24] = 4; // OS class: Unix
        break;
    case RegidSuffix::None: break;
    }
}

namespace {
bool FitsLatin1(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}
} // namespace

// One leading byte gives the character width. A single character above 0xFF makes the whole name
// wide: three characters take 4 bytes, or 7 if one of them is wide.
size_t FileIdentifierBytes(std::u16string_view name)
{
    return 1 + name.size() * (FitsLatin1(name) ? 1 : 2);
}

void UdfFileIdentifier(std::uint8_t* p, std::u16string_view name)
{
    bool narrow = FitsLatin1(name);
    p[0] = narrow ? 8 : 16;
    size_t i = 1;
    for (char16_t c : name) {
        if (narrow) {
            p[i++] = static_cast<std::uint8_t>(c);
        } else {
            // Wide characters go high byte first, unlike the little-endian integers of the UDF
            // structures around them.
            Be16(p + i, c);
            i += 2;
        }
    }
}

void UdfDString(std::uint8_t* p, size_t fieldSize, std::u16string_view text)
{
    std::memset(p, 0, fieldSize);
    // An empty text leaves the whole field zero, including the length byte at its end.
    if (text.empty()) return;
    size_t unit = FitsLatin1(text) ? 1 : 2;
    // The first byte is kept for the character width and the last for the length, so a 32-byte
    // field takes 30 narrow or 15 wide characters.
    text = text.substr(0, std::min(text.size(), (fieldSize - 2) / unit));
    UdfFileIdentifier(p, text);
    p[fieldSize - 1] = static_cast<std::uint8_t>(1 + text.size() * unit);
}

// Rounds 38 fixed bytes plus the identifier up to a multiple of four: 0 gives 40, 5 gives 44.
std::uint32_t FidSize(size_t identifierBytes)
{
    return static_cast<std::uint32_t>((38 + identifierBytes + 3) / 4 * 4);
}

void UdfLongAd(std::uint8_t* p, std::uint32_t length, std::uint32_t block)
{
    std::memset(p, 0, 16);
    Le32(p, length);
    Le32(p + 4, block);
    Le16(p + 8, 0); // partition reference
}

} // namespace starburn::image
