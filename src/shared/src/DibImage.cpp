/*
 * Holds an uncompressed bitmap as two blocks, a header with its colour table and the pixel rows,
 * and reads and writes it as a BMP file. Headers from callers and files pass IsAcceptableHeader
 * before Create allocates blocks sized from width, height and bit count alone. Copying, loading
 * and building from a header all go through Create and then fill the blocks it left. Clear drops
 * both blocks together with the cached stride, so that the three stay in step. File fields are put
 * together byte by byte, so host byte order and struct padding play no part.
 */
#include "shared/DibImage.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/File.h"
#include "base/WString.h"

namespace {

constexpr size_t kInfoHeaderSize = BITMAP_INFO_HEADER_SIZE;
constexpr size_t kFileHeaderSize = BITMAP_FILE_HEADER_SIZE;
// The largest information header (version 5) a file may carry.
constexpr DWORD kLargestInfoHeader = 124;
// Pixel buffers stay addressable with 32-bit sizes.
constexpr long long kLargestImage = std::numeric_limits<LONG>::max() - 4;

bool IsKnownBitCount(long long bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

long long StrideOf(long long width, long long bits)
{
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes with 1 of padding.
    return ((width * bits + 31) / 32) * 4;
}

size_t ColourTableEntries(const BitmapInfoHeader& h)
{
    if (h.biBitCount > 8) return 0;
    // A biClrUsed of 0 stands for the full table, 256 entries at 8 bits. The count is not bounded
    // here; IsAcceptableHeader refuses one above the full table.
    return h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount);
}

// The stride is bounded before it is multiplied by the height: from header
// fields of up to 32 bits each the product alone would overflow.
bool IsAcceptableSize(long long width, long long height, long long bits)
{
    // A negative height, which marks a top-down bitmap, is refused, so the size arithmetic sees no
    // negative factor.
    if (width < 0 || height < 0 || !IsKnownBitCount(bits) || width > kLargestImage) return false;
    const long long stride = StrideOf(width, bits);
    return height == 0 || stride <= kLargestImage / height;
}

// Little-endian fields, whatever the host does.
void PutLE16(std::vector<BYTE>& out, WORD v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void PutLE32(std::vector<BYTE>& out, DWORD v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(v >> shift));
}

WORD GetLE16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD GetLE32(const BYTE* p)
{
    // Each byte is widened to DWORD before its shift; as an int, a last byte of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

BitmapInfoHeader ReadInfoHeader(const BYTE* p)
{
    BitmapInfoHeader h{};
    h.biSize = GetLE32(p);
    h.biWidth = static_cast<LONG>(GetLE32(p + 4));
    h.biHeight = static_cast<LONG>(GetLE32(p + 8));
    h.biPlanes = GetLE16(p + 12);
    h.biBitCount = GetLE16(p + 14);
    h.biCompression = GetLE32(p + 16);
    h.biSizeImage = GetLE32(p + 20);
    h.biXPelsPerMeter = static_cast<LONG>(GetLE32(p + 24));
    h.biYPelsPerMeter = static_cast<LONG>(GetLE32(p + 28));
    h.biClrUsed = GetLE32(p + 32);
    h.biClrImportant = GetLE32(p + 36);
    return h;
}

void WriteInfoHeader(std::vector<BYTE>& out, const BitmapInfoHeader& h)
{
    PutLE32(out, h.biSize);
    PutLE32(out, static_cast<DWORD>(h.biWidth));
    PutLE32(out, static_cast<DWORD>(h.biHeight));
    PutLE16(out, h.biPlanes);
    PutLE16(out, h.biBitCount);
    PutLE32(out, h.biCompression);
    PutLE32(out, h.biSizeImage);
    PutLE32(out, static_cast<DWORD>(h.biXPelsPerMeter));
    PutLE32(out, static_cast<DWORD>(h.biYPelsPerMeter));
    PutLE32(out, h.biClrUsed);
    PutLE32(out, h.biClrImportant);
}

} // namespace

DibImage::DibImage() = default;

DibImage::DibImage(const DibImage& other)
{
    CopyFrom(other);
}

DibImage::DibImage(const BitmapInfoHeader* header, const void* bits)
{
    // Only the plain information header is taken, since Create makes room for that and the colour
    // table alone. A refused header leaves the object empty.
    if (!header || header->biSize != kInfoHeaderSize || !IsAcceptableHeader(*header)) return;
    if (!Create(header->biWidth, header->biHeight, header->biBitCount)) return;
    const auto headerSize = static_cast<size_t>(GetHeaderSize(header));
    // The acceptance check caps biClrUsed at the full table, so this copy fits the block from
    // Create; a full 8-bit table fills it exactly with 40 + 1024 bytes.
    std::memcpy(m_header.get(), header, headerSize);
    const BYTE* pixels = bits ? static_cast<const BYTE*>(bits) : reinterpret_cast<const BYTE*>(header) + headerSize;
    std::memcpy(m_pixels.get(), pixels, header->biSizeImage);
}

DibImage::~DibImage() = default;

bool DibImage::IsAcceptableHeader(const BitmapInfoHeader& h)
{
    if (h.biSize < kInfoHeaderSize || h.biCompression != BITMAP_UNCOMPRESSED) return false;
    if (!IsAcceptableSize(h.biWidth, h.biHeight, h.biBitCount)) return false;
    if (h.biBitCount <= 8 && h.biClrUsed > (DWORD{1} << h.biBitCount)) return false;
    // The stated size may be smaller than the rows need, as uncompressed bitmaps often give 0, but
    // a larger one would let the constructor copy past its pixel block.
    return h.biSizeImage <= StrideOf(h.biWidth, h.biBitCount) * h.biHeight;
}

bool DibImage::Create(int width, int height, int bitCount)
{
    // A picture of the same shape is kept with its pixels and colour table. Only new blocks start
    // zeroed, so a caller that needs a blank picture must call Clear first.
    if (!IsEmpty() && width == GetWidth() && height == GetHeight() && bitCount == GetBitCount()) return true;
    Clear();
    if (!IsAcceptableSize(width, height, bitCount)) return false;
    // Room is made for the full table whatever number of entries is in use: 4 << 8 = 1024 bytes at
    // 8 bits.
    const size_t tableBytes = bitCount <= 8 ? (size_t{4} << bitCount) : 0;
    const auto stride = static_cast<size_t>(StrideOf(width, bitCount));
    const size_t imageSize = stride * height;
    std::unique_ptr<BYTE[]> header(new (std::nothrow) BYTE[kInfoHeaderSize + tableBytes]());
    std::unique_ptr<BYTE[]> pixels(new (std::nothrow) BYTE[imageSize + 4]());
    // Both blocks exist before either member is set, so a failed allocation leaves an empty
    // picture and not half of one.
    if (!header || !pixels) return false;
    auto* h = reinterpret_cast<BitmapInfoHeader*>(header.get());
    h->biSize = kInfoHeaderSize;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bitCount);
    h->biCompression = BITMAP_UNCOMPRESSED;
    h->biSizeImage = static_cast<DWORD>(imageSize);
    m_header = std::move(header);
    m_pixels = std::move(pixels);
    return true;
}

