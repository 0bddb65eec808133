// Clips, tracks and programs, and the streams a program renders.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "Bindery.h"
#include "Fixtures.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/Server.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"
#include "testing/TestSupport.h"

using com::ComPtr;
using fixtures::OpenAV;
using fixtures::Text;

namespace {

// Times in this interface are whole 100-nanosecond ticks, while streams seek and report durations
// in seconds as doubles. At the 25 frames a second used below, one frame lasts 400000 ticks.
constexpr LONGLONG kSecond = 10000000;

// One service with one program and its first video and first audio track, built anew for each
// test. The helpers return their pointers by value, and gtest's ASSERT macros need a void
// function, so a failing call is recorded with EXPECT and leaves a null pointer for the caller to
// test.
struct Timeline {
    ComPtr<ICorvanta> service;
    ComPtr<IProgram> program;
    ComPtr<ITrack> video;
    ComPtr<ITrack> audio;

    Timeline()
    {
        EXPECT_EQ(CreateServiceInstance(service.Out()), S_OK);
        unsigned char scratch[516] = {};
        EXPECT_EQ(service->CreateProgram(scratch, program.Out()), S_OK);
        video = Track(true);
        audio = Track(false);
    }
    // GetTrack's result is deliberately not checked: for an index past the end the pointer stays
    // null, which is how the first test shows that a new program has no track 1.
    ComPtr<ITrack> Track(bool isVideo, INT index = 0)
    {
        ComPtr<ITrackList> list;
        EXPECT_EQ(isVideo ? program->GetVideoTracks(list.Out()) : program->GetAudioTracks(list.Out()), S_OK);
        ComPtr<ITrack> t;
        list->GetTrack(index, t.Out());
        return t;
    }
    // The video and audio clips of a media file.
    std::pair<ComPtr<IClip>, ComPtr<IClip>> Clips(const std::string& path)
    {
        ComPtr<IAVResource> r = OpenAV(path);
        // The argument struct carries a raw pointer, so `r` must stay in scope until CreateClips
        // returns. With CLIP_KIND_ANY the call succeeds even when the file has only pictures or
        // only sound, and the clip of the other kind is then null.
        ClipCreatingArgs args{CLIP_KIND_ANY, r.Get()};
        std::pair<ComPtr<IClip>, ComPtr<IClip>> c;
        EXPECT_EQ(service->CreateClips(&args, c.first.Out(), c.second.Out()), S_OK);
        return c;
    }
    // Makes a single clip of a stated kind, as photos and transitions need. The kind must suit the
    // resource. A mismatch is answered with E_INVALIDARG, so the test of that case calls the
    // service directly instead of this helper.
    ComPtr<IClip> Clip(INT kind, IMediaResource* resource)
    {
        ClipCreatingArgs args{kind, resource};
        ComPtr<IClip> c;
        EXPECT_EQ(service->CreateClip(&args, c.Out()), S_OK);
        return c;
    }
    // Each call asks the program for another stream with its own read position. It follows later
    // edits to the tracks, so it may be made before or after the clips are added.
    ComPtr<IMediaStream> VideoStream()
    {
        ComPtr<IMediaStream> s;
        EXPECT_EQ(program->CreateVideoStream(s.Out()), S_OK);
        return s;
    }
    ComPtr<IMediaStream> AudioStream()
    {
        ComPtr<IMediaStream> s;
        EXPECT_EQ(program->CreateAudioStream(s.Out()), S_OK);
        return s;
    }
};

// Reads the track element at `path` of an XML text into `track`; what
// ReadTrack answers, or E_UNEXPECTED when the text or the element is missing.
HRESULT ReadTrackXml(ITrack* track, const std::u16string& xml, const char16_t* path)
{
    XMLParse parser;
    if (!parser.LoadXML(xml.c_str())) return E_UNEXPECTED;
    // With a null parent the path is looked up from the document itself, so it has to begin with
    // the root element, as in Root/SlideShowVideoTrack or plain T.
    IXMLDOMNode* node = parser.FindNode(nullptr, path, 0);
    if (!node) return E_UNEXPECTED;
    ComPtr<ITrackPersist> persist;
    HRESULT hr = track->QueryInterface(IID_ITrackPersist, persist.OutVoid());
    // A failure here falls through instead of returning, because the node found above still has to
    // be handed back to the parser.
    if (SUCCEEDED(hr)) hr = persist->ReadTrack(&parser, node);
    parser.ReleaseNode(&node);
    return hr;
}

// The track written as the element Root/SlideShowVideoTrack of an XML text;
// empty when writing fails.
std::u16string WriteTrackXml(ITrack* saved)
{
    XMLMake maker(1, nullptr);
    IXMLDOMNode* root = maker.AddNode(nullptr, u"Root");
    IXMLDOMNode* track = maker.AddNode(root, u"SlideShowVideoTrack");
    ComPtr<ITrackPersist> persist;
    HRESULT hr = saved->QueryInterface(IID_ITrackPersist, persist.OutVoid());
    if (SUCCEEDED(hr)) hr = persist->WriteTrack(&maker, track);
    // Closed child first, then parent, and on the failure path too. The text is fetched only once
    // both elements are closed.
    maker.CloseNode(&track);
    maker.CloseNode(&root);
    std::u16string xml;
    // Clearing covers a failed write as well as a failed GetXML, so callers can rely on empty() as
    // the only sign of failure.
    if (FAILED(hr) || !maker.GetXML(xml)) xml.clear();
    return xml;
}

// The length in seconds, or -1.0 when the stream gives no info, a value no real length can equal.
// The info is fetched afresh on each call, so a change made to the clips in between shows up.
double DurationOf(IMediaStream* s)
{
    ComPtr<IStreamInfo> info;
    EXPECT_EQ(s->GetStreamInfo(info.Out()), S_OK);
    return info ? info->GetDuration() : -1.0;
}

TEST(Program, NewProgramHoldsTrackZeroInBothLists)
{
    Timeline t;
    ASSERT_TRUE(t.video);
    ASSERT_TRUE(t.audio);
    EXPECT_FALSE(t.Track(true, 1));
    // Starting at -1 tells a count of zero that was really written from a parameter left
    // untouched.
    INT count = -1;
    EXPECT_EQ(t.video->GetClipCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    ComPtr<IClip> none;
    EXPECT_TRUE(FAILED(t.video->GetClip(0, none.Out())));
    INT scale = 0;
    t.video->GetTimeScale(&scale);
    EXPECT_EQ(scale, kSecond);
}

// A track can be queried for IMediaStream and read without going through the program. The test
// compares such a stream with the program's own, both in format and in pixels.
TEST(Track, AnswersAsTheStreamOfItsOwnClips)
{
    Timeline t;
    auto [video, audio] = t.Clips(fixtures::H264Mp4());
    // The picture clip is cut to its first second and placed at 0.5 s, so the track lasts 0.5 +
    // 1.0 = 1.5 s. The empty half second before it counts towards the length.
    video->SetOutPoint(kSecond, nullptr);
    t.video->AddClip(video.Get(), kSecond / 2, nullptr);
    t.audio->AddClip(audio.Get(), 0, nullptr);

    ComPtr<IMediaStream> pictures, sound;
    ASSERT_EQ(t.video->QueryInterface(IID_IMediaStream, pictures.OutVoid()), S_OK);
    ASSERT_EQ(t.audio->QueryInterface(IID_IMediaStream, sound.OutVoid()), S_OK);
    ComPtr<IStreamInfo> info;
    ASSERT_EQ(pictures->GetStreamInfo(info.Out()), S_OK);
    EXPECT_EQ(info->GetStreamType(), STREAM_TYPE_VIDEO);
    EXPECT_EQ(info->GetVideoFormat()->width, 160);
    EXPECT_EQ(info->GetVideoFormat()->height, 120);
    EXPECT_DOUBLE_EQ(info->GetDuration(), 1.5);
    ASSERT_EQ(sound->GetStreamInfo(info.Out()), S_OK);
    EXPECT_EQ(info->GetStreamType(), STREAM_TYPE_AUDIO);
    EXPECT_EQ(info->GetAudioFormat()->sampleRate, 48000);
    EXPECT_EQ(info->GetAudioFormat()->channels, 2);
    // The sound clip is not trimmed, so the whole file of about 2 s is expected. The tolerance is
    // there because the sound need not end exactly on the 2 s mark.
    EXPECT_NEAR(info->GetDuration(), 2.0, 0.05);

    // The frame at 1 s is the clip's frame at 0.5 s, as in the program's stream.
    pictures->Seek(1.0, 0);
    ComPtr<IMediaStream> program = t.VideoStream();
    program->Seek(1.0, 0);
    EXPECT_EQ(
        fixtures::MaxDifference(fixtures::Packed(*pictures->ReadSample()), fixtures::Packed(*program->ReadSample())),
        0);
}

// Setters clamp instead of failing, and report the value they really applied through the optional
// last parameter. The steps build on each other, so their order matters to the expected numbers.
TEST(Clip, TimesAreTheClipsOwnAndClampedToTheSource)
{
    Timeline t;
    auto [video, audio] = t.Clips(fixtures::H264Mp4());
    ASSERT_TRUE(video && audio);
    INT base = 0;
    EXPECT_EQ(video->GetTimeBase(&base), S_OK);
    EXPECT_EQ(base, kSecond);
    EXPECT_EQ(video->GetClipKind(), CLIP_KIND_MEDIA);
    EXPECT_EQ(video->GetFullLength(), 2 * kSecond);
    EXPECT_EQ(video->GetLength(), 2 * kSecond);

    LONGLONG applied = 0;
    // The source is 2 s long, so an out point of 5 s is pulled back to 2 s and the call still
    // succeeds.
    EXPECT_EQ(video->SetOutPoint(5 * kSecond, &applied), S_OK);
    EXPECT_EQ(applied, 2 * kSecond);
    EXPECT_EQ(video->SetInPoint(kSecond / 2, &applied), S_OK);
    EXPECT_EQ(applied, kSecond / 2);
    // With the in point at 0.5 s, an out point of 0.25 s would give a negative length. It is
    // raised to one tick after the in point, 5000001, so a clip keeps a length of at least one
    // tick.
    EXPECT_EQ(video->SetOutPoint(kSecond / 4, &applied), S_OK);
    EXPECT_EQ(applied, kSecond / 2 + 1);
    // The last parameter may be null when the applied value is of no interest. The length becomes
    // 1.5 - 0.5 = 1 s.
    EXPECT_EQ(video->SetOutPoint(3 * kSecond / 2, nullptr), S_OK);
    EXPECT_EQ(video->GetLength(), kSecond);

    ComPtr<IClip> copy;
    ASSERT_EQ(video->CloneClip(copy.Out()), S_OK);
    LONGLONG in = 0, out = 0;
    copy->GetInPoint(&in);
    copy->GetOutPoint(&out);
    EXPECT_EQ(in, kSecond / 2);
    EXPECT_EQ(out, 3 * kSecond / 2);
    // Moving the copy's in point must leave the original at 0.5 s, which would not hold if the two
    // shared their trim values.
    copy->SetInPoint(0, nullptr);
    video->GetInPoint(&in);
    EXPECT_EQ(in, kSecond / 2); // the copy is its own clip

    ComPtr<IAudioClipProcessor> fades;
    ASSERT_EQ(audio->QueryInterface(IID_IAudioClipProcessor, fades.OutVoid()), S_OK);
    // Two different values, so that a clone which swapped fade-in and fade-out would be noticed.
    EXPECT_EQ(fades->SetFade(300, 700), S_OK);
    ComPtr<IClip> audioCopy;
    audio->CloneClip(audioCopy.Out());
    ComPtr<IAudioClipProcessor> copiedFades;
    ASSERT_EQ(audioCopy->QueryInterface(IID_IAudioClipProcessor, copiedFades.OutVoid()), S_OK);
    INT fadeIn = 0, fadeOut = 0;
    copiedFades->GetFade(&fadeIn, &fadeOut);
    EXPECT_EQ(fadeIn, 300);
    EXPECT_EQ(fadeOut, 700);

    ComPtr<IMediaResource> resource;
    EXPECT_EQ(video->GetClipResource(resource.Out()), S_OK);
    base::Bstr path;
    resource->GetResourcePath(path.Out());
    EXPECT_EQ(path.View(), Text(fixtures::H264Mp4()).View());
}

// The pair's places are fixed, pictures first and sound second, and the side without a stream is
// null. Callers have to test each side before using it.
TEST(Clip, FilesWithOneKindOfStreamGiveOneClip)
{
    Timeline t;
    auto videoOnly = t.Clips(fixtures::VideoOnly());
    EXPECT_TRUE(videoOnly.first);
    EXPECT_FALSE(videoOnly.second);
    auto audioOnly = t.Clips(fixtures::Wav());
    EXPECT_FALSE(audioOnly.first);
    EXPECT_TRUE(audioOnly.second);
}

// Covers the track's bookkeeping: clips are indexed by start time and not by order of adding,
// starts are clamped at both ends, and a start belongs to the pairing of clip and track. Clip `a`
// is carried from step to step, so later expectations depend on earlier calls.
TEST(Track, PlacesMovesAndRemovesClipsInTimeOrder)
{
    Timeline t;
    auto [a, audioA] = t.Clips(fixtures::H264Mp4());
    auto [b, audioB] = t.Clips(fixtures::VideoOnly());
    LONGLONG actual = -1;
    EXPECT_EQ(t.video->AddClip(a.Get(), 3 * kSecond, &actual), S_OK);
    EXPECT_EQ(actual, 3 * kSecond);
    // A negative start is raised to 0 and not refused. This puts `b`, added second, in front of
    // `a` at index 0.
    EXPECT_EQ(t.video->AddClip(b.Get(), -5, &actual), S_OK);
    EXPECT_EQ(actual, 0);
    // The same clip is refused even at a free time, since a track finds a clip's start by the clip
    // itself and two entries would make that ambiguous.
    EXPECT_TRUE(FAILED(t.video->AddClip(a.Get(), 0, nullptr))); // once per track

    ComPtr<IClip> first;
    ASSERT_EQ(t.video->GetClip(0, first.Out()), S_OK);
    EXPECT_TRUE(IsSameObject(first.Get(), b.Get()));
    LONGLONG start = -1, end = -1;
    EXPECT_EQ(t.video->GetClipSpan(a.Get(), &start, &end), S_OK);
    EXPECT_EQ(start, 3 * kSecond);
    // The end is the start plus the clip's length: 3 s + 2 s = 5 s.
    EXPECT_EQ(end, 5 * kSecond);

    // Moving `b` from 0 to 6 s takes it past `a`, which starts at 3 s, so the indexes swap. An
    // index taken before a move cannot be relied on afterwards.
    EXPECT_EQ(t.video->MoveClip(b.Get(), 6 * kSecond, &actual), S_OK);
    ASSERT_EQ(t.video->GetClip(0, first.Out()), S_OK);
    EXPECT_TRUE(IsSameObject(first.Get(), a.Get()));

    // One clip on two tracks at different starts.
    Timeline other;
    EXPECT_EQ(other.video->AddClip(a.Get(), kSecond, nullptr), S_OK);
    EXPECT_EQ(other.video->GetClipStart(a.Get(), &start), S_OK);
    EXPECT_EQ(start, kSecond);
    EXPECT_EQ(t.video->GetClipStart(a.Get(), &start), S_OK);
    EXPECT_EQ(start, 3 * kSecond);

    // The removal loop callers use ends when GetClip fails.
    ComPtr<IClip> c;
    int removed = 0;
    // Index 0 is asked for each time because the clips behind a removed one move down. Counting an
    // index upwards would skip every second clip.
    while (SUCCEEDED(t.video->GetClip(0, c.Out()))) {
        EXPECT_EQ(t.video->RemoveClip(c.Get()), S_OK);
        ++removed;
    }
    EXPECT_EQ(removed, 2);
    EXPECT_TRUE(FAILED(t.video->RemoveClip(a.Get())));
    // The removed clip is unknown to this track, although it still sits on the other timeline's
    // track.
    EXPECT_TRUE(FAILED(t.video->GetClipStart(a.Get(), &start)));
    EXPECT_EQ(t.video->ReleaseTrackResources(), S_OK);

    // Starts near the largest time are held back, so that the clip's end (and
    // every sum callers make of starts and lengths) stays a time after its start.
    const LONGLONG thousandHours = 1000LL * 3600 * kSecond;
    // Both values come out at the cap of 1000 hours, 36000000000000 ticks. Uncapped, adding the
    // clip's 2 s to the largest LONGLONG would overflow. The second value leaves one second of
    // room, still less than the clip's length.
    for (const LONGLONG far : {std::numeric_limits<LONGLONG>::max(), std::numeric_limits<LONGLONG>::max() - kSecond}) {
        EXPECT_EQ(t.video->AddClip(a.Get(), far, &actual), S_OK);
        EXPECT_EQ(actual, thousandHours);
        EXPECT_EQ(t.video->GetClipSpan(a.Get(), &start, &end), S_OK);
        EXPECT_EQ(end - start, 2 * kSecond);
        EXPECT_EQ(t.video->MoveClip(a.Get(), far, &actual), S_OK);
        EXPECT_EQ(actual, thousandHours);
        EXPECT_EQ(t.video->RemoveClip(a.Get()), S_OK);
    }
}

// The streams are made while the tracks are empty, when the length is 0 and there is no sample to
// read. They must then pick up both added clips and a trim made to a clip already on the track.
TEST(ProgramStream, LengthFollowsClipsAddedAfterTheStreamWasMade)
{
    Timeline t;
    ComPtr<IMediaStream> video = t.VideoStream();
    ComPtr<IMediaStream> audio = t.AudioStream();
    EXPECT_EQ(DurationOf(video.Get()), 0.0);
    EXPECT_EQ(video->ReadSample(), nullptr);
    auto [v, a] = t.Clips(fixtures::H264Mp4());
    t.video->AddClip(v.Get(), kSecond, nullptr);
    t.audio->AddClip(a.Get(), kSecond, nullptr);
    EXPECT_DOUBLE_EQ(DurationOf(video.Get()), 3.0);
    EXPECT_NEAR(DurationOf(audio.Get()), 3.0, 0.03);
    // Trimming the placed clip to 1 s shortens the stream from 1 + 2 = 3 s to 1 + 1 = 2 s, with no
    // call to the track or the stream.
    v->SetOutPoint(kSecond, nullptr);
    EXPECT_DOUBLE_EQ(DurationOf(video.Get()), 2.0);
}

// Every sample of an audio stream from its start, interleaved.
std::vector<int16_t> AllSamples(IMediaStream* audio)
{
    std::vector<int16_t> all;
    // Rewinding first makes the result independent of what was read from the stream before.
    audio->Seek(0.0, 0);
    do {
        MediaSample* s = audio->ReadSample();
        // A null block ends the loop and returns what was collected, with a failure recorded,
        // because a function that returns a value cannot use ASSERT.
        if (!s) {
            ADD_FAILURE() << "a block is missing after " << all.size() / 2 << " sample frames";
            break;
        }
        // `length` counts bytes and `data` points to 16-bit samples, hence the halving. The block
        // is copied out before MoveNext asks for the next one, and MoveNext answers 1 as long as
        // there is one.
        all.insert(all.end(), s->data, s->data + s->length / 2);
    } while (audio->MoveNext() == 1);
    return all;
}

// Compares only the visible pixels, skipping the padding between width and stride, and does not
// look at the colour planes. In video range, black is luma 16 and white is 235.
bool AllLuma(const MediaSample& s, uint8_t value)
{
    for (int r = 0; r < s.height; ++r)
        for (int x = 0; x < s.width; ++x)
            if (s.y[r * s.yStride + x] != value) return false;
    return true;
}

TEST(ProgramStream, TwoClipsWithAGapGiveTheRightFramesAndSound)
{
    Timeline t;
    const std::string file = fixtures::H264Mp4();
    auto [first, firstAudio] = t.Clips(file);
    auto [second, secondAudio] = t.Clips(file);
    // First: source 0.4..1.2 s at 0; second: source 0..0.8 s at 1.6 s; a gap between.
    for (IClip* c : {first.Get(), firstAudio.Get()}) {
        // Multiplying before dividing keeps the tick values exact in integers: 12 * 10000000 / 10
        // is 12000000, or 1.2 s. Picture and sound clips get the same trim so that both tracks
        // have the same gap.
        c->SetOutPoint(12 * kSecond / 10, nullptr);
        c->SetInPoint(4 * kSecond / 10, nullptr);
    }
    for (IClip* c : {second.Get(), secondAudio.Get()}) c->SetOutPoint(8 * kSecond / 10, nullptr);
    t.video->AddClip(first.Get(), 0, nullptr);
    t.video->AddClip(second.Get(), 16 * kSecond / 10, nullptr);
    t.audio->AddClip(firstAudio.Get(), 0, nullptr);
    t.audio->AddClip(secondAudio.Get(), 16 * kSecond / 10, nullptr);

    ComPtr<IMediaStream> video = t.VideoStream();
    ComPtr<IStreamInfo> info;
    ASSERT_EQ(video->GetStreamInfo(info.Out()), S_OK);
    EXPECT_DOUBLE_EQ(info->GetDuration(), 2.4);
    // The second clip ends at 1.6 + 0.8 = 2.4 s, and 2.4 s at 25 frames a second is 60 frames. The
    // gap is counted like any other part.
    EXPECT_EQ(info->GetVideoFormat()->frameCount, 60);
    EXPECT_EQ(info->GetVideoFormat()->width, 160);

    struct {
        int frame;
        int sourceFrame;
    } kCases[] = {{5, 15}, {50, 10}, {0, 10}, {59, 19}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.frame);
        video->Seek(c.frame / 25.0, 0);
        MediaSample* s = video->ReadSample();
        ASSERT_NE(s, nullptr);
        // The timestamp is the place on the timeline, not the one in the source file: frame 50
        // carries 20000000 even though it shows source frame 10.
        EXPECT_EQ(s->timestamp, c.frame * 400000LL);
        EXPECT_EQ(fixtures::MaxDifference(fixtures::Packed(*s), fixtures::FfmpegFrame(file, c.sourceFrame)), 0);
    }
    // One second lies between the first clip's end at 0.8 s and the second's start at 1.6 s. A gap
    // gives a real black frame, not a null sample.
    video->Seek(1.0, 0);
    MediaSample* gap = video->ReadSample();
    ASSERT_NE(gap, nullptr);
    EXPECT_TRUE(AllLuma(*gap, 16));
    // A seek past the end lands on the last frame, 59 / 25 = 2.36 s, and returns where it landed.
    // From there MoveNext answers 0, the sign that reading loops stop on.
    EXPECT_EQ(video->Seek(99.0, 0), 59 / 25.0);
    EXPECT_EQ(video->MoveNext(), 0);

    ComPtr<IMediaStream> audio = t.AudioStream();
    ComPtr<IStreamInfo> audioInfo;
    ASSERT_EQ(audio->GetStreamInfo(audioInfo.Out()), S_OK);
    EXPECT_EQ(audioInfo->GetAudioFormat()->sampleRate, 48000);
    EXPECT_DOUBLE_EQ(audioInfo->GetDuration(), 2.4);
    const std::vector<int16_t> all = AllSamples(audio.Get());
    // 2.4 s at 48000 a second is 115200 sample frames, with two values each for stereo. ASSERT is
    // needed because `peak` indexes into the vector without checking its size.
    ASSERT_EQ(all.size(), 2u * 115200);
    // The time is first cut to a whole sample frame and then doubled, so each window begins on the
    // left channel and covers both.
    auto peak = [&](double from, double to) {
        int p = 0;
        for (size_t i = size_t(from * 48000) * 2; i < size_t(to * 48000) * 2; ++i)
            p = std::max(p, std::abs(int(all[i])));
        return p;
    };
    // The windows with sound stay 0.1 s inside each clip, away from its edges. The silent window
    // spans the whole gap, so any sound spilling over from either clip would make its peak
    // non-zero.
    EXPECT_GT(peak(0.1, 0.7), 1000);
    EXPECT_EQ(peak(0.8, 1.6), 0);
    EXPECT_GT(peak(1.7, 2.3), 1000);
}

// The timeline's sound is FFmpeg's decode converted to 48 kHz sample for
// sample: at the file's own rate and through the resampler, whose state runs
// on across the decoder's frames (the Matroska files give frames without a
// channel order, which once restarted the resampler at every frame).
TEST(ProgramStream, SoundIsFfmpegsDecodeSampleForSample)
{
    testsupport::TempFolder folder;
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        const std::string path = folder.File("tone" + std::to_string(rate) + ".mkv");
        // PCM in the file keeps the comparison exact, since no lossy codec can add differences of
        // its own. Only the 44100 Hz file needs resampling to the output's 48000 Hz.
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "sine=frequency=330:sample_rate=" + std::to_string(rate) + ":duration=1",
                                         "-ac", "2", "-c:a", "pcm_s16le", path}));
        Timeline t;
        auto [none, audioClip] = t.Clips(path);
        ASSERT_TRUE(audioClip);
        t.audio->AddClip(audioClip.Get(), 0, nullptr);
        ComPtr<IMediaStream> audio = t.AudioStream();
        const std::vector<int16_t> mine = AllSamples(audio.Get());
        const std::vector<int16_t> ffmpeg = fixtures::FfmpegSound(path, 48000);
        // The sizes must be known to match first: this form of std::mismatch takes no end for the
        // second range and would read past it if `ffmpeg` were shorter.
        ASSERT_EQ(mine.size(), ffmpeg.size());
        const auto differ = std::mismatch(mine.begin(), mine.end(), ffmpeg.begin());
        EXPECT_TRUE(differ.first == mine.end())
            << "first difference at sample frame " << (differ.first - mine.begin()) / 2;
    }
}

