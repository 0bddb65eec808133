// The filter stages as the frame engine and the player build them: created
// by class id, linked input to output.
#include <cmath>

#include <gtest/gtest.h>

#include "Bindery.h"
#include "Fixtures.h"

using com::ComPtr;

namespace {

// Failure is not fatal here: the caller gets a null pointer, so tests that go on to use the object
// may assert it first.
template <typename T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid)
{
    ComPtr<T> p;
    EXPECT_EQ(KvCreateInstance(clsid, nullptr, 0, iid, p.OutVoid()), S_OK);
    return p;
}

// The result holds its own reference until the end of the full expression, which is why callers
// can chain a call straight onto the temporary.
template <typename T>
ComPtr<T> Query(IUnknown* from, REFIID iid)
{
    ComPtr<T> p;
    EXPECT_EQ(from->QueryInterface(iid, p.OutVoid()), S_OK);
    return p;
}

ComPtr<IMediaStream> FileStream(const std::string& path, bool video)
{
    ComPtr<IMediaStreamFactory> factory;
    fixtures::Stockwell()->GetStreamFactory(factory.Out());
    ComPtr<IMediaStream> audio, picture;
    EXPECT_EQ(factory->CreateStreams(fixtures::OpenAV(path).Get(), audio.Out(), picture.Out()), S_OK);
    // The references to the factory, the resource and the other stream are dropped on return, so
    // the chosen stream has to work without them.
    return video ? picture : audio;
}

// upstream -> scaler (stretch, bicubic) at width x height.
ComPtr<IMediaStream> Scaled(IMediaStream* upstream, int width, int height)
{
    auto scaler = Create<IVideoScaler>(CLSID_VideoScalerObj, IID_IVideoScaler);
    EXPECT_EQ(scaler->SetParameterA(0), S_OK);
    EXPECT_EQ(scaler->SetParameterB(4), S_OK);
    EXPECT_EQ(scaler->SetOutputSize(width, height), S_OK);
    EXPECT_EQ(Query<IVideoInput>(scaler.Get(), IID_IVideoInput)->SetInput(upstream), S_OK);
    ComPtr<IMediaStream> out;
    EXPECT_EQ(Query<IVideoOutput>(scaler.Get(), IID_IVideoOutput)->GetOutputStream(out.Out()), S_OK);
    // Only the output stream leaves this function. The local reference to the scaler ends here, so
    // the stream must keep the stage and its input alive.
    return out;
}

TEST(AudioProcessStage, ConvertsRateAndChannelsOverTheWholeStream)
{
    auto stage = Create<IAudioProcess>(CLSID_AudioProcessObj, IID_IAudioProcess);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->SetChannels(1), S_OK);
    EXPECT_EQ(stage->SetSampleRate(44100), S_OK);
    // The refused value must not disturb the mono setting made above; the channel checks below
    // would show it.
    EXPECT_EQ(stage->SetChannels(6), E_INVALIDARG);
    // The file stream is a temporary, so the stage must take its own reference during SetInput.
    ASSERT_EQ(Query<IAudioInput>(stage.Get(), IID_IAudioInput)->SetInput(FileStream(fixtures::Wav(), false).Get()),
              S_OK);
    ComPtr<IMediaStream> out;
    ASSERT_EQ(Query<IAudioOutput>(stage.Get(), IID_IAudioOutput)->GetOutputStream(out.Out()), S_OK);
    stage.Reset(); // the output stream keeps the stage alive

    ComPtr<IStreamInfo> info;
    ASSERT_EQ(out->GetStreamInfo(info.Out()), S_OK);
    EXPECT_EQ(info->GetAudioFormat()->sampleRate, 44100);
    EXPECT_EQ(info->GetAudioFormat()->channels, 1);
    EXPECT_NEAR(info->GetAudioFormat()->duration, 1.0, 0.01);

    EXPECT_DOUBLE_EQ(out->Seek(0.0, 0), 0.0);
    int64_t frames = 0;
    int peak = 0;
    do {
        MediaSample* s = out->ReadSample();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->rate, 44100);
        ASSERT_EQ(s->channels, 1);
        // Reading does not advance the stream; only MoveNext does.
        EXPECT_EQ(out->ReadSample(), s); // a second read gives the same block
        const int16_t* d = s->data;
        // The length is in bytes and samples are 16-bit, so half of it is the number of values,
        // which in mono is also the number of frames.
        for (int i = 0; i < s->length / 2; ++i) peak = std::max(peak, std::abs(int(d[i])));
        frames += s->length / 2;
    } while (out->MoveNext() == 1);
    // The resampler keeps a few samples back at the very end.
    EXPECT_NEAR(double(frames), 44100.0, 64.0);
    // Rules out a stage that returns the right amount of silence.
    EXPECT_GT(peak, 1000);
    // Seeking back must also work after the stream has run to its end.
    EXPECT_NEAR(out->Seek(0.5, 0), 0.5, 1e-3);
    EXPECT_NEAR(out->GetPosition(), 0.5, 1e-3);
}