void DibImage::Clear()
{
    m_pixels.reset();
    m_header.reset();
    m_stride = 0;
}

void DibImage::CopyFrom(const DibImage& other)
{
    if (&other == this) return;
    // An empty source or a failed Create empties this picture; the earlier one is not kept.
    if (other.IsEmpty() || !Create(other.GetWidth(), other.GetHeight(), other.GetBitCount())) {
        Clear();
        return;
    }
    std::memcpy(m_pixels.get(), other.m_pixels.get(), static_cast<size_t>(other.GetImageSize()));
    // Up to 8 bits the pixels are indexes and mean nothing without the source's table. Above that
    // the header from Create stands, so the source's resolution fields are not carried over.
    if (other.GetBitCount() <= 8) {
        std::memcpy(m_header.get(), other.m_header.get(), static_cast<size_t>(other.GetHeaderSize()));
    }
}

int DibImage::GetWidth() const
{
    return m_header ? GetHeader()->biWidth : 0;
}
int DibImage::GetHeight() const
{
    return m_header ? GetHeader()->biHeight : 0;
}
int DibImage::GetBitCount() const
{
    return m_header ? GetHeader()->biBitCount : 0;
}
int DibImage::GetImageSize() const
{
    return m_header ? static_cast<int>(GetHeader()->biSizeImage) : 0;
}

