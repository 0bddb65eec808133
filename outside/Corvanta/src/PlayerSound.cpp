#include "PlayerSound.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include "Bindery.h"
#include "Scrivel.h"

namespace corvanta {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(5);
// The device reports its played time in steps; once everything is written and
// the played time has not moved for this long, the sound is over.
constexpr auto kDrainStall = std::chrono::milliseconds(300);
constexpr double kDrainSlack = 0.02;
// What the device holds ahead: enough to ride out a busy machine without a
// gap; the clock follows what was played, so it does not delay the picture.
constexpr double kDeviceBuffer = 0.4;

void LogNoDeviceOnce()
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) KvLog(u"<Corvanta> No sound output device: the player plays silently.");
}

// An audio-process stage fed by `input`, converting to the rate and channels
// set later; null when the stage cannot be made.
com::ComPtr<IMediaStream> ProcessStage(IMediaStream* input)
{
    com::ComPtr<IAudioInput> in;
    com::ComPtr<IMediaStream> out;
    if (FAILED(KvCreateInstance(CLSID_AudioProcessObj, nullptr, 0, IID_IAudioInput, in.OutVoid())) ||
        FAILED(in->SetInput(input)) || FAILED(in->QueryInterface(IID_IMediaStream, out.OutVoid())))
        return {};
    return out;
}

} // namespace

PlayerSound::PlayerSound(IMediaStream* input, PlayerClock& clock) : m_clock(clock), m_stream(ProcessStage(input))
{
    m_thread.reset(QThread::create([this] { Run(); }));
    m_thread->start();
}

PlayerSound::~PlayerSound()
{
    m_stop = true;
    m_thread->wait();
    // The stage lets go of the caller's stream here, on the caller's thread.
    m_stream.Reset();
}

void PlayerSound::Run()
{
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    com::ComPtr<IAudioProcess> process;
    if (device.isNull() || !m_stream || FAILED(m_stream->QueryInterface(IID_IAudioProcess, process.OutVoid()))) {
        if (device.isNull()) LogNoDeviceOnce();
        m_clock.SoundEnded();
        m_done = true;
        return;
    }
    QAudioFormat format = device.preferredFormat();
    int rate = format.sampleRate() > 0 ? format.sampleRate() : 48000;
    int channels = std::clamp(format.channelCount(), 1, 2);
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    process->SetSampleRate(rate);
    process->SetChannels(channels);

    QAudioSink sink(device, format);
    sink.setBufferSize(qsizetype(kDeviceBuffer * rate) * 2 * channels);
    QIODevice* io = sink.start();
    if (!io || sink.error() != QAudio::NoError) {
        LogNoDeviceOnce();
    } else {
        PlayOn(sink, *io, 2 * channels, rate);
        if (m_stop) sink.reset();
        sink.stop();
    }
    m_clock.SoundEnded();
    m_done = true;
}

// Writes the stream to the device until it ends and has been heard, or until
// the player stops.
void PlayerSound::PlayOn(QAudioSink& sink, QIODevice& io, int bytesPerFrame, int rate)
{
    std::vector<char> pending;
    size_t offset = 0;
    bool ended = false;
    qint64 written = 0;
    qint64 lastPlayed = -1;
    auto lastMove = std::chrono::steady_clock::now();
    while (!m_stop) {
        if (offset == pending.size() && !ended) {
            pending.clear();
            offset = 0;
            MediaSample* s = m_stream->ReadSample();
            if (s && s->kind == MEDIA_SAMPLE_AUDIO && s->length > 0)
                pending.assign(reinterpret_cast<const char*>(s->data),
                               reinterpret_cast<const char*>(s->data) + s->length);
            ended = !s || m_stream->MoveNext() != 1;
        }
        qint64 room = std::min<qint64>(sink.bytesFree(), qint64(pending.size() - offset));
        room -= room % bytesPerFrame;
        qint64 put = room > 0 ? io.write(pending.data() + offset, room) : 0;
        if (put > 0) {
            offset += size_t(put);
            written += put;
        }
        qint64 played = sink.processedUSecs();
        m_clock.SoundPlayed(played / 1e6);
        auto now = std::chrono::steady_clock::now();
        if (played != lastPlayed) {
            lastPlayed = played;
            lastMove = now;
        }
        if (ended && offset == pending.size()) {
            double writtenSeconds = double(written) / bytesPerFrame / rate;
            if (played / 1e6 >= writtenSeconds - kDrainSlack || now - lastMove > kDrainStall) return;
        }
        if (put <= 0) std::this_thread::sleep_for(kIdleWait);
    }
}

} // namespace corvanta
