// Byte-level encoders of ISO 9660 and UDF (ECMA-167) structures.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace starburn::image {

// Entry names of a folder (no "." or ".."), sorted; false when unreadable.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

void Le16(std::uint8_t* p, std::uint16_t v);
void Le32(std::uint8_t* p, std::uint32_t v);
void Le64(std::uint8_t* p, std::uint64_t v);
void Be16(std::uint8_t* p, std::uint16_t v);
void Be32(std::uint8_t* p, std::uint32_t v);
void Both16(std::uint8_t* p, std::uint16_t v); // little then big endian
void Both32(std::uint8_t* p, std::uint32_t v);
// Copies `text` and pads the field with `pad` up to `size` bytes.
void PadText(std::uint8_t* p, std::string_view text, size_t size, char pad = ' ');

// ISO 9660 sizes and records.
std::uint32_t DirRecordSize(size_t idLength);
std::uint32_t PathTableRecordSize(size_t idLength);
// Bytes taken by records of these sizes when none may cross a sector end.
std::uint32_t PackedRecordBytes(const std::vector<std::uint32_t>& sizes);
void IsoDate7(std::uint8_t* p, std::time_t t);
void IsoDate17(std::uint8_t* p, std::time_t t);
// Writes one directory record; returns its size.
std::uint32_t IsoDirRecord(std::uint8_t* p, std::uint32_t extent, std::uint32_t length, std::time_t t, bool directory,
                           std::string_view id);
std::uint32_t IsoPathRecord(std::uint8_t* p, bool bigEndian, std::uint32_t extent, std::uint16_t parent,
                            std::string_view id);

// UDF.
std::uint16_t Crc16(const std::uint8_t* p, size_t size);
// Fills the 16-byte tag in front of a descriptor of `size` bytes.
void FinishTag(std::uint8_t* descriptor, std::uint16_t id, std::uint32_t location, size_t size);
void UdfTimestamp(std::uint8_t* p, std::time_t t);
void UdfCharspec(std::uint8_t* p);
enum class RegidSuffix { Domain, Udf, Implementation, None };
void UdfRegid(std::uint8_t* p, std::string_view id, RegidSuffix suffix);
void UdfDString(std::uint8_t* p, size_t fieldSize, std::u16string_view text);
size_t FileIdentifierBytes(std::u16string_view name);
void UdfFileIdentifier(std::uint8_t* p, std::u16string_view name);
std::uint32_t FidSize(size_t identifierBytes);
void UdfLongAd(std::uint8_t* p, std::uint32_t length, std::uint32_t block);

} // namespace starburn::image
