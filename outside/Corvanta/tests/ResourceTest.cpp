// Resources, their decoder streams and the transition list, on media made by
// the ffmpeg command line.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "base/File.h"
#include "testing/StreamProbe.h"
#include "testing/TestSupport.h"

using com::ComPtr;
using fixtures::OpenAV;
using fixtures::Text;

namespace {

// Opens small media files through the interfaces that fixtures::Stockwell hands out and checks
// what comes back against known sizes and lengths or against the ffmpeg and ffprobe tools. Most
// stream tests take one path: OpenAV gives a resource, StreamsOf splits it into a sound and a
// picture stream, and InfoOf describes one of them. A stream holds a position, so the calls have
// an order: Seek places it, ReadSample gives the sample there, and MoveNext steps on, returning 1
// while there is more. The remaining tests cover failed opens, still pictures, bit rates and the
// transition manager's list.
struct Streams {
    ComPtr<IMediaStream> audio;
    ComPtr<IMediaStream> video;
};

// A kind of stream the file lacks leaves its pointer empty while CreateStreams still returns S_OK,
// so callers check the pointers before use. Several callers pass a resource held only by a
// temporary pointer, so the streams have to go on working after the caller's reference is gone.
Streams StreamsOf(IMediaResource* resource)
{
    ComPtr<IMediaStreamFactory> factory;
    EXPECT_EQ(fixtures::Stockwell()->GetStreamFactory(factory.Out()), S_OK);
    Streams s;
    EXPECT_EQ(factory->CreateStreams(resource, s.audio.Out(), s.video.Out()), S_OK);
    return s;
}

ComPtr<IStreamInfo> InfoOf(IMediaStream* stream)
{
    ComPtr<IStreamInfo> info;
    EXPECT_EQ(stream->GetStreamInfo(info.Out()), S_OK);
    return info;
}

struct VideoCase {
    const char* name;
    // A function rather than a string, so the path is asked for when a test runs and not while the
    // table is being initialised.
    const std::string& (*path)();
    int tolerance; // 0: the very pixels FFmpeg decodes
};

const VideoCase kVideoCases[] = {
    {"H264", &fixtures::H264Mp4, 0},
    {"Mpeg2", &fixtures::Mpeg2Ps, 0},
    // Full-range JPEG pictures go through a range conversion; the rounding of
    // our scaler and the command line's may differ by a step.
    {"Mjpeg", &fixtures::MjpegAvi, 2},
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoFileTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoFileTest, ProbeGivesStreamsAndLengthsToTheFrame)
{
    ComPtr<IAVResource> r = OpenAV(GetParam().path());
    ASSERT_TRUE(r);
    INT videos = 0, audios = 0;
    EXPECT_EQ(r->GetVideoInfoCount(&videos), S_OK);
    EXPECT_EQ(r->GetAudioInfoCount(&audios), S_OK);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);
    ComPtr<IVideoInfo> vi;
    ASSERT_EQ(r->GetVideoStreamInfo(0, vi.Out()), S_OK);
    LONGLONG length = 0;
    EXPECT_EQ(vi->GetStreamLength(&length), S_OK);
    // Lengths count units of 100 ns: 2 s is 20,000,000, times 25 over 1e7 gives 50 frames.
    // Rounding lets the length be off by less than half a frame.
    EXPECT_EQ(std::llround(length * 25.0 / 1e7), 50);
    INT w = 0, h = 0;
    EXPECT_EQ(r->GetValuePair(&w, &h), S_OK);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);

    Streams s = StreamsOf(r.Get());
    ASSERT_TRUE(s.video && s.audio);
    ComPtr<IStreamInfo> info = InfoOf(s.video.Get());
    EXPECT_EQ(info->GetStreamType(), STREAM_TYPE_VIDEO);
    EXPECT_EQ(info->GetVideoFormat()->frameCount, 50);
    EXPECT_DOUBLE_EQ(info->GetVideoFormat()->frameRate, 25.0);
    EXPECT_EQ(info->GetVideoFormat()->reserved[0], 4); // display aspect 4:3
    EXPECT_EQ(info->GetVideoFormat()->reserved[1], 3);
    EXPECT_NEAR(info->GetDuration(), 2.0, 1e-9);
    ComPtr<IStreamInfo> audio = InfoOf(s.audio.Get());
    EXPECT_EQ(audio->GetAudioFormat()->sampleRate, 48000);
    EXPECT_EQ(audio->GetAudioFormat()->channels, 2);
    // Looser than the picture's bound, as the sound need not end exactly with the last frame.
    EXPECT_NEAR(audio->GetDuration(), 2.0, 0.05);
}