// The largest magnitude of channel `channel` of interleaved samples with `channels` channels.
int ChannelPeak(const std::vector<int16_t>& samples, int channels, int channel)
{
    int peak = 0;
    // Starts at the wanted channel and steps over the others. Widening to int before abs matters
    // for -32768, whose magnitude 32768 does not fit in 16 bits.
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels))
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// `upstream` through the conversion stage the frame engine puts before the
// DVD encoder: 48 kHz stereo.
ComPtr<IMediaStream> ConvertedToStereo(IMediaStream* upstream)
{
    ComPtr<IAudioProcess> stage;
    EXPECT_EQ(KvCreateInstance(CLSID_AudioProcessObj, nullptr, 0, IID_IAudioProcess, stage.OutVoid()), S_OK);
    ComPtr<IMediaStream> out;
    // The failed creation is already recorded. The null stream returned here stops the caller at
    // its ASSERT_TRUE.
    if (!stage) return out;
    // The output format is chosen before the input is connected and before the output stream is
    // asked for.
    stage->SetChannels(2);
    stage->SetSampleRate(48000);
    ComPtr<IAudioInput> input;
    ComPtr<IAudioOutput> output;
    EXPECT_EQ(stage->QueryInterface(IID_IAudioInput, input.OutVoid()), S_OK);
    EXPECT_EQ(stage->QueryInterface(IID_IAudioOutput, output.OutVoid()), S_OK);
    EXPECT_EQ(input->SetInput(upstream), S_OK);
    // The local references to the stage and its two interfaces end with this function, so the
    // returned stream has to work without the caller holding the stage.
    EXPECT_EQ(output->GetOutputStream(out.Out()), S_OK);
    return out;
}

