/*
 * Gives the engine tests a program folder of their own, a fresh engine for each test and reference
 * data to compare with. Suite set-up fills the folder before making it current, and suite
 * tear-down switches back before deleting it. MakeTone and PullAudio supply the expected and the
 * actual sound, while the Yuv helpers work out and read pixel values.
 */
#include "EngineFixture.h"

#include <filesystem>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "Crossway.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "shared/ColorConvert.h"
#include "Corvanta.h"
#include "shared/XmlReg.h"

namespace fs = std::filesystem;

std::string EngineTest::s_folder;

namespace {

// Same file (a hard link keeps one loaded copy in the process), or a copy
// where the scratch folder lies on another file system.
void Place(const std::string& name)
{
    const fs::path from = fs::path(testsupport::ProgramFolder()) / name;
    const fs::path to = fs::path(EngineTest::s_folder) / name;
    std::error_code error;
    fs::create_hard_link(from, to, error);
    // Any link error leads here, and this overload throws if the copy fails as well, so a module
    // that cannot be placed does not go unnoticed.
    if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

void EngineTest::SetUpTestSuite()
{
    // The process id keeps test programs that run at the same time out of each other's folders.
    s_folder = testsupport::TestModuleFolder() + "/reelforge-program-" + std::to_string(::getpid());
    fs::create_directories(s_folder);
    Place("Layerloom.so");
    Place("Corvanta.so");
    // The platform's audio stage, scaler and frame-rate converter.
    std::ofstream(s_folder + "/macoscom.xml") << XmlRegText({{CLSID_AudioProcessObj, "Corvanta.dll"},
                                                             {CLSID_VideoScalerObj, "Corvanta.dll"},
                                                             {CLSID_VideoStandardObj, "Corvanta.dll"}});
    // The temporary stream above is closed by now, so the registry is complete on disk before the
    // folder becomes current.
    base::SetProgramFolder(s_folder);
}

void EngineTest::TearDownTestSuite()
{
    base::SetProgramFolder(testsupport::ProgramFolder());
    std::error_code error;
    fs::remove_all(s_folder, error);
}

void EngineTest::SetUp()
{
    ASSERT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Reelforge.dll", CLSID_ReelforgeObj, nullptr,
                                    IID_IReelforge, m_engine.OutVoid()),
              S_OK);
}

std::u16string EngineTest::MakeTone(const std::string& name, double seconds, std::vector<std::int16_t>* samples)
{
    const std::string wav = m_scratch.File(name + ".wav"), raw = m_scratch.File(name + ".raw");
    const std::string length = std::to_string(seconds);
    EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + length,
                                     "-ac", "2", "-c:a", "pcm_s16le", wav}));
    EXPECT_TRUE(testsupport::Ffmpeg({"-i", wav, "-f", "s16le", "-ac", "2", "-ar", "44100", raw}));
    if (samples) {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        samples->resize(bytes.size() / 2);
        // The raw file is little-endian, so the plain copy needs a host of the same byte order.
        // One second gives 44100 * 2 = 88200 values.
        std::memcpy(samples->data(), bytes.data(), samples->size() * 2);
    }
    return base::Utf8ToUtf16(wav);
}

// Drains the stream until ReadSample gives null or MoveNext answers anything but 1. An empty block
// still adds a timestamp and a length, so those two vectors stay in step while data does not grow.
PulledAudio PullAudio(IMediaStream* stream)
{
    PulledAudio pulled;
    for (MediaSample* sample = stream->ReadSample(); sample;
         sample = stream->MoveNext() == 1 ? stream->ReadSample() : nullptr) {
        pulled.timestamps.push_back(sample->timestamp);
        pulled.lengths.push_back(sample->length);
        if (sample->length > 0) pulled.data.insert(pulled.data.end(), sample->data, sample->data + sample->length / 2);
    }
    return pulled;
}

namespace {
// A 2 x 2 block is the smallest with whole 4:2:0 chroma; the top left luma stands for all four
// pixels.
Yuv Convert(const std::vector<ARGB>& block)
{
    BYTE y[4], u[1], v[1];
    Rgb32TopDownToYuv420({y, u, v, 2, 1, 1}, 2, 2, reinterpret_cast<const BYTE*>(block.data()));
    return {y[0], u[0], v[0]};
}
} // namespace

Yuv YuvOf(ARGB colour)
{
    return Convert(std::vector<ARGB>(4, colour));
}

Yuv YuvAt(const MediaSample& sample, int x, int y)
{
    // Chroma has half the resolution both ways: pixel (150, 110) reads luma in row 110, column
    // 150, and chroma in row 55, column 75.
    return {sample.y[y * sample.yStride + x], sample.u[(y / 2) * sample.uStride + x / 2],
            sample.v[(y / 2) * sample.vStride + x / 2]};
}

Yuv TransitionYuv(int id, ARGB from, ARGB to, unsigned pos, unsigned total)
{
    std::vector<ARGB> a(4, from), b(4, to), out(4, 0);
    TransitionFrameSet set{};
    // The row stride is 8 bytes, two pixels of four bytes each.
    set.from = {reinterpret_cast<BYTE*>(a.data()), 2, 2, 8, 0, 0};
    set.to = {reinterpret_cast<BYTE*>(b.data()), 2, 2, 8, 0, 0};
    set.out = {reinterpret_cast<BYTE*>(out.data()), 2, 2, 8, 0, 0};
    const TransitionParam param{id, 0, 1};
    InitCrossway(nullptr);
    CalcTransitionEffect(&set, &param, pos, total);
    DeInitCrossway();
    return Convert(out);
}