TEST_P(VideoFileTest, FrameAtTimeIsFfmpegsFrameForwardAndBackward)
{
    const std::string path = GetParam().path();
    Streams s = StreamsOf(OpenAV(path).Get());
    ASSERT_TRUE(s.video);
    // The order matters: 37 jumps ahead from a fresh stream, 3 goes back, 4 is the very next
    // frame, 49 is the last one and 0 returns to the start.
    for (int index : {37, 3, 4, 49, 0}) {
        SCOPED_TRACE(index);
        // Seek returns the time it landed on, here the exact start of the frame asked for.
        EXPECT_NEAR(s.video->Seek(index / 25.0, 0), index / 25.0, 1e-9);
        MediaSample* sample = s.video->ReadSample();
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->kind, MEDIA_SAMPLE_VIDEO);
        // One frame at 25 per second lasts 400,000 units of 100 ns, so frame 37 stands at
        // 14,800,000, or 1.48 s.
        EXPECT_EQ(sample->timestamp, index * 400000LL);
        EXPECT_EQ(sample->timestamp2, sample->timestamp);
        EXPECT_EQ(sample->duration, 400000);
        EXPECT_LE(fixtures::MaxDifference(fixtures::Packed(*sample), fixtures::FfmpegFrame(path, index)),
                  GetParam().tolerance);
    }
}

TEST_P(VideoFileTest, StepsThroughEveryFrameOnce)
{
    Streams s = StreamsOf(OpenAV(GetParam().path()).Get());
    ASSERT_TRUE(s.video);
    s.video->Seek(0.0, 0);
    int frames = 0;
    // Below zero, so that the first frame, at timestamp 0, passes the strict comparison.
    LONGLONG previous = -1;
    do {
        // Read before moving, since Seek already stands on a frame: 50 frames take 49 successful
        // moves, and the 50th call ends the loop.
        MediaSample* sample = s.video->ReadSample();
        ASSERT_NE(sample, nullptr);
        EXPECT_GT(sample->timestamp, previous);
        previous = sample->timestamp;
        ++frames;
    } while (s.video->MoveNext() == 1);
    EXPECT_EQ(frames, 50);
    // Asking again at the end gives the same answer and does not wrap round to the start.
    EXPECT_EQ(s.video->MoveNext(), 0);
}

// The case's name becomes the test's suffix, as in StepsThroughEveryFrameOnce/H264, so it must be
// unique and hold only characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Formats, VideoFileTest, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// All samples of an audio stream from `seconds` to its end, interleaved.
std::vector<int16_t> ReadAll(IMediaStream* stream, double seconds)
{
    std::vector<int16_t> all;
    stream->Seek(seconds, 0);
    do {
        MediaSample* s = stream->ReadSample();
        // No sample at this position ends the reading, and the caller gets what was gathered so
        // far, possibly nothing.
        if (!s) break;
        EXPECT_EQ(s->kind, MEDIA_SAMPLE_AUDIO);
        const int16_t* data = s->data;
        // The length is in bytes and a value takes two, so 4096 bytes add 2048 values, or 1024 for
        // each of two channels.
        all.insert(all.end(), data, data + s->length / 2);
    } while (stream->MoveNext() == 1);
    return all;
}