// A mono source plays at its own level on both channels, on the timeline
// and through the conversion stage, for a file at the output's rate and one
// resampled.
TEST(Sound, MonoSourcesKeepTheirLevelOnBothStereoChannels)
{
    testsupport::TempFolder folder;
    for (const char* rate : {"48000", "44100"}) {
        SCOPED_TRACE(rate);
        const std::string path = folder.File(std::string("mono") + rate + ".wav");
        // FFmpeg's sine source is quiet, at an eighth of full scale, about 4096. Raising it
        // fourfold gives a peak near 16000, well over the 10000 demanded below, so that a change
        // of level stands out clearly from rounding.
        ASSERT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string("sine=frequency=440:duration=1:sample_rate=") + rate,
                                 "-af", "volume=4", "-ac", "1", "-c:a", "pcm_s16le", path}));
        const std::string raw = folder.File("mono.pcm");
        // The reference is the file's own decoded samples, still mono and at its own rate, so the
        // expected peak owes nothing to the code under test.
        ASSERT_TRUE(testsupport::Ffmpeg({"-i", path, "-f", "s16le", "-ac", "1", raw}));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(base::ReadFileBytes(raw, bytes));
        std::vector<int16_t> source(bytes.size() / 2);
        // The raw bytes are little-endian 16-bit samples, and copying them as they are assumes a
        // host with the same byte order.
        std::memcpy(source.data(), bytes.data(), source.size() * 2);
        const int sourcePeak = ChannelPeak(source, 1, 0);
        ASSERT_GT(sourcePeak, 10000);

        Timeline t;
        auto [none, clip] = t.Clips(path);
        ASSERT_TRUE(clip);
        t.audio->AddClip(clip.Get(), 0, nullptr);
        ComPtr<IMediaStreamFactory> factory;
        fixtures::Stockwell()->GetStreamFactory(factory.Out());
        ComPtr<IMediaStream> fileSound, nothing;
        // Sound comes out first here and pictures second, the reverse of CreateClips. The file has
        // no pictures, so the second pointer is not used.
        ASSERT_EQ(factory->CreateStreams(OpenAV(path).Get(), fileSound.Out(), nothing.Out()), S_OK);
        const std::pair<const char*, ComPtr<IMediaStream>> roads[] = {
            {"the timeline", t.AudioStream()},
            {"the conversion stage", ConvertedToStereo(fileSound.Get())},
        };
        for (const auto& [name, stream] : roads) {
            ASSERT_TRUE(stream) << name;
            const std::vector<int16_t> stereo = AllSamples(stream.Get());
            // The tolerance is 2 percent of the source peak, around 320 for a peak of 16000.
            // Spreading mono at equal power would scale each channel by 0.707, to about 11300, and
            // fail clearly.
            for (int channel : {0, 1})
                EXPECT_NEAR(ChannelPeak(stereo, 2, channel), sourcePeak, sourcePeak / 50) << name << " " << channel;
        }
    }
}

