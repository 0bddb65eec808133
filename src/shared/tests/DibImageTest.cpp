/*
 * Checks how a DIB picture is created, copied, built from a header in memory, saved to a BMP file
 * and loaded back, and which inputs are refused. Pictures are filled with a byte pattern or a few
 * marked bytes, pass through one operation and are compared byte by byte, against the source or
 * against FFmpeg's decoding of the same file. Refusals are judged by the return value or by the
 * object being empty, since a constructor returns nothing. Tests that touch the disk work in their
 * own temporary folder and need the FFmpeg or mkfifo commands where they call them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/File.h"
#include "base/WString.h"
#include "shared/DibImage.h"
#include "testing/TestSupport.h"

namespace {

// Save and Load are given UTF-16 paths, while the file helpers use narrow strings. Callers pass
// Wide(path).c_str() straight into the call, because the temporary string lives only until that
// full expression ends.
std::u16string Wide(const std::string& path)
{
    return base::Utf8ToUtf16(path);
}

// Distinct values in every pixel byte (and in the row padding).
void FillPattern(DibImage& dib)
{
    BYTE* bits = dib.GetBits();
    // 29 is odd, so the low byte repeats only after 256 steps: i = 0 gives 7, i = 8 gives 239, i =
    // 9 wraps to 12. The largest picture filled here has 140 bytes, so its values are distinct.
    for (int i = 0; i < dib.GetImageSize(); ++i) bits[i] = static_cast<BYTE>(i * 29 + 7);
}

// The picture's pixels as top-down BGR rows without padding, as FFmpeg's
// rawvideo bgr24 writes them.
std::vector<BYTE> TopDownBgr(const DibImage& dib)
{
    std::vector<BYTE> out;
    const int bytes = dib.GetBitCount() / 8;
    for (int r = 0; r < dib.GetHeight(); ++r) {
        // Rows are stored bottom-up, so image row 0 is the last in memory. For 7x5 at 24 bits the
        // stride is 24 and row 0 starts at byte 96.
        const BYTE* row = dib.GetBits() + static_cast<size_t>(dib.GetHeight() - 1 - r) * dib.GetStride();
        // Three bytes are taken per pixel whatever the depth, which drops the fourth byte at 32
        // bits. Stopping at the width leaves out the row padding.
        for (int x = 0; x < dib.GetWidth(); ++x) out.insert(out.end(), row + x * bytes, row + x * bytes + 3);
    }
    return out;
}

TEST(DibImage, CreateSizesAndKeepsPixelsOnlyForTheSameShape)
{
    struct Case {
        int w, h, bits;
        int stride, imageSize, headerSize;
    };
    // Strides round up to 4 bytes: 9 pixels at 1 bit need 2 bytes and take 4. The header size is
    // 40 plus 4 bytes for each of 2^bits colours up to 8 bits, so 8 bits give 40 + 1024 = 1064.
    for (const Case& c : {Case{3, 2, 24, 12, 24, 40}, Case{3, 2, 32, 12, 24, 40}, Case{5, 1, 8, 8, 8, 1064},
                          Case{9, 2, 1, 4, 8, 48}, Case{1, 1, 4, 4, 4, 104}}) {
        DibImage dib;
        ASSERT_TRUE(dib.Create(c.w, c.h, c.bits));
        EXPECT_EQ(dib.GetStride(), c.stride) << c.w << "x" << c.h << "@" << c.bits;
        EXPECT_EQ(dib.GetImageSize(), c.imageSize);
        EXPECT_EQ(dib.GetHeaderSize(), c.headerSize);
        EXPECT_EQ(dib.GetHeader()->biPlanes, 1);
        EXPECT_EQ(dib.GetHeader()->biSize, 40u);
    }
    DibImage dib;
    ASSERT_TRUE(dib.Create(3, 2, 24));
    dib.GetBits()[5] = 9;
    ASSERT_TRUE(dib.Create(3, 2, 24));
    EXPECT_EQ(dib.GetBits()[5], 9);
    // Both shapes have a stride of 12 and 24 image bytes, so only the bit count differs. The zero
    // shows that an equal buffer size is not enough to keep the old pixels.
    ASSERT_TRUE(dib.Create(3, 2, 32));
    EXPECT_EQ(dib.GetBits()[5], 0);
    // A refused Create also drops the picture held before, leaving width and header size at 0.
    EXPECT_FALSE(dib.Create(3, 2, 7));
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetHeaderSize(), 0);
}

TEST(DibImage, CopiesAndMemoryHeaders)
{
    DibImage palette;
    ASSERT_TRUE(palette.Create(5, 1, 8));
    FillPattern(palette);
    // The colour table starts right behind the 40-byte header. Marking one entry lets the checks
    // below notice a copy that brings over only header and pixels.
    reinterpret_cast<RgbQuad*>(palette.GetHeader() + 1)[3].rgbRed = 200;
    const DibImage copy(palette);
    EXPECT_EQ(std::memcmp(copy.GetBits(), palette.GetBits(), 8), 0);
    EXPECT_EQ(reinterpret_cast<RgbQuad*>(copy.GetHeader() + 1)[3].rgbRed, 200);

    // From memory: pixels following the colour table.
    std::vector<BYTE> packed(1064 + 8);
    std::memcpy(packed.data(), palette.GetHeader(), 1064);
    std::memcpy(packed.data() + 1064, palette.GetBits(), 8);
    // With a null pixel pointer the constructor finds the pixels itself, behind header and table
    // at byte 1064.
    const DibImage fromMemory(reinterpret_cast<BitmapInfoHeader*>(packed.data()), nullptr);
    ASSERT_FALSE(fromMemory.IsEmpty());
    EXPECT_EQ(std::memcmp(fromMemory.GetBits(), palette.GetBits(), 8), 0);
    EXPECT_EQ(reinterpret_cast<RgbQuad*>(fromMemory.GetHeader() + 1)[3].rgbRed, 200);

    // An image-size field of 0 copies no pixels and stays 0.
    BitmapInfoHeader header = *palette.GetHeader();
    // Assigning the header copies only the structure, not the colour table behind it. At 24 bits
    // no table is needed, so none is looked for after this local variable.
    header.biBitCount = 24;
    header.biSizeImage = 0;
    const BYTE pixels[16] = {1, 2, 3};
    const DibImage noPixels(&header, pixels);
    ASSERT_FALSE(noPixels.IsEmpty());
    EXPECT_EQ(noPixels.GetImageSize(), 0);
    EXPECT_EQ(noPixels.GetBits()[0], 0);

    // Headers that do not fit the picture they describe are refused.
    const std::vector<std::pair<const char*, std::function<void(BitmapInfoHeader&)>>> bad = {
        {"image size past the rows", [](BitmapInfoHeader& h) { h.biSizeImage = 17; }},
        {"colour table past 2^bits",
         [](BitmapInfoHeader& h) {
             h.biBitCount = 4;
             h.biClrUsed = 17;
         }},
        {"negative width", [](BitmapInfoHeader& h) { h.biWidth = -5; }},
        {"huge height", [](BitmapInfoHeader& h) { h.biHeight = 0x7FFFFFFF; }},
        {"unknown bit count", [](BitmapInfoHeader& h) { h.biBitCount = 12; }},
        {"compressed", [](BitmapInfoHeader& h) { h.biCompression = 1; }},
        {"longer header", [](BitmapInfoHeader& h) { h.biSize = 124; }},
    };
    for (const auto& [name, spoil] : bad) {
        // Each case starts from a fresh header so that changes don't add up. 5 pixels at 24 bits
        // take 15 bytes, padded to 16, which matches both biSizeImage and the pixels array.
        BitmapInfoHeader h = *palette.GetHeader();
        h.biBitCount = 24;
        h.biWidth = 5;
        h.biHeight = 1;
        h.biSizeImage = 16;
        spoil(h);
        const DibImage refused(&h, pixels);
        EXPECT_TRUE(refused.IsEmpty()) << name;
    }
    EXPECT_TRUE(DibImage(nullptr, nullptr).IsEmpty());
}

TEST(DibImage, SaveWritesTheFileLayout)
{
    testsupport::TempFolder tmp;
    DibImage thumb;
    ASSERT_TRUE(thumb.Create(160, 120, 32));
    const std::string path = tmp.File("thumb.bmp");
    ASSERT_TRUE(thumb.Save(Wide(path).c_str()));
    // 14 bytes of file header, 40 of picture header and 160 * 120 * 4 = 76800 of pixels.
    EXPECT_EQ(base::FileSize(path), 76854);

    DibImage gray;
    ASSERT_TRUE(gray.Create(3, 2, 8));
    ASSERT_TRUE(gray.Save(Wide(tmp.File("gray.bmp")).c_str()));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(base::ReadFileBytes(tmp.File("gray.bmp"), bytes));
    ASSERT_EQ(bytes.size(), 14u + 1064 + 8);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The file's fields are little-endian. The size is 14 + 1064 + 8 = 1086, and the pixel offset
    // checked next is 14 + 1064 = 1078.
    EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, 1086);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 1078);

    // An empty picture must fail before a file is created, and a missing parent folder is not made
    // on the way.
    EXPECT_FALSE(DibImage().Save(Wide(tmp.File("empty.bmp")).c_str()));
    EXPECT_FALSE(base::FileExists(tmp.File("empty.bmp")));
    EXPECT_FALSE(thumb.Save(Wide(tmp.File("missing/folder.bmp")).c_str()));
}

// What we write, FFmpeg reads with the same pixels, at 24 and 32 bits and
// with row padding.
TEST(DibImage, SavedFilesDecodeInFfmpeg)
{
    testsupport::TempFolder tmp;
    // Width 7 covers both row layouts: 21 bytes padded to 24 at 24 bits, and 28 bytes without
    // padding at 32. The pattern fills the padding too, so a wrong stride shows up as wrong
    // pixels.
    for (int bits : {24, 32}) {
        DibImage dib;
        ASSERT_TRUE(dib.Create(7, 5, bits));
        FillPattern(dib);
        const std::string bmp = tmp.File("p" + std::to_string(bits) + ".bmp");
        const std::string raw = tmp.File("p" + std::to_string(bits) + ".raw");
        ASSERT_TRUE(dib.Save(Wide(bmp).c_str()));
        ASSERT_TRUE(testsupport::Ffmpeg({"-i", bmp, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}));
        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(base::ReadFileBytes(raw, decoded));
        EXPECT_EQ(decoded, TopDownBgr(dib)) << bits;
    }
}

TEST(DibImage, LoadsWhatFfmpegWrites)
{
    testsupport::TempFolder tmp;
    for (const char* format : {"bgr24", "bgra"}) {
        const std::string bmp = tmp.File(std::string(format) + ".bmp");
        const std::string raw = tmp.File(std::string(format) + ".raw");
        ASSERT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=s=16x8,scale=13:7", "-frames:v", "1", "-pix_fmt", format, bmp}));
        // The reference is decoded from the same BMP that Load reads, not from the generated
        // source, so scaling and colour conversion can't cause a difference.
        ASSERT_TRUE(testsupport::Ffmpeg({"-i", bmp, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}));
        DibImage dib;
        ASSERT_TRUE(dib.Load(Wide(bmp).c_str())) << format;
        EXPECT_EQ(dib.GetWidth(), 13);
        EXPECT_EQ(dib.GetHeight(), 7);
        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(base::ReadFileBytes(raw, decoded));
        EXPECT_EQ(TopDownBgr(dib), decoded) << format;
    }
}

// Every size in a file header is checked against the file itself.
TEST(DibImage, RefusesCorruptAndTruncatedFiles)
{
    testsupport::TempFolder tmp;
    DibImage source;
    ASSERT_TRUE(source.Create(5, 3, 8));
    FillPattern(source);
    const std::string good = tmp.File("good.bmp");
    ASSERT_TRUE(source.Save(Wide(good).c_str()));
    std::vector<std::uint8_t> original;
    ASSERT_TRUE(base::ReadFileBytes(good, original));
    DibImage check;
    // The unspoiled file must load first; otherwise the refusals below would prove nothing about
    // the spoiled fields.
    ASSERT_TRUE(check.Load(Wide(good).c_str()));
    EXPECT_EQ(std::memcmp(check.GetBits(), source.GetBits(), 24), 0);

    auto put32 = [](std::vector<std::uint8_t>& f, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    using Spoil = std::function<void(std::vector<std::uint8_t>&)>;
    // Offsets count from the start of the file, so the picture header begins at 14: width at 18,
    // height at 22, bit count at 28, compression at 30, image size at 34, colours used at 46. The
    // pixel offset is at 10. The table spans bytes 54 to 1077, which is why an offset of 60 falls
    // inside it.
    const std::vector<std::pair<const char*, Spoil>> cases = {
        {"pixels cut short", [](auto& f) { f.pop_back(); }},
        {"only the file header", [](auto& f) { f.resize(14); }},
        {"colour table cut short", [](auto& f) { f.resize(14 + 40 + 100); }},
        {"not BM", [](auto& f) { f[0] = 'X'; }},
        {"pixel offset past the end", [&](auto& f) { put32(f, 10, 0xFFFFFFF0u); }},
        {"pixel offset inside the table", [&](auto& f) { put32(f, 10, 60); }},
        {"header length past the file", [&](auto& f) { put32(f, 14, 0x7FFFFFFFu); }},
        {"header length too short", [&](auto& f) { put32(f, 14, 12); }},
        {"width larger than the pixels", [&](auto& f) { put32(f, 18, 4000); }},
        {"huge dimensions",
         [&](auto& f) {
             put32(f, 18, 0x7FFFFFFF);
             put32(f, 22, 0x7FFFFFFF);
         }},
        // Stride times height of these does not fit 64 bits (signed): refused
        // before it is multiplied, which a sanitizer build checks.
        {"huge 32-bit dimensions",
         [&](auto& f) {
             // At 32 bits this width gives a stride of 8589934568; times the height that is about
             // 1.8e19, above the signed 64-bit limit of about 9.2e18.
             put32(f, 18, 0x7FFFFFFA);
             put32(f, 22, 0x7FFFFFFF);
             f[28] = 32;
         }},
        {"negative height", [&](auto& f) { put32(f, 22, static_cast<std::uint32_t>(-3)); }},
        {"image size past the rows", [&](auto& f) { put32(f, 34, 5000); }},
        {"colours used past 2^bits", [&](auto& f) { put32(f, 46, 300); }},
        {"run-length compressed", [&](auto& f) { put32(f, 30, 1); }},
        {"bit count 0", [&](auto& f) { f[28] = 0; }},
    };
    for (const auto& [name, spoil] : cases) {
        std::vector<std::uint8_t> bytes = original;
        spoil(bytes);
        const std::string path = tmp.File("bad.bmp");
        ASSERT_TRUE(base::WriteFileBytes(path, bytes.data(), bytes.size()));
        DibImage dib;
        // The object holds a valid picture beforehand, so the emptiness check proves that a failed
        // Load clears it rather than leaving old pixels.
        ASSERT_TRUE(dib.Create(2, 2, 24));
        EXPECT_FALSE(dib.Load(Wide(path).c_str())) << name;
        EXPECT_TRUE(dib.IsEmpty()) << name;
    }
    DibImage missing;
    EXPECT_FALSE(missing.Load(Wide(tmp.File("none.bmp")).c_str()));
    // The same overflowing size must be refused when it reaches Create directly, without a file's
    // length to check it against.
    EXPECT_FALSE(missing.Create(0x7FFFFFFA, 0x7FFFFFFF, 32));
    // A folder or a named pipe is refused at once.
    EXPECT_FALSE(missing.Load(Wide(tmp.Path()).c_str()));
    const std::string pipe = tmp.File("pipe.bmp");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. A
    // Load that opened it like a plain file would hang the test instead of failing it.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    EXPECT_FALSE(missing.Load(Wide(pipe).c_str()));
}

} // namespace