TEST(VideoStages, ScalerThenFrameRateConverterAsForADvd)
{
    const std::string file = fixtures::H264Mp4();
    ComPtr<IMediaStream> scaled = Scaled(FileStream(file, true).Get(), 720, 480);
    auto standard = Create<IVideoStandard>(CLSID_VideoStandardObj, IID_IVideoStandard);
    const double ntsc = 30000.0 / 1001.0;
    ASSERT_EQ(standard->SetFrameRate(ntsc), S_OK);
    ASSERT_EQ(Query<IVideoInput>(standard.Get(), IID_IVideoInput)->SetInput(scaled.Get()), S_OK);
    ComPtr<IMediaStream> out = scaled; // a reference the call must release
    ASSERT_EQ(Query<IVideoOutput>(standard.Get(), IID_IVideoOutput)->GetOutputStream(out.Out()), S_OK);

    ComPtr<IStreamInfo> info;
    ASSERT_EQ(out->GetStreamInfo(info.Out()), S_OK);
    EXPECT_EQ(info->GetVideoFormat()->width, 720);
    EXPECT_EQ(info->GetVideoFormat()->height, 480);
    EXPECT_DOUBLE_EQ(info->GetVideoFormat()->frameRate, ntsc);
    // 60 frames at 30000/1001 per second last 2.002 seconds.
    EXPECT_EQ(info->GetVideoFormat()->frameCount, 60);

    // Each output frame shows the source frame on screen at its time.
    ComPtr<IMediaStream> reference = Scaled(FileStream(file, true).Get(), 720, 480);
    EXPECT_DOUBLE_EQ(out->Seek(0.0, 0), 0.0);
    int n = 0;
    do {
        MediaSample* s = out->ReadSample();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, 720);
        // Timestamps count 100 ns units and are worked out from n, so rounding does not build up.
        // Frame 1 is at 333667 and frame 7 at 2335667.
        EXPECT_EQ(s->timestamp, std::llround(n / ntsc * 1e7));
        if (n % 7 == 0) {
            // Output frame 7 is at 0.23357 s, which is 5.84 source frames at 25 per second, so
            // source frame 5 is on screen. The small addend keeps a product that lands just below
            // a whole number from slipping to the frame before.
            int source = int(std::floor(n / ntsc * 25.0 + 1e-6));
            reference->Seek(source / 25.0, 0);
            // A difference of zero means the converter repeats whole frames and does not blend
            // neighbours.
            EXPECT_EQ(fixtures::MaxDifference(fixtures::Packed(*s), fixtures::Packed(*reference->ReadSample())), 0)
                << "output frame " << n << " source frame " << source;
        }
        ++n;
    } while (out->MoveNext() == 1);
    EXPECT_EQ(n, 60);
}

TEST(VideoStages, StagesWithoutInputGiveNothing)
{
    auto scaler = Create<IVideoScaler>(CLSID_VideoScalerObj, IID_IVideoScaler);
    ComPtr<IMediaStream> out;
    // An output stream can be fetched before any input is set; the missing input shows only when
    // it is read or asked for its info.
    ASSERT_EQ(Query<IVideoOutput>(scaler.Get(), IID_IVideoOutput)->GetOutputStream(out.Out()), S_OK);
    EXPECT_EQ(out->ReadSample(), nullptr);
    ComPtr<IStreamInfo> info;
    EXPECT_EQ(out->GetStreamInfo(info.Out()), E_FAIL);
    EXPECT_EQ(scaler->SetOutputSize(0, 480), E_INVALIDARG);
    EXPECT_EQ(scaler->SetParameterB(3), E_INVALIDARG);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(KvCreateInstance(CLSID_VideoStandardObj, nullptr, 0, IID_IUnknown, unknown.OutVoid()), S_OK);
}