// Records each event it receives in two vectors kept in step, so codes[i] and paths[i] belong to
// the same event. Tests read the vectors directly to count the reports and check what they say.
class Listener final : public com::Object<IEventListener> {
public:
    HRESULT OnEvent(INT flag, CorvantaEvent* event) override
    {
        codes.push_back(event->code);
        // A null path is stored as an empty string and not skipped, which keeps the two vectors
        // the same length.
        paths.push_back(base::View(event->path).data() ? std::u16string(base::View(event->path)) : u"");
        event->handled = 1;
        return S_OK;
    }
    std::vector<LONG> codes;
    std::vector<std::u16string> paths;

protected:
    void* FindInterface(REFIID iid) override
    {
        // Only this one interface id is known. Any other gives null.
        return iid == IID_IEventListener ? static_cast<IEventListener*>(this) : nullptr;
    }
};

TEST(ProgramStream, MissingFileIsReportedToTheListenerAndPlaysBlack)
{
    testsupport::TempFolder folder;
    const std::string copy = folder.File("gone.mp4");
    std::filesystem::copy_file(fixtures::H264Mp4(), copy);
    Timeline t;
    ComPtr<Listener> listener = com::MakeObject<Listener>();
    t.service->SetEventListener(listener.Get());
    auto [video, audio] = t.Clips(copy);
    t.video->AddClip(video.Get(), 0, nullptr);
    t.audio->AddClip(audio.Get(), 0, nullptr);
    // The order matters: the clips are made while the file exists, and it disappears before a
    // stream first needs to read it.
    base::RemoveFile(copy);

    ComPtr<IMediaStream> stream = t.VideoStream();
    MediaSample* s = stream->ReadSample();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(AllLuma(*s, 16));
    // The first read reports the loss. The second frame read below must not report it again, or a
    // long clip would send an event for every frame.
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], 0x10001);
    EXPECT_EQ(listener->paths[0], base::Utf8ToUtf16(copy));
    stream->MoveNext();
    stream->ReadSample();
    EXPECT_EQ(listener->codes.size(), 1u); // once per clip and stream
    ComPtr<IMediaStream> sound = t.AudioStream();
    EXPECT_NE(sound->ReadSample(), nullptr);
    // The sound stream reports for its own clip, which brings the total to two. It still delivers
    // a block, so a missing file does not stop playback.
    EXPECT_EQ(listener->codes.size(), 2u);
}

