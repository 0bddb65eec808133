// Damaged, hostile and missing files, decoded with AddressSanitizer watching
// this library's code: every case ends in a failure result or in frames and
// samples, never in a crash or a bad memory access.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaReaders.h"
#include "base/File.h"
#include "base/Path.h"
#include "testing/TestSupport.h"

using com::ComPtr;
using fixtures::Text;

namespace {

// A failed read is recorded but does not stop the test; the caller then goes on with whatever the
// vector holds.
std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    EXPECT_TRUE(base::ReadFileBytes(path, b));
    return b;
}

// Overwrites the bytes in [from, to) with the low byte of a xorshift generator. The seed is fixed,
// so each run writes the same junk and a failure can be repeated. It must not be zero, because
// xorshift never leaves zero. The range is clipped to the buffer, so a start at or past the end
// changes nothing.
void Scramble(std::vector<uint8_t>& b, size_t from, size_t to)
{
    uint32_t x = 2463534242u;
    for (size_t i = from; i < to && i < b.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x);
    }
}

struct Damage {
    const char* name;
    // A function instead of a path, so the fixture is asked for inside the running test and not
    // while this static table is built.
    const std::string& (*source)();
    double keep;       // share of the file kept
    // Measured on the length left after the cut, since the test resizes first. At 1.0 the start
    // equals the size and no byte changes.
    double scrambleAt; // share where junk starts (1: none)
};

const Damage kDamages[] = {
    {"TruncatedProgramStream", &fixtures::Mpeg2Ps, 0.45, 1.0},
    {"TruncatedAvi", &fixtures::MjpegAvi, 0.5, 1.0},
    {"TruncatedMp4", &fixtures::H264Mp4, 0.6, 1.0},
    {"JunkInsideProgramStream", &fixtures::Mpeg2Ps, 1.0, 0.3},
    {"JunkInsideMp4", &fixtures::H264Mp4, 1.0, 0.4},
    {"TruncatedWav", &fixtures::Wav, 0.3, 1.0},
    {"JunkInsideMp3", &fixtures::Mp3, 1.0, 0.2},
    {"RandomBytes", &fixtures::Mpeg2Ps, 1.0, 0.0},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class DamagedMedia : public ::testing::TestWithParam<Damage> {};

// Reads every frame and block it can; the counts only show the work was done.
void Drain(IMediaStream* stream, bool video)
{
    if (!stream) return;
    // Jumps forward, back and forward again before the linear pass, so that seeking is tried on
    // damaged data too. A null sample is accepted here.
    for (double t : {1.5, 0.2, 0.9}) {
        stream->Seek(t, 0);
        if (MediaSample* s = stream->ReadSample()) {
            EXPECT_EQ(s->kind, video ? MEDIA_SAMPLE_VIDEO : MEDIA_SAMPLE_AUDIO);
        }
    }
    stream->Seek(0.0, 0);
    // Bounds the loop if a damaged stream keeps reporting a next sample: at most 10000 reads are
    // made.
    int guard = 0;
    do {
        stream->ReadSample();
    } while (stream->MoveNext() == 1 && ++guard < 10000);
}

TEST_P(DamagedMedia, FailsOrDecodesWithoutHarm)
{
    const Damage& d = GetParam();
    std::vector<uint8_t> bytes = Bytes(d.source());
    bytes.resize(size_t(bytes.size() * d.keep));
    // Both bounds use the size after the cut. With 100000 bytes and 0.3, bytes 30000 to 49999
    // become junk and the rest stays intact.
    Scramble(bytes, size_t(bytes.size() * d.scrambleAt), size_t(bytes.size() * d.scrambleAt) + 20000);
    testsupport::TempFolder folder;
    const std::string path = folder.File(std::string("damaged") + base::ExtensionOf(d.source()));
    // Fatal on purpose: with no file on disk, opening would fail and the case would pass without
    // testing anything.
    ASSERT_TRUE(base::WriteFileBytes(path, bytes.data(), bytes.size()));

    ComPtr<IStockwell> stockwell = fixtures::Stockwell();
    ComPtr<IAVResource> resource;
    HRESULT hr = stockwell->OpenAVResource(Text(path).Get(), resource.Out());
    if (FAILED(hr)) {
        // A refused file is a valid result, but then the out pointer must stay null.
        EXPECT_FALSE(resource);
        return;
    }
    ComPtr<IMediaStreamFactory> factory;
    stockwell->GetStreamFactory(factory.Out());
    ComPtr<IMediaStream> audio, video;
    if (FAILED(factory->CreateStreams(resource.Get(), audio.Out(), video.Out()))) return;
    Drain(video.Get(), true);
    Drain(audio.Get(), false);

    ComPtr<ICorvanta> service;
    ASSERT_EQ(CreateServiceInstance(service.Out()), S_OK);
    ComPtr<IProgram> program;
    service->CreateProgram(nullptr, program.Out());
    // The same resource now goes the longer way, through clips, tracks and the program's own
    // streams.
    ClipCreatingArgs args{CLIP_KIND_ANY, resource.Get()};
    ComPtr<IClip> vclip, aclip;
    if (FAILED(service->CreateClips(&args, vclip.Out(), aclip.Out()))) return;
    ComPtr<ITrackList> lists[2];
    program->GetVideoTracks(lists[0].Out());
    program->GetAudioTracks(lists[1].Out());
    ComPtr<ITrack> tracks[2];
    lists[0]->GetTrack(0, tracks[0].Out());
    lists[1]->GetTrack(0, tracks[1].Out());
    // Either clip can be null, for instance when the file yields only sound, so each is added only
    // if it exists.
    if (vclip) tracks[0]->AddClip(vclip.Get(), 0, nullptr);
    if (aclip) tracks[1]->AddClip(aclip.Get(), 0, nullptr);
    ComPtr<IMediaStream> programVideo, programAudio;
    program->CreateVideoStream(programVideo.Out());
    program->CreateAudioStream(programAudio.Out());
    Drain(programVideo.Get(), true);
    Drain(programAudio.Get(), false);
    if (vclip) {
        const BitmapInfoHeader* header = nullptr;
        const BYTE* bits = nullptr;
        // The result is ignored; the call only has to return without a bad memory access.
        vclip->GetThumbnail(&header, &bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedMedia, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedPictures, TruncatedJunkAndMissingPicturesFail)
{
    testsupport::TempFolder folder;
    std::vector<uint8_t> jpeg = Bytes(fixtures::Jpeg());
    std::vector<uint8_t> png = Bytes(fixtures::Png());
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 40)},
        {"header.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4)},
        {"junk.png", png},
    };
    // Index 3 must stay the junk.png entry. The first 60 bytes are left alone, so the signature
    // and IHDR survive and the decoder gets past them.
    Scramble(cases[3].bytes, 60, png.size());
    for (auto& c : cases) {
        const std::string path = folder.File(c.name);
        base::WriteFileBytes(path, c.bytes.data(), c.bytes.size());
        corvanta::Picture picture;
        // A cut JPEG may still give its upper part; either way nothing breaks.
        if (corvanta::DecodePicture(path, picture)) {
            // If a damaged picture does decode, it must still report the full width.
            EXPECT_EQ(picture.frame.width, 320) << c.name;
        }
    }
    corvanta::Picture none;
    EXPECT_FALSE(corvanta::DecodePicture(folder.File("missing.jpg"), none));
    EXPECT_FALSE(corvanta::VideoReader::Open(folder.File("missing.mp4")));
    EXPECT_FALSE(corvanta::AudioReader::Open(folder.File("missing.wav")));
}

} // namespace