TEST(AudioStream, SampleCountsAndSamplesAgreeAcrossSeeks)
{
    for (const std::string& path : {fixtures::Wav(), fixtures::Mp3(), fixtures::Aac()}) {
        SCOPED_TRACE(path);
        Streams s = StreamsOf(OpenAV(path).Get());
        ASSERT_TRUE(s.audio);
        EXPECT_FALSE(s.video);
        ComPtr<IStreamInfo> info = InfoOf(s.audio.Get());
        const int rate = info->GetAudioFormat()->sampleRate;
        // Counts sample frames, not values: one second at 48000 gives 48000 here and 96000
        // interleaved stereo values in the vector.
        const size_t total = size_t(std::llround(info->GetDuration() * rate));
        EXPECT_EQ(rate, 48000);
        EXPECT_NEAR(info->GetDuration(), 1.0, 0.06);

        std::vector<int16_t> whole = ReadAll(s.audio.Get(), 0.0);
        EXPECT_EQ(whole.size(), total * 2);
        // Uses the same stream, now at its end, so this also checks seeking backward after a full
        // read.
        std::vector<int16_t> tail = ReadAll(s.audio.Get(), 0.6);
        // Rounded before doubling, so the offset is even and left stays compared with left: 0.6 s
        // is 28800 frames, or 57600 values.
        const size_t skipped = size_t(std::llround(0.6 * rate)) * 2;
        // Has to stop the test on a mismatch, because the comparisons below index one vector by
        // the size of the other.
        ASSERT_EQ(tail.size(), whole.size() - skipped);
        if (path == fixtures::Wav()) {
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + skipped));
        } else {
            // Compressed audio restarts its decoder after a seek: the first
            // frame may differ slightly, later samples match closely.
            int worst = 0;
            // Only the second half is compared. For a one-second file the tail has 38400 values,
            // so checking starts 0.2 s after the seek, past the decoder's restart.
            for (size_t i = tail.size() / 2; i < tail.size(); ++i)
                worst = std::max(worst, std::abs(tail[i] - whole[skipped + i]));
            EXPECT_LT(worst, 400);
        }
        // Silence would agree with itself across seeks, so the sound must also be shown to be
        // there.
        int peak = 0;
        for (int16_t v : whole) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 1000);
    }
}

TEST(AVResource, FilesWithOneKindOfStream)
{
    Streams videoOnly = StreamsOf(OpenAV(fixtures::VideoOnly()).Get());
    EXPECT_TRUE(videoOnly.video);
    EXPECT_FALSE(videoOnly.audio);
    ComPtr<IAVResource> wav = OpenAV(fixtures::Wav());
    // Starts at a value the call should not give, so a 0 below proves that it was written.
    INT count = -1;
    wav->GetVideoInfoCount(&count);
    EXPECT_EQ(count, 0);
    ComPtr<IVideoInfo> none;
    EXPECT_TRUE(FAILED(wav->GetVideoStreamInfo(0, none.Out())));
}