// A transition is itself a clip on the video track. It lies over the end of one picture and mixes
// it with the next, so it adds nothing to the length when the pictures touch.
TEST(ProgramStream, PicturesWithATransitionBetweenThem)
{
    testsupport::TempFolder folder;
    const std::string dark = folder.File("dark.jpg"), light = folder.File("light.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=320x240", "-frames:v", "1", dark}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=320x240", "-frames:v", "1", light}));
    ComPtr<IStockwell> stockwell = fixtures::Stockwell();
    ComPtr<IMediaResource> darkPhoto, lightPhoto;
    ASSERT_EQ(stockwell->OpenPhotoResource(Text(dark).Get(), darkPhoto.Out()), S_OK);
    ASSERT_EQ(stockwell->OpenPhotoResource(Text(light).Get(), lightPhoto.Out()), S_OK);
    ComPtr<IVideoTransMgr> transitions;
    stockwell->GetTransitionManager(transitions.Out());
    ComPtr<ITransitionResource> fade;
    ASSERT_EQ(transitions->GetTransition(1, fade.Out()), S_OK);

    Timeline t;
    ComPtr<IClip> a = t.Clip(CLIP_KIND_PHOTO, darkPhoto.Get());
    ComPtr<IClip> b = t.Clip(CLIP_KIND_PHOTO, lightPhoto.Get());
    ComPtr<IClip> x = t.Clip(CLIP_KIND_TRANSITION, fade.Get());
    ASSERT_TRUE(a && b && x);
    EXPECT_EQ(x->GetClipType(), CLIP_KIND_TRANSITION);
    EXPECT_EQ(a->GetClipType(), CLIP_KIND_PHOTO);
    // Photos and transitions have no length of their own from a file, so SetEnd decides how long
    // they last. The layout is picture 0 to 1 s, transition 0.5 to 1 s, picture 1 to 2 s.
    a->SetEnd(kSecond, nullptr);
    b->SetEnd(kSecond, nullptr);
    x->SetEnd(kSecond / 2, nullptr);
    t.video->InsertClip(a.Get(), 0, nullptr);
    t.video->InsertClip(x.Get(), kSecond / 2, nullptr); // over the end of the first picture
    t.video->InsertClip(b.Get(), kSecond, nullptr);

    ComPtr<IMediaStream> s = t.VideoStream();
    EXPECT_DOUBLE_EQ(DurationOf(s.Get()), 2.0);
    auto lumaAt = [&](double seconds) {
        s->Seek(seconds, 0);
        MediaSample* m = s->ReadSample();
        // Reads the luma in the middle of the frame. The -1 for a missing sample matches none of
        // the expected values.
        return m ? int(m->y[m->yStride * (m->height / 2) + m->width / 2]) : -1;
    };
    EXPECT_EQ(lumaAt(0.2), 16);
    // 0.76 s is frame 19 and lies (0.76 - 0.5) / 0.5 = 52 percent into the transition. A linear
    // mix gives about 16 + 0.52 * 219 = 130, within 8 of the midpoint 125.
    EXPECT_NEAR(lumaAt(0.76), (16 + 235) / 2, 8);
    EXPECT_EQ(lumaAt(1.5), 235);

    EXPECT_EQ(a->SetThumbnailSize(160, 120), S_OK);
    const BitmapInfoHeader* header = nullptr;
    const BYTE* bits = nullptr;
    ASSERT_EQ(a->GetThumbnail(&header, &bits), S_OK);
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biHeight, 120);
    EXPECT_EQ(header->biBitCount, 32);
    // The dark picture is a JPEG, so a little coding error is allowed and exact zero is not
    // demanded.
    EXPECT_LT(bits[0], 8); // a black picture

    // A photo resource offered as a transition is refused at creation, before it could reach a
    // track.
    ClipCreatingArgs wrong{CLIP_KIND_TRANSITION, darkPhoto.Get()};
    ComPtr<IClip> none;
    EXPECT_EQ(t.service->CreateClip(&wrong, none.Out()), E_INVALIDARG);
}