TEST(AudioGainStages, VolumeThenFadeScaleTheSamplesByTheirTime)
{
    auto volume = Create<IVolumeSetting>(CLSID_VolumeSettingObj, IID_IVolumeSetting);
    auto fade = Create<IAudioFade>(CLSID_AudioFadeObj, IID_IAudioFade);
    ASSERT_TRUE(volume && fade);
    EXPECT_EQ(volume->SetVolume(50), S_OK);
    EXPECT_EQ(fade->SetFade(0.2, 0.4, 0.8, 0.1), S_OK);
    // The negative length is refused, and the fade set just before must remain in force for the
    // checks below.
    EXPECT_EQ(fade->SetFade(0.0, -1.0, 0.0, 0.0), E_INVALIDARG);
    ComPtr<IMediaStream> source = FileStream(fixtures::Wav(), false);
    // A second stream on the same file supplies the unprocessed values, with its own position.
    ComPtr<IMediaStream> reference = FileStream(fixtures::Wav(), false);
    Query<IAudioInput>(volume.Get(), IID_IAudioInput)->SetInput(source.Get());
    ComPtr<IMediaStream> loud;
    Query<IAudioOutput>(volume.Get(), IID_IAudioOutput)->GetOutputStream(loud.Out());
    Query<IAudioInput>(fade.Get(), IID_IAudioInput)->SetInput(loud.Get());
    ComPtr<IMediaStream> out;
    Query<IAudioOutput>(fade.Get(), IID_IAudioOutput)->GetOutputStream(out.Out());

    // Gain of the whole chain at a time: volume 50 %, fade-in 0.2..0.6 s, fade-out 0.8..0.9 s.
    auto expected = [](double t) {
        // The smallest of full gain and the two ramps wins. At 0.4 s the fade-in gives 0.5, so the
        // chain gives 0.25; at 0.84 s the fade-out gives 0.6, so 0.3. Outside the fades a ramp
        // goes negative, and the clamp makes that silence.
        double g = std::min({1.0, (t - 0.2) / 0.4, 1.0 - (t - 0.8) / 0.1});
        return 0.5 * std::clamp(g, 0.0, 1.0);
    };
    // One time each before the fade-in, inside it, at full gain, inside the fade-out and after it.
    for (double at : {0.1, 0.4, 0.7, 0.84, 0.95}) {
        SCOPED_TRACE(at);
        out->Seek(at, 0);
        reference->Seek(at, 0);
        MediaSample* s = out->ReadSample();
        MediaSample* r = reference->ReadSample();
        ASSERT_TRUE(s && r);
        ASSERT_EQ(s->length, r->length);
        // Taken from the block itself, since a block need not start exactly at the time sought.
        double start = s->timestamp / 1e7;
        // Values are interleaved stereo, so i / 2 is the frame and both channels share one time.
        // The odd step makes the check alternate between channels.
        for (int i = 0; i < s->length / 2; i += 97) {
            double want = r->data[i] * 0.5; // the volume stage rounds first
            // Dividing by 0.5 leaves the fade gain alone, as the volume is already applied. A
            // source value of 1001 becomes 501 after rounding, then 250.5 at a fade gain of 0.5.
            want = std::lround(want) * (expected(start + (i / 2) / 48000.0) / 0.5);
            EXPECT_NEAR(s->data[i], want, 1.0) << "value " << i;
        }
    }
    INT level = 0;
    volume->GetVolume(&level);
    EXPECT_EQ(level, 50);
    // Too high a volume is accepted and limited to 100, unlike the bad fade length, which is
    // refused.
    EXPECT_EQ(volume->SetVolume(250), S_OK);
    volume->GetVolume(&level);
    EXPECT_EQ(level, 100);
}

} // namespace
