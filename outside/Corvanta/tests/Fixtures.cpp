/*
 * Encodes small media files by running ffmpeg, and decodes them with ffmpeg again to get reference
 * frames and sound. A getter joins shared source arguments with its own codec options and hands
 * them to Made, which appends the output path and runs the command. The path sits in a
 * function-local static, so the encode happens on the first call and later calls return the same
 * string. A failed command is recorded as a non-fatal failure, and the function still returns.
 */
#include "Fixtures.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace fixtures {

namespace {

// 25 frames per second for 2 seconds make 50 frames, so frame indexes run from 0 to 49.
const std::vector<std::string> kVideo = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
const std::vector<std::string> kTone2s = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"};
const std::vector<std::string> kTone1s = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};

// Keeps the order of its parts, which matters: ffmpeg applies options to the next file named after
// them, so the inputs must come before the encoder options.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void Make(const std::vector<std::string>& args)
{
    if (!testsupport::Ffmpeg(args)) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        ADD_FAILURE() << "ffmpeg failed: " << line;
    }
}

} // namespace

static std::string Made(const char* name, std::vector<std::string> args)
{
    // One folder holds the files of all getters, so two getters must not use the same name.
    static testsupport::TempFolder folder;
    std::string path = folder.File(name);
    args.push_back(path);
    Make(args);
    return path;
}

// A key interval of 12 with up to two B-frames makes most frames depend on others, so reaching a
// frame such as 13 takes decoding from an earlier key frame.
const std::string& H264Mp4()
{
    static const std::string p = Made("h264.mp4", Join({kVideo,
                                                        kTone2s,
                                                        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", "-bf",
                                                         "2", "-c:a", "aac", "-ac", "2"}}));
    return p;
}

const std::string& Mpeg2Ps()
{
    static const std::string p = Made(
        "mpeg2.mpg", Join({kVideo,
                           kTone2s,
                           {"-c:v", "mpeg2video", "-q:v", "4", "-g", "12", "-c:a", "mp2", "-ac", "2", "-f", "vob"}}));
    return p;
}

const std::string& MjpegAvi()
{
    static const std::string p = Made(
        "mjpeg.avi", Join({kVideo, kTone2s, {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le", "-ac", "2"}}));
    return p;
}

const std::string& VideoOnly()
{
    static const std::string p = Made("silent.mp4", Join({kVideo, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"}}));
    return p;
}

const std::string& Wav()
{
    static const std::string p = Made("tone.wav", Join({kTone1s, {"-ac", "2", "-c:a", "pcm_s16le"}}));
    return p;
}

const std::string& Mp3()
{
    static const std::string p = Made("tone.mp3", Join({kTone1s, {"-ac", "2", "-c:a", "libmp3lame"}}));
    return p;
}

const std::string& Aac()
{
    static const std::string p = Made("tone.m4a", Join({kTone1s, {"-ac", "2", "-c:a", "aac"}}));
    return p;
}

const std::string& Jpeg()
{
    static const std::string p = Made("photo.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
    return p;
}

const std::string& Png()
{
    static const std::string p = Made("photo.png", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
    return p;
}

std::vector<uint8_t> FfmpegFrame(const std::string& path, int index)
{
    testsupport::TempFolder scratch;
    std::string out = scratch.File("frame.yuv");
    // The comma is escaped because ffmpeg would take a bare one as the start of the next filter.
    // Frames are counted from 0.
    std::string select = "select=eq(n\\," + std::to_string(index) + ")";
    bool ok = testsupport::Ffmpeg({"-i", path, "-map", "0:v:0", "-vf", select, "-vsync", "0", "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", "yuv420p", out});
    std::vector<uint8_t> bytes;
    if (!ok || !base::ReadFileBytes(out, bytes)) ADD_FAILURE() << "no reference frame " << index << " of " << path;
    return bytes;
}

std::vector<int16_t> FfmpegSound(const std::string& path, int rate)
{
    testsupport::TempFolder scratch;
    std::string out = scratch.File("sound.pcm");
    bool ok = testsupport::Ffmpeg(
        {"-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", std::to_string(rate), out});
    std::vector<uint8_t> bytes;
    if (!ok || !base::ReadFileBytes(out, bytes)) ADD_FAILURE() << "no reference sound of " << path;
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> Packed(const MediaSample& s)
{
    std::vector<uint8_t> out;
    if (s.kind != MEDIA_SAMPLE_VIDEO) return out;
    // Chroma sizes round up, so a width of 5 has 3 chroma columns; 160x120 packs to 19200 + 4800 +
    // 4800 = 28800 bytes. Rows are copied one at a time because a stride may be longer than its
    // row.
    int w = s.width, h = s.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int r = 0; r < h; ++r) out.insert(out.end(), s.y + r * s.yStride, s.y + r * s.yStride + w);
    for (int r = 0; r < ch; ++r) out.insert(out.end(), s.u + r * s.uStride, s.u + r * s.uStride + cw);
    for (int r = 0; r < ch; ++r) out.insert(out.end(), s.v + r * s.vStride, s.v + r * s.vStride + cw);
    return out;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by at most 255, so 256 cannot be mistaken for a real difference. Two empty
    // arrays give 0.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

base::Bstr Text(const std::string& utf8)
{
    return base::Bstr(base::Utf8ToUtf16(utf8));
}

com::ComPtr<IStockwell> Stockwell()
{
    com::ComPtr<IStockwell> s;
    EXPECT_EQ(CreateResourceInstance(s.Out()), S_OK);
    return s;
}

com::ComPtr<IAVResource> OpenAV(const std::string& path)
{
    com::ComPtr<IAVResource> r;
    // The temporaries from Stockwell() and Text() live until the whole statement ends, so their
    // pointers stay valid through the call.
    EXPECT_EQ(Stockwell()->OpenAVResource(Text(path).Get(), r.Out()), S_OK) << path;
    return r;
}

} // namespace fixtures