TEST(ProgramStream, SlideshowOfPicturesBackToBackWithManagerTransitions)
{
    testsupport::TempFolder folder;
    const std::string dark = folder.File("dark.png"), light = folder.File("light.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=160x120", "-frames:v", "1", dark}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=160x120", "-frames:v", "1", light}));
    ComPtr<IStockwell> stockwell = fixtures::Stockwell();
    ComPtr<IMediaResource> pictures[3];
    const std::string* files[3] = {&dark, &light, &dark};
    ComPtr<IVideoTransMgr> transitions;
    stockwell->GetTransitionManager(transitions.Out());
    INT count = 0;
    transitions->GetCount(&count);
    ComPtr<ITransitionResource> slide;
    // Looks the transition up by name, so the test does not depend on its place in the manager's
    // list. The loop stops at the first match.
    for (INT i = 0; i < count && !slide; ++i) {
        ComPtr<ITransitionResource> t;
        transitions->GetTransition(i, t.Out());
        base::Bstr name;
        t->GetName(name.Out());
        if (name.Str() == u"Slide") slide = t;
    }
    ASSERT_TRUE(slide);

    // Pictures of 1 s at 0, 1 and 2 s; a half-second transition over the end
    // of each of the first two.
    Timeline t;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(stockwell->OpenPhotoResource(Text(*files[i]).Get(), pictures[i].Out()), S_OK);
        ComPtr<IClip> picture = t.Clip(CLIP_KIND_PHOTO, pictures[i].Get());
        picture->SetEnd(kSecond, nullptr);
        t.video->InsertClip(picture.Get(), i * kSecond, nullptr);
        // The last picture has nothing after it to change to, so three pictures get two
        // transitions.
        if (i == 2) break;
        ComPtr<IClip> x = t.Clip(CLIP_KIND_TRANSITION, slide.Get());
        x->SetEnd(kSecond / 2, nullptr);
        t.video->InsertClip(x.Get(), i * kSecond + kSecond / 2, nullptr);
    }
    ComPtr<IMediaStream> s = t.VideoStream();
    EXPECT_DOUBLE_EQ(DurationOf(s.Get()), 3.0);
    // Light and dark pixels on the middle row of the frame at a time.
    auto rowAt = [&](double seconds) {
        s->Seek(seconds, 0);
        MediaSample* m = s->ReadSample();
        std::pair<int, int> lightDark{0, 0};
        // Pixels with luma from 40 to 200 count as neither light nor dark, which keeps blended
        // edges out of both totals.
        for (int x = 0; m && x < m->width; ++x) {
            int luma = m->y[m->yStride * (m->height / 2) + x];
            lightDark.first += luma > 200;
            lightDark.second += luma < 40;
        }
        return lightDark;
    };
    EXPECT_EQ(rowAt(0.2).first, 0);
    EXPECT_EQ(rowAt(1.2).second, 0);
    EXPECT_EQ(rowAt(2.5).first, 0);
    // Both times are a little over half way through a transition. With a slide, parts of both
    // pictures stand side by side at full strength, so light and dark must each exceed 20 pixels.
    // An even crossfade would make the row grey and fill neither count. The first change is dark
    // to light, the second light to dark.
    for (double during : {0.76, 1.76}) {
        auto [lit, unlit] = rowAt(during);
        EXPECT_GT(lit, 20) << during;
        EXPECT_GT(unlit, 20) << during;
    }
}