TEST(AVResource, OpeningFailuresAreResults)
{
    testsupport::TempFolder folder;
    const std::string random = folder.File("noise.mp4");
    std::vector<uint8_t> noise(20000);
    uint32_t x = 12345;
    // A fixed seed gives the same bytes on each run. The unsigned product wraps modulo 2^32, and
    // bits 16 to 23 are taken because the low bits of such a generator repeat quickly. The first
    // step gives x = 3554416254 and the byte 220.
    for (auto& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    ASSERT_TRUE(base::WriteFileBytes(random, noise.data(), noise.size()));
    ComPtr<IStockwell> s = fixtures::Stockwell();
    ComPtr<IAVResource> r;
    EXPECT_EQ(s->OpenAVResource(Text(folder.File("missing.mp4")).Get(), r.Out()), HRESULT_FILE_NOT_FOUND);
    EXPECT_TRUE(FAILED(s->OpenAVResource(Text(random).Get(), r.Out())));
    // A failed open must leave the caller's pointer empty.
    EXPECT_FALSE(r);
    EXPECT_EQ(s->OpenAVResource(nullptr, r.Out()), E_INVALIDARG);
    ComPtr<IMediaResource> m;
    EXPECT_EQ(s->CreateMediaResource(Text(folder.File("missing.wav")).Get(), m.Out()), HRESULT_FILE_NOT_FOUND);
}

TEST(AVResource, MediaFilesCannotMakeTheDemuxerOpenOtherFiles)
{
    testsupport::TempFolder folder;
    // The segment is a playable file lying beside both lists, so a refusal below cannot come from
    // the segment being absent.
    std::filesystem::copy_file(fixtures::Mpeg2Ps(), folder.File("segment.mpg"));
    const std::string playlist = folder.File("playlist.mp4");
    base::WriteFileText(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nsegment.mpg\n#EXT-X-ENDLIST\n");
    const std::string list = folder.File("list.mp4");
    base::WriteFileText(list, "ffconcat version 1.0\nfile 'segment.mpg'\n");
    for (const std::string& path : {playlist, list}) {
        ComPtr<IAVResource> r;
        EXPECT_TRUE(FAILED(fixtures::Stockwell()->OpenAVResource(Text(path).Get(), r.Out()))) << path;
    }
}

TEST(AVResource, ResourceInfoAndNames)
{
    ComPtr<IAVResource> r = OpenAV(fixtures::H264Mp4());
    base::Bstr path, name;
    EXPECT_EQ(r->GetResourcePath(path.Out()), S_OK);
    EXPECT_EQ(path.View(), Text(fixtures::H264Mp4()).View());
    EXPECT_EQ(r->GetName(name.Out()), S_OK);
    EXPECT_EQ(name.View(), u"h264.mp4");
    ComPtr<IMediaStreamFactory> factory;
    fixtures::Stockwell()->GetMediaStreamFactory(factory.Out());
    ComPtr<IStreamInfo> info;
    ASSERT_EQ(factory->GetResourceInfo(r.Get(), info.Out()), S_OK);
    EXPECT_NEAR(info->GetDuration(), 2.0, 0.05);
    // The code is stored with its first letter in the lowest byte: 0x61 is a, 0x76 v, 0x63 c and
    // 0x31 the digit 1.
    EXPECT_EQ(info->GetFourCC(), 0x31637661); // "avc1"
    base::Bstr format;
    EXPECT_EQ(info->GetText1(format.Out()), S_OK);
    EXPECT_FALSE(format.Empty());
}

// The bit rate field of the file information and of the video decoder's
// description carries the video stream's rate: the stream's own figure where
// the container keeps one, else the file's rate less the sound's.
TEST(AVResource, BitRateFieldTellsTheVideoRate)
{
    testsupport::TempFolder folder;
    const std::string mkv = folder.File("h264.mkv");
    // Matroska written this way carries no bit rate for the stream, which forces the fallback.
    // With -an there is no sound whose rate would have to be taken off.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", "-b:v", "300k", "-an", mkv}));
    struct Case {
        std::string path;
        // True where ffprobe reports a rate for the video stream itself, so that an exact match
        // can be asked for.
        bool streamKnown;
    };
    for (const Case& c : {Case{fixtures::H264Mp4(), true}, Case{fixtures::MjpegAvi(), true}, Case{mkv, false}}) {
        SCOPED_TRACE(c.path);
        auto probe = testsupport::ProbeStreams(c.path);
        std::string fileRate;
        testsupport::Run(
            {"ffprobe", "-v", "error", "-show_entries", "format=bit_rate", "-of", "default=nw=1:nk=1", c.path},
            &fileRate);
        ComPtr<IAVResource> r = OpenAV(c.path);
        ComPtr<IMediaStreamFactory> factory;
        fixtures::Stockwell()->GetMediaStreamFactory(factory.Out());
        ComPtr<IStreamInfo> info;
        ASSERT_EQ(factory->GetResourceInfo(r.Get(), info.Out()), S_OK);
        if (c.streamKnown) {
            EXPECT_EQ(std::to_string(info->GetParam3()), probe["video.bit_rate"]);
        } else {
            // Checks the premise first: if ffprobe did know a rate, this case would no longer
            // exercise the fallback.
            EXPECT_EQ(probe["video.bit_rate"], "N/A");
            EXPECT_GT(info->GetParam3(), 0);
            // The file's rate also counts the container's own bytes, so it is an upper bound for
            // the picture's.
            EXPECT_LE(info->GetParam3(), std::stoll(fileRate));
        }
        ComPtr<IStreamInfo> decoded;
        ASSERT_EQ(StreamsOf(r.Get()).video->GetStreamInfo(decoded.Out()), S_OK);
        EXPECT_EQ(decoded->GetParam3(), info->GetParam3());
    }
}

TEST(PhotoResource, DecodesRasterPicturesAndRefusesOtherFiles)
{
    ComPtr<IStockwell> s = fixtures::Stockwell();
    for (const std::string& path : {fixtures::Jpeg(), fixtures::Png()}) {
        ComPtr<IMediaResource> photo;
        ASSERT_EQ(s->OpenPhotoResource(Text(path).Get(), photo.Out()), S_OK) << path;
        INT w = 0, h = 0, type = 0;
        EXPECT_EQ(photo->GetValuePair(&w, &h), S_OK);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        photo->GetType(&type);
        EXPECT_EQ(type, RESOURCE_TYPE_PHOTO);
    }
    // A large picture keeps its own size for callers; what is kept in memory
    // is smaller, and a still stream of it shows it.
    testsupport::TempFolder folder;
    const std::string large = folder.File("large.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=4000x3000", "-frames:v", "1", large}));
    ComPtr<IMediaResource> big;
    ASSERT_EQ(s->OpenPhotoResource(Text(large).Get(), big.Out()), S_OK);
    INT bw = 0, bh = 0;
    big->GetValuePair(&bw, &bh);
    EXPECT_EQ(bw, 4000);
    EXPECT_EQ(bh, 3000);
    ComPtr<IMediaStreamFactory> factory;
    s->GetStreamFactory(factory.Out());
    ComPtr<IMediaStream> still;
    // A null sound pointer is accepted when only the picture is wanted.
    ASSERT_EQ(factory->CreateStreams(big.Get(), nullptr, still.Out()), S_OK);
    MediaSample* frame = still->ReadSample();
    ASSERT_NE(frame, nullptr);
    // Both sides shrink by the same factor, 0.32, so 4000x3000 becomes 1280x960 and keeps its 4:3
    // shape.
    EXPECT_EQ(frame->width, 1280);
    EXPECT_EQ(frame->height, 960);

    const std::string svg = folder.File("picture.svg");
    base::WriteFileText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    const std::string ps = folder.File("picture.jpg");
    // PostScript under a .jpg name: the refusal has to follow the contents, not the extension.
    base::WriteFileText(ps, "%!PS-Adobe-3.0\n0 0 moveto showpage\n");
    // A folder and a named pipe are refused at once, the pipe not waited on.
    const std::string pipe = folder.File("pipe.png");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    for (const std::string& path : {svg, ps, fixtures::Wav(), folder.File("missing.png"), folder.Path(), pipe}) {
        ComPtr<IMediaResource> photo;
        EXPECT_TRUE(FAILED(s->OpenPhotoResource(Text(path).Get(), photo.Out()))) << path;
        EXPECT_FALSE(photo);
    }
}