int DibImage::GetStride() const
{
    // 0 means not worked out yet. This const method writes the cache, and Clear resets it; a
    // change of shape that bypassed Clear would leave an old stride here.
    if (m_stride == 0 && m_header) m_stride = static_cast<LONG>(StrideOf(GetWidth(), GetBitCount()));
    return m_stride;
}

int DibImage::GetHeaderSize(const BitmapInfoHeader* header) const
{
    if (!header) header = GetHeader();
    if (!header) return 0;
    return static_cast<int>(kInfoHeaderSize + 4 * ColourTableEntries(*header));
}

bool DibImage::Save(const WCHAR* path) const
{
    if (IsEmpty() || !path) return false;
    const auto headerSize = static_cast<DWORD>(GetHeaderSize());
    const auto imageSize = static_cast<DWORD>(GetImageSize());
    std::vector<BYTE> file;
    file.reserve(kFileHeaderSize + headerSize + imageSize);
    PutLE16(file, BITMAP_FILE_TYPE);
    PutLE32(file, static_cast<DWORD>(kFileHeaderSize) + headerSize + imageSize);
    PutLE16(file, 0);
    PutLE16(file, 0);
    // Offset of the pixels from the start of the file. A 2 x 2 picture of 24 bits has a stride of
    // 8 and 16 pixel bytes, so the offset is 14 + 40 = 54 and the file is 70 bytes long.
    PutLE32(file, static_cast<DWORD>(kFileHeaderSize) + headerSize);
    WriteInfoHeader(file, *GetHeader());
    const BYTE* table = m_header.get() + kInfoHeaderSize;
    // headerSize counts only the colour entries in use, so a short table is written short and
    // agrees with biClrUsed.
    file.insert(file.end(), table, table + (headerSize - kInfoHeaderSize));
    file.insert(file.end(), m_pixels.get(), m_pixels.get() + imageSize);
    return base::WriteFileBytes(base::Utf16ToUtf8(base::View(path)), file.data(), file.size());
}

bool DibImage::Load(const WCHAR* path)
{
    // Clearing first means that a failed load never leaves the earlier picture, and that LoadBytes
    // starts from new, zeroed blocks.
    Clear();
    std::vector<BYTE> file;
    if (!path || !base::ReadFileBytes(base::Utf16ToUtf8(base::View(path)), file)) return false;
    if (LoadBytes(file.data(), file.size())) return true;
    Clear();
    return false;
}

bool DibImage::LoadBytes(const BYTE* data, size_t size)
{
    // This minimum length makes the header reads below valid and keeps size - kFileHeaderSize from
    // wrapping.
    if (size < kFileHeaderSize + kInfoHeaderSize || GetLE16(data) != BITMAP_FILE_TYPE) return false;
    const size_t pixelOffset = GetLE32(data + 10);
    BitmapInfoHeader h = ReadInfoHeader(data + kFileHeaderSize);
    // The header's own length must lie inside the file; a longer (newer)
    // header is read for its first 40 bytes.
    if (h.biSize > kLargestInfoHeader || h.biSize > size - kFileHeaderSize) return false;
    if (!IsAcceptableHeader(h)) return false;
    const size_t tableOffset = kFileHeaderSize + h.biSize;
    const size_t tableBytes = 4 * ColourTableEntries(h);
    // Worked out from the shape and not from biSizeImage, which may be 0 or too small.
    const auto imageSize = static_cast<size_t>(StrideOf(h.biWidth, h.biBitCount)) * h.biHeight;
    if (tableOffset + tableBytes > size || pixelOffset < tableOffset + tableBytes) return false;
    // The offset is compared first because the unsigned subtraction would wrap for an offset
    // beyond the end.
    if (pixelOffset > size || size - pixelOffset < imageSize) return false;
    if (!Create(h.biWidth, h.biHeight, h.biBitCount)) return false;
    // Create's biSize and biSizeImage are kept: the file's header may be longer than the one held
    // here, and its size field may be 0.
    BitmapInfoHeader* own = GetHeader();
    own->biXPelsPerMeter = h.biXPelsPerMeter;
    own->biYPelsPerMeter = h.biYPelsPerMeter;
    own->biClrUsed = h.biClrUsed;
    own->biClrImportant = h.biClrImportant;
    std::memcpy(m_header.get() + kInfoHeaderSize, data + tableOffset, tableBytes);
    std::memcpy(m_pixels.get(), data + pixelOffset, imageSize);
    return true;
}