TEST(TrackPersist, WritesAndReadsATrackThroughTheProjectXmlObjects)
{
    testsupport::TempFolder folder;
    const std::string photo = folder.File("photo.jpg");
    std::filesystem::copy_file(fixtures::Jpeg(), photo);
    ComPtr<IStockwell> stockwell = fixtures::Stockwell();
    ComPtr<IMediaResource> picture;
    ASSERT_EQ(stockwell->OpenPhotoResource(Text(photo).Get(), picture.Out()), S_OK);
    ComPtr<IVideoTransMgr> transitions;
    stockwell->GetTransitionManager(transitions.Out());
    ComPtr<ITransitionResource> fade;
    transitions->GetTransition(1, fade.Out());

    Timeline saved;
    auto [video, audio] = saved.Clips(fixtures::H264Mp4());
    // After trimming, the clip lasts 1.5 - 0.25 = 1.25 s, which is why the photo is placed at 5/4
    // s: it follows directly, with the transition starting 0.25 s before the join.
    video->SetOutPoint(3 * kSecond / 2, nullptr);
    video->SetInPoint(kSecond / 4, nullptr);
    video->SetUserValue(Text("TitleSetIndex").Get(), 3);
    ComPtr<IClip> still = saved.Clip(CLIP_KIND_PHOTO, picture.Get());
    ComPtr<IClip> cross = saved.Clip(CLIP_KIND_TRANSITION, fade.Get());
    saved.video->AddClip(video.Get(), 0, nullptr);
    saved.video->AddClip(cross.Get(), kSecond, nullptr);
    saved.video->AddClip(still.Get(), 5 * kSecond / 4, nullptr);

    const std::u16string xml = WriteTrackXml(saved.video.Get());
    ASSERT_FALSE(xml.empty());
    // Deleted after writing and before reading, so the saved XML names a photo that can no longer
    // be opened.
    base::RemoveFile(photo);

    Timeline loaded;
    ComPtr<Listener> listener = com::MakeObject<Listener>();
    // The listener has to be in place before the track is read, because the report is expected
    // before any stream has been made.
    loaded.service->SetEventListener(listener.Get());
    EXPECT_EQ(ReadTrackXml(loaded.video.Get(), xml, u"Root/SlideShowVideoTrack"), S_OK);

    INT count = 0;
    loaded.video->GetClipCount(&count);
    // The clip whose file is missing still counts, and ReadTrack still answers S_OK. Dropping it
    // would lose the user's arrangement on the next save.
    ASSERT_EQ(count, 3);
    ComPtr<IClip> clips[3];
    for (int i = 0; i < 3; ++i) loaded.video->GetClip(i, clips[i].Out());
    EXPECT_EQ(clips[0]->GetClipType(), CLIP_KIND_MEDIA);
    EXPECT_EQ(clips[1]->GetClipType(), CLIP_KIND_TRANSITION);
    EXPECT_EQ(clips[2]->GetClipType(), CLIP_KIND_PHOTO);
    LONGLONG in = 0, out = 0, start = 0;
    clips[0]->GetInPoint(&in);
    clips[0]->GetOutPoint(&out);
    EXPECT_EQ(in, kSecond / 4);
    EXPECT_EQ(out, 3 * kSecond / 2);
    INT value = 0;
    EXPECT_EQ(clips[0]->GetUserValue(Text("TitleSetIndex").Get(), &value), S_OK);
    EXPECT_EQ(value, 3);
    loaded.video->GetClipStart(clips[2].Get(), &start);
    EXPECT_EQ(start, 5 * kSecond / 4);
    // The photo's length was not set in this test, so these 5 s are what a new photo clip starts
    // with. They survive although the picture cannot be opened.
    EXPECT_EQ(clips[2]->GetLength(), 5 * kSecond);

    // The picture's file went away: the clip stays with its path, and the
    // listener hears of it.
    ComPtr<IMediaResource> resource;
    ASSERT_EQ(clips[2]->GetClipResource(resource.Out()), S_OK);
    base::Bstr path;
    resource->GetResourcePath(path.Out());
    EXPECT_EQ(path.View(), Text(photo).View());
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], 0x10001);
    EXPECT_EQ(listener->paths[0], base::Utf8ToUtf16(photo));
    ComPtr<IMediaStream> stream = loaded.VideoStream();
    // The photo covers 1.25 to 6.25 s, so 5 s falls inside the clip with the missing file, which
    // must still give a frame.
    stream->Seek(5.0, 0);
    ASSERT_NE(stream->ReadSample(), nullptr);
}