TEST(TransitionList, NoneFirstThenEveryTransition)
{
    ComPtr<IVideoTransMgr> manager;
    ASSERT_EQ(fixtures::Stockwell()->GetTransitionManager(manager.Out()), S_OK);
    EXPECT_EQ(manager->Init(), S_OK);
    INT count = 0;
    manager->GetCount(&count);
    // Stops the test on a short list, since names[0] is read after the loop.
    ASSERT_GT(count, 1);
    std::vector<std::u16string> names;
    for (INT i = 0; i < count; ++i) {
        ComPtr<ITransitionResource> t;
        ASSERT_EQ(manager->GetTransition(i, t.Out()), S_OK);
        base::Bstr name;
        t->GetName(name.Out());
        names.push_back(name.Str());
        INT type = 0;
        t->GetType(&type);
        EXPECT_EQ(type, RESOURCE_TYPE_TRANSITION);
    }
    EXPECT_EQ(names[0], u"None");
    // The transition manager's list follows, without its own "None": the
    // front end shows this list and must offer "None" once.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"None"), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), u"Fade"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Slide"), names.end());
    ComPtr<ITransitionResource> first;
    ASSERT_EQ(manager->GetTransition(0, first.Out()), S_OK);
    INT id = 0;
    first->GetTransitionValue(&id);
    // The "None" entry is marked by -1 as its transition value, apart from its place at index 0.
    EXPECT_EQ(id, -1);
    ComPtr<ITransitionResource> past;
    // Valid indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(manager->GetTransition(count, past.Out()), E_INVALIDARG);
    EXPECT_EQ(manager->GetTransition(-1, past.Out()), E_INVALIDARG);
}

} // namespace