// Gives two clips values that differ from the defaults, saves and reloads them, and reads each one
// back. Where a call takes several values they differ as far as possible, so that two stored in
// each other's place would show.
TEST(TrackPersist, ProcessorAndCaptionSettingsAreSavedWithTheirClips)
{
    ComPtr<IMediaResource> picture;
    ASSERT_EQ(fixtures::Stockwell()->OpenPhotoResource(Text(fixtures::Png()).Get(), picture.Out()), S_OK);
    Timeline saved;
    auto [video, audio] = saved.Clips(fixtures::H264Mp4());
    ComPtr<IClip> still = saved.Clip(CLIP_KIND_PHOTO, picture.Get());
    ComPtr<IVideoClipProcessor> p;
    ASSERT_EQ(video->QueryInterface(IID_IVideoClipProcessor, p.OutVoid()), S_OK);
    p->SetZoomMode(ZOOM_FILL);
    p->SetCropRect(10, 20, 110, 100);
    p->SetEffect(EFFECT_EMBOSS);
    p->SetBrightness(-30);
    p->SetMirror(MIRROR_VERTICAL);
    p->SetRotation(270, 1, 1);
    p->SetImageWatermark(Text("/pictures/logo.png").Get());
    // Setting the text after the image makes text the active watermark kind, but the image path is
    // kept and must be saved as well. The order of these two calls decides the expected
    // WATERMARK_TEXT.
    p->SetTextWatermark(Text("Serif").Get(), 0x123456, 18, TEXT_STYLE_ITALIC, Text("Mark").Get());
    // Quarters and halves have exact binary forms, so they can be compared for equality after
    // passing through decimal text.
    p->SetWatermarkRect(0.25f, 0.5f, 0.75f, 1.0f);
    p->SetWatermarkOpacity(40);
    ComPtr<IClipText> caption;
    ASSERT_EQ(still->QueryInterface(IID_IClipText, caption.OutVoid()), S_OK);
    caption->SetRotation(90);
    caption->SetCaptionPos(0.125, 0.75);
    // The angle brackets, ampersand and quotes have a meaning in XML, so this text comes back
    // whole only if writing escapes them.
    caption->SetText(Text("Caption <&> \"here\"").Get());
    caption->SetFontName(Text("Sans").Get());
    caption->SetColor(0xFF);
    caption->SetFontSize(30);
    caption->SetFontStyle(TEXT_STYLE_BOLD);
    saved.video->AddClip(video.Get(), 0, nullptr);
    saved.video->AddClip(still.Get(), 2 * kSecond, nullptr);

    Timeline loaded;
    ASSERT_EQ(ReadTrackXml(loaded.video.Get(), WriteTrackXml(saved.video.Get()), u"Root/SlideShowVideoTrack"), S_OK);
    ComPtr<IClip> clips[2];
    loaded.video->GetClip(0, clips[0].Out());
    loaded.video->GetClip(1, clips[1].Out());
    ComPtr<IVideoClipProcessor> q;
    ASSERT_EQ(clips[0]->QueryInterface(IID_IVideoClipProcessor, q.OutVoid()), S_OK);
    INT v = 0, a = 0, b = 0, r = 0;
    q->GetZoomMode(&v);
    EXPECT_EQ(v, ZOOM_FILL);
    q->GetCropRect(&v, &a, &b, &r);
    EXPECT_EQ(std::vector<INT>({v, a, b, r}), std::vector<INT>({10, 20, 110, 100}));
    q->GetEffect(&v);
    EXPECT_EQ(v, EFFECT_EMBOSS);
    q->GetBrightness(&v);
    EXPECT_EQ(v, -30);
    q->GetMirror(&v);
    EXPECT_EQ(v, MIRROR_VERTICAL);
    q->GetRotation(&v, &a, &b);
    EXPECT_EQ(v, 270);
    q->GetWatermarkKind(&v);
    EXPECT_EQ(v, WATERMARK_TEXT);
    base::Bstr image, face, text;
    q->GetImageWatermark(image.Out());
    EXPECT_EQ(image.Str(), u"/pictures/logo.png");
    INT colour = 0, size = 0, style = 0;
    q->GetTextWatermark(face.Out(), &colour, &size, &style, text.Out());
    EXPECT_EQ(face.Str(), u"Serif");
    EXPECT_EQ(colour, 0x123456);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(style, TEXT_STYLE_ITALIC);
    EXPECT_EQ(text.Str(), u"Mark");
    FLOAT rect[4];
    q->GetWatermarkRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    EXPECT_EQ(std::vector<FLOAT>(rect, rect + 4), std::vector<FLOAT>({0.25f, 0.5f, 0.75f, 1.0f}));
    q->GetWatermarkOpacity(&v);
    EXPECT_EQ(v, 40);

    ComPtr<IClipText> c;
    ASSERT_EQ(clips[1]->QueryInterface(IID_IClipText, c.OutVoid()), S_OK);
    c->GetRotation(&v);
    EXPECT_EQ(v, 90);
    DOUBLE x = 0, y = 0;
    c->GetCaptionPos(&x, &y);
    EXPECT_EQ(x, 0.125);
    EXPECT_EQ(y, 0.75);
    c->GetText(text.Out());
    EXPECT_EQ(text.Str(), u"Caption <&> \"here\"");
    c->GetFontName(face.Out());
    EXPECT_EQ(face.Str(), u"Sans");
    c->GetColor(&v);
    EXPECT_EQ(v, 0xFF);
    c->GetFontSize(&v);
    EXPECT_EQ(v, 30);
    c->GetFontStyle(&v);
    EXPECT_EQ(v, TEXT_STYLE_BOLD);

    // Values outside their ranges in a file are refused; the defaults stay.
    Timeline hostile;
    // Single quotes delimit the attributes, so the XML needs no escaping inside the C++ literal.
    // Each setting is wrong in its own way, such as an angle of 45 or an opacity below zero.
    const std::u16string bad =
        u"<T><Clip Kind='1' Path='" + base::Utf8ToUtf16(fixtures::H264Mp4()) +
        u"'><Processor Zoom='77' Effect='3' Brightness='500' Opacity='-4' Angle='45'/></Clip></T>";
    // A setting that is refused does not cost the clip or the read: the result is still S_OK,
    // unlike an element that cannot become a clip at all.
    ASSERT_EQ(ReadTrackXml(hostile.video.Get(), bad, u"T"), S_OK);
    ComPtr<IClip> read;
    hostile.video->GetClip(0, read.Out());
    ASSERT_EQ(read->QueryInterface(IID_IVideoClipProcessor, q.OutVoid()), S_OK);
    q->GetZoomMode(&v);
    EXPECT_EQ(v, ZOOM_FIT);
    q->GetEffect(&v);
    EXPECT_EQ(v, EFFECT_NONE);
    q->GetBrightness(&v);
    EXPECT_EQ(v, 0);
    q->GetWatermarkOpacity(&v);
    EXPECT_EQ(v, 100);
    q->GetRotation(&v, &a, &b);
    EXPECT_EQ(v, 0);
}

TEST(TrackPersist, ALargeTrackIsReadWholeAndInOrder)
{
    // Transitions need no media file, so thousands of clips load quickly;
    // each carries its index in its start and in its user values.
    const int count = 5000;
    std::u16string xml = u"<T>";
    for (int i = 0; i < count; ++i) {
        const std::u16string index = base::IntToWStr(i);
        // The second user value is the negated index, so the sign is tested along with the digits.
        // The first clip gets the text -0, which must read as 0.
        xml += u"<Clip Kind='2' Transition='fade' Out='" + base::IntToWStr(kSecond) + u"' Start='" +
               base::IntToWStr(10 * kSecond * i) + u"'><UserValue Name='Index' Value='" + index +
               u"'/><UserValue Name='Negated' Value='-" + index + u"'/></Clip>";
    }
    xml += u"</T>";
    Timeline t;
    EXPECT_EQ(ReadTrackXml(t.video.Get(), xml, u"T"), S_OK);
    INT read = 0;
    t.video->GetClipCount(&read);
    ASSERT_EQ(read, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IClip> clip;
        ASSERT_EQ(t.video->GetClip(i, clip.Out()), S_OK);
        LONGLONG start = -1;
        t.video->GetClipStart(clip.Get(), &start);
        EXPECT_EQ(start, 10 * kSecond * i);
        // Neither starting value can be a right answer, since the index is at least 0 and its
        // negation at most 0. A lookup that wrote nothing would therefore fail for each clip.
        INT index = -1, negated = 1;
        EXPECT_EQ(clip->GetUserValue(Text("Index").Get(), &index), S_OK);
        EXPECT_EQ(clip->GetUserValue(Text("Negated").Get(), &negated), S_OK);
        EXPECT_EQ(index, i);
        EXPECT_EQ(negated, -i);
    }
}

// In turn: an unknown kind, a media clip without a path, an unknown transition name, a kind that
// is not a number, and a usable transition with extreme times. The call answers E_FAIL because
// some elements were refused, yet it goes on past them and keeps the good one.
TEST(TrackPersist, HostileTrackElementsAreRefusedWithoutHarm)
{
    Timeline t;
    EXPECT_EQ(
        ReadTrackXml(
            t.video.Get(),
            u"<T><Clip Kind='9' Path='x'/><Clip Kind='1'/><Clip Kind='2' Transition='Nope'/>"
            u"<Clip Kind='abc' Start='-5'/><Clip Kind='2' Transition='fade' Start='-7' Out='99999999999999'/></T>",
            u"T"),
        E_FAIL);
    INT count = 0;
    t.video->GetClipCount(&count);
    ASSERT_EQ(count, 1); // only the valid transition, placed at 0
    ComPtr<IClip> clip;
    t.video->GetClip(0, clip.Out());
    LONGLONG start = -1;
    t.video->GetClipStart(clip.Get(), &start);
    // The saved start of -7 is raised to 0, the same treatment AddClip gives a negative start.
    EXPECT_EQ(start, 0);
    // The huge out point is held to the end of the transition's source, so the clip's length
    // equals its full length.
    EXPECT_EQ(clip->GetFullLength(), clip->GetLength());
}

} // namespace
