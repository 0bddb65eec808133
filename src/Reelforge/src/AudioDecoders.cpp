/*
 * Turns an audio file, a project source's sound or a menu page's music into timestamped 16-bit PCM
 * blocks. Opening a decoder fetches an upstream stream, BuildChain puts a conversion stage behind
 * it, and reads, steps and seeks then go to the stage's output, m_output; a null m_output means
 * there is no chain. BuildChain also stores the sound's duration in m_format, which bounds later
 * seeks. Volume and fades are applied in place as a block passes through ReadSample. The menu
 * decoder differs in that it runs on the length of the page's phase, fills gaps with a silent
 * block and guards its state with a lock.
 */
#include "AudioDecoders.h"

#include <algorithm>
#include <cmath>

#include "Corvanta.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "shared/SampleAllocator.h"
#include "shared/XmlReg.h"

namespace {

constexpr std::int32_t kSilentBlockDuration = 500000; // 50 ms

// Limits value to 0..high. A negative high counts as 0, because std::clamp is undefined when its
// upper bound lies below the lower one.
double Clamp(double value, double high)
{
    return std::clamp(value, 0.0, std::max(0.0, high));
}

// Seconds to media time units, truncated. In the units where 500000 is 50 ms, 1.5 s becomes
// 15000000.
std::int64_t Timestamp(double seconds)
{
    return static_cast<std::int64_t>(seconds * MEDIA_TIME_UNITS_PER_SECOND);
}

void Stamp(MediaSample* sample, double seconds)
{
    sample->timestamp = sample->timestamp2 = Timestamp(seconds);
}

// trunc(g x 100) for a gain g below 1; a negative gain (before a fade-in's
// start, after a fade-out's end, or a zero length) is silence.
int GainPercent(double g)
{
    // Written as a negation so that a NaN gain also ends as silence.
    if (!(g > 0.0)) return 0;
    return static_cast<int>(g * 100.0);
}

// The length is in bytes and a sample takes two, so a block of 1024 bytes has 512 samples to
// scale. The block's own data is changed.
void ScaleBlock(MediaSample* sample, int percent)
{
    if (sample->data && sample->length > 0) ScaleSamples(sample->data, sample->length / 2, percent);
}

} // namespace

// The product is formed in int, where 100 x 32767 fits easily. The clamp matters only above 100
// percent: 200 percent of 20000 gives 40000 and is cut to 32767.
void ScaleSamples(std::int16_t* data, int count, int percent)
{
    if (percent == 100 || !data) return;
    for (int i = 0; i < count; ++i) {
        int t = percent * data[i] / 100;
        if (t >= 32768) t = 32767;
        if (t < -32767) t = -32767;
        data[i] = static_cast<std::int16_t>(t);
    }
}

// Both outs are nulled first and stay null on failure; on success the caller owns the streams. A
// missing audio stream is an error if audio was asked for, while a missing video stream is not.
HRESULT OpenAudioFileStream(const std::u16string& path, IMediaStream** audio, IMediaStream** video)
{
    if (audio) *audio = nullptr;
    if (video) *video = nullptr;
    if (path.empty() || (!audio && !video)) return E_FAIL;
    com::ComPtr<IStockwell> factory;
    HRESULT hr = CreateResourceInstance(factory.Out());
    // A success code without an object becomes E_FAIL, so the steps below can rely on the pointer.
    // The later steps do the same.
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_FAIL;
    base::Bstr text(path);
    com::ComPtr<IMediaResource> resource;
    hr = factory->CreateMediaResource(text.Get(), resource.Out());
    if (FAILED(hr) || !resource) return FAILED(hr) ? hr : E_FAIL;
    com::ComPtr<IMediaStreamFactory> streams;
    hr = factory->GetMediaStreamFactory(streams.Out());
    if (FAILED(hr) || !streams) return FAILED(hr) ? hr : E_FAIL;
    hr = streams->CreateStreams(resource.Get(), audio, video);
    if (FAILED(hr) || (audio && !*audio)) {
        // CreateStreams may have filled one out before failing; it is released here so that the
        // caller gets nothing to clean up.
        if (audio && *audio) {
            (*audio)->Release();
            *audio = nullptr;
        }
        if (video && *video) {
            (*video)->Release();
            *video = nullptr;
        }
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// ---------------------------------------------------------------- common

CAudioDecoderBase::CAudioDecoderBase(int rate, int channels)
    : m_format(SampleAllocator::Instance().NewAudioFormat(rate, channels, 16, 0.0, 0)),
      m_silentBlock(SampleAllocator::Instance().NewSilentBlock(16, channels, rate, kSilentBlockDuration))
{
}

// The output goes before the upstream it reads from. The format and the silent block came from the
// allocator and go back to it.
CAudioDecoderBase::~CAudioDecoderBase()
{
    m_output.Reset();
    m_upstream.Reset();
    SampleAllocator::Instance().FreeAudioFormat(m_format);
    SampleAllocator::Instance().FreeAudioSample(m_silentBlock);
}

// Needs m_upstream to be set. The new output replaces the old one, and on failure m_output is
// null, which the other methods take as having no chain.
bool CAudioDecoderBase::BuildChain(bool channelsFirst)
{
    com::ComPtr<IAudioProcess> stage;
    if (FAILED(XmlRegCreateInstance(CLSID_AudioProcessObj, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioProcess,
                                    stage.OutVoid())) ||
        !stage) {
        m_output.Reset();
        return false;
    }
    // The file and menu decoders set the channels first, the media source decoder the sample rate.
    if (channelsFirst) {
        stage->SetChannels(m_format->channels);
        stage->SetSampleRate(m_format->sampleRate);
    } else {
        stage->SetSampleRate(m_format->sampleRate);
        stage->SetChannels(m_format->channels);
    }
    com::ComPtr<IAudioInput> input;
    com::ComPtr<IAudioOutput> output;
    m_output.Reset();
    // The order counts: the stage gets its input before its output stream is asked for, and the
    // first failure skips the rest.
    if (FAILED(stage.As(IID_IAudioInput, input)) || FAILED(stage.As(IID_IAudioOutput, output)) ||
        FAILED(input->SetInput(m_upstream.Get())) || FAILED(output->GetOutputStream(m_output.Out())) || !m_output) {
        m_output.Reset();
        return false;
    }
    com::ComPtr<IStreamInfo> info;
    if (SUCCEEDED(m_output->GetStreamInfo(info.Out())) && info) {
        const AudioFormat* format = info->GetAudioFormat();
        // The format's duration is preferred when positive, otherwise the stream's general
        // duration is used. Seeks are clamped to this value.
        m_format->duration = format && format->duration > 0.0 ? format->duration : info->GetDuration();
    }
    return true;
}

// The description object is made on first use and kept. Its record is filled anew on each call, so
// a duration changed since the last call is reported.
HRESULT CAudioDecoderBase::OwnStreamInfo(IStreamInfo** info)
{
    if (!m_info) {
        m_info = com::ComPtr<CStreamInfo>(new CStreamInfo());
    }
    StreamInfoRecord record{};
    record.streamType = STREAM_TYPE_AUDIO;
    record.audioFormat = *m_format;
    if (FAILED(m_info->SetRecord(&record))) return E_FAIL;
    return m_info->QueryInterface(IID_IStreamInfo, reinterpret_cast<void**>(info));
}

// ---------------------------------------------------------------- audio file

int CFileSrcADecoder::Open(const std::u16string& path)
{
    // The old chain is dropped before anything can fail, so a failed open leaves the decoder empty
    // instead of playing the previous file.
    m_upstream.Reset();
    m_output.Reset();
    m_path = path;
    if (FAILED(OpenAudioFileStream(path, m_upstream.Out(), nullptr)) || !m_upstream) return 0;
    if (!BuildChain(true)) {
        m_upstream.Reset();
        return 0;
    }
    m_position = 0.0;
    return 1;
}

void CFileSrcADecoder::SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd)
{
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    m_fadeInStart = fadeInStart;
    m_fadeOutEnd = fadeOutEnd;
    m_fadesSet = true;
}

void CFileSrcADecoder::SetVolumLevel(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
}

HRESULT CFileSrcADecoder::GetStreamInfo(IStreamInfo** info)
{
    if (!info || !m_output) return E_FAIL;
    return m_output->GetStreamInfo(info);
}

HRESULT CFileSrcADecoder::Request(LONG value)
{
    return m_output ? m_output->Request(value) : E_FAIL;
}

// Answers the position really taken: a seek to 12 s in a 10 s file goes to 10 s. Without a chain
// the answer is 0.
double CFileSrcADecoder::Seek(double seconds, int)
{
    if (!m_output) return 0.0;
    m_position = Clamp(seconds, m_format->duration);
    m_output->Seek(m_position, 0);
    return m_position;
}

// Position and fade points are milliseconds in the file. The fade-in is tested first and wins
// where the two overlap. With a fade-in of 2000 starting at 1000, position 2000 gives 50 percent;
// with a fade-out of 1000 ending at 10000, position 9750 gives 25.
int CFileSrcADecoder::FadeGain(double p) const
{
    if (!m_fadesSet) return 100;
    const double elapsed = p - static_cast<double>(m_fadeInStart);
    if (static_cast<double>(m_fadeIn) > elapsed) return GainPercent(elapsed / static_cast<double>(m_fadeIn));
    const double remaining = static_cast<double>(m_fadeOutEnd) - p;
    if (static_cast<double>(m_fadeOut) > remaining) return GainPercent(remaining / static_cast<double>(m_fadeOut));
    return 100;
}

MediaSample* CFileSrcADecoder::ReadSample()
{
    if (!m_output) return nullptr;
    MediaSample* sample = m_output->ReadSample();
    if (!sample) return nullptr;
    // The position moves on before the block is stamped, so stamp and fade gain belong to the
    // block's end: a first block of 50 ms is stamped 0.05 s.
    m_position = Clamp(m_position + static_cast<double>(sample->duration) / MEDIA_TIME_UNITS_PER_SECOND,
                       m_format->duration);
    Stamp(sample, m_position);
    // Volume and fade multiply: 50 percent of each turns a sample of 1000 into 250.
    ScaleBlock(sample, m_volume);
    ScaleBlock(sample, FadeGain(m_position * 1000.0));
    return sample;
}

int CFileSrcADecoder::MoveNext()
{
    return m_output ? m_output->MoveNext() : E_FAIL;
}

double CFileSrcADecoder::GetPosition()
{
    return m_output ? m_output->GetPosition() : 0.0;
}

// ---------------------------------------------------------------- media source

CMediaSrcADecoder::~CMediaSrcADecoder()
{
    // The streams are let go before the source that supplied them; the base destructor then finds
    // both pointers empty.
    m_output.Reset();
    m_upstream.Reset();
    m_source.Reset();
}

// A source held from an earlier call is told to release its decoders before the new one takes its
// place. The new source is kept even if a later step fails, so the next Open releases its decoders
// too.
int CMediaSrcADecoder::Open(IMediaSrc* source)
{
    if (!source) return 0;
    if (m_source) {
        m_source->ReleaseVADecoder();
        m_upstream.Reset();
    }
    m_source = com::ComPtr<IMediaSrc>(source);
    m_source->ReCreateVADecoder();
    m_output.Reset();
    if (FAILED(m_source->GetADecoder(m_upstream.Out())) || !m_upstream) return 0;
    if (!BuildChain(false)) return 0;
    m_position = 0.0;
    return 1;
}

HRESULT CMediaSrcADecoder::GetStreamInfo(IStreamInfo** info)
{
    if (!info) return E_FAIL;
    // Without a chain the decoder describes itself from m_format, so the caller still learns the
    // rate and channels.
    return m_output ? m_output->GetStreamInfo(info) : OwnStreamInfo(info);
}

HRESULT CMediaSrcADecoder::Request(LONG value)
{
    return m_output ? m_output->Request(value) : E_FAIL;
}

double CMediaSrcADecoder::Seek(double seconds, int)
{
    if (!m_upstream || !m_output) return 0.0;
    m_position = Clamp(seconds, m_format->duration);
    m_output->Seek(m_position, 0);
    KvLogF(u"[Reelforge]-MediaSrcADecoder Seek to %f s!", m_position);
    return m_position;
}

MediaSample* CMediaSrcADecoder::ReadSample()
{
    if (!m_upstream || !m_output) return nullptr;
    MediaSample* sample = m_output->ReadSample();
    // The position changes only in Seek and MoveNext, so reading again without a step gives the
    // same timestamp.
    if (sample) Stamp(sample, m_position);
    return sample;
}

int CMediaSrcADecoder::MoveNext()
{
    if (!m_output) return E_FAIL;
    const int result = m_output->MoveNext();
    // Taken from the stage only after a successful step; at the end or on failure the last
    // position stands.
    if (result == 1) m_position = m_output->GetPosition();
    return result;
}

double CMediaSrcADecoder::GetPosition()
{
    return m_output ? m_output->GetPosition() : 0.0;
}

// ---------------------------------------------------------------- menu page

CMenuSrcADecoder::~CMenuSrcADecoder()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_page.Reset();
}

// Copies the page's audio settings into the members that Seek, FadeGain and NextPlayBlock use. A
// page without an attachment list leaves m_path empty, which OpenAudioFileStream refuses. If there
// are several audio items, a later one overwrites the values of an earlier one.
void CMenuSrcADecoder::ReadPageAudio(IMenuPage* page)
{
    // What a page leaves unsaid is silence, never the previous page's sound.
    m_path.clear();
    m_fadeIn = m_fadeOut = m_start = m_end = 0;
    m_repeat = 0;
    m_volume = 100;
    m_enabled = 1;
    com::ComPtr<IMenuAttachList> list;
    if (FAILED(page->GetAttachList(list.Out())) || !list) return;
    INT count = 0;
    list->GetCount(&count);
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IUnknown> item;
        if (FAILED(list->GetItem(i, item.Out())) || !item) continue;
        com::ComPtr<IMenuAttachElement> attachment;
        if (SUCCEEDED(item.As(IID_IMenuAttachElement, attachment))) attachment->GetEnabled(&m_enabled);
        com::ComPtr<IMenuAudio> audio;
        if (FAILED(item.As(IID_IMenuAudio, audio))) continue;
        audio->GetAudioFade(&m_fadeIn, &m_fadeOut);
        audio->GetAudioRange(&m_start, &m_end, &m_repeat);
        base::Bstr file;
        if (SUCCEEDED(audio->GetAudioFile(file.Out()))) m_path = file.Str();
        audio->GetAudioVolume(&m_volume);
    }
}

// Only the play phase opens a file. The other phases need no chain, as ReadSample gives them
// silent blocks for the length of the phase.
int CMenuSrcADecoder::SetMenuPage(IMenuPage* page, IMenuPage*, MenuStateType state)
{
    if (!page) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_page.Get() != page) m_page = com::ComPtr<IMenuPage>(page);
    m_position = 0.0;
    m_state = state;
    LONGLONG length = 0;
    m_format->duration = SUCCEEDED(page->GetStateDuration(state, &length)) ? static_cast<double>(length) / 1000.0 : 0.0;
    if (state == MST_PLAY) {
        // Saved because BuildChain overwrites the duration in m_format with the file's.
        const double phase = m_format->duration;
        ReadPageAudio(page);
        m_upstream.Reset();
        if (FAILED(OpenAudioFileStream(m_path, m_upstream.Out(), nullptr)) || !m_upstream) {
            m_output.Reset();
            return 0;
        }
        const bool built = BuildChain(true);
        // The phase's length, not the file's, bounds the page's sound.
        m_format->duration = phase;
        // From here on only m_output is read, so the decoder gives up its own reference to the
        // upstream.
        m_upstream.Reset();
        if (!built) return 0;
    }
    // Moves the stage to the start of the used part, so m_state, m_start and m_end must be set by
    // now. Seek takes the lock again, which the recursive mutex allows.
    Seek(0.0, 0);
    return 1;
}

HRESULT CMenuSrcADecoder::GetStreamInfo(IStreamInfo** info)
{
    if (!info) return E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_output ? m_output->GetStreamInfo(info) : OwnStreamInfo(info);
}

HRESULT CMenuSrcADecoder::Request(LONG value)
{
    // An early answer without the lock; the test is repeated below because the chain may change
    // before the lock is held.
    if (!m_output) return E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_output ? m_output->Request(value) : E_FAIL;
}

// Clamps to the phase, then maps the phase position into the file's used part, wrapping round when
// the phase is longer. With a range of 2000 to 5000 ms, 7 s becomes 7000 % 3000 = 1000 and the
// stage goes to 3.0 s. Equal ends skip the remainder, which would divide by zero.
double CMenuSrcADecoder::Seek(double seconds, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_position = Clamp(seconds, m_format->duration);
    if (m_state == MST_PLAY && m_output) {
        LONGLONG ms = static_cast<LONGLONG>(m_position * 1000.0);
        if (m_end != m_start) ms %= (m_end - m_start);
        m_output->Seek(static_cast<double>(m_start + ms) / 1000.0, 0);
    }
    return m_position;
}

// Works on the phase, not the file, so a repeat does not fade in again. In a phase of 10000 ms
// with a fade-out of 2000, position 9500 leaves 500 and gives 25 percent.
int CMenuSrcADecoder::FadeGain(double p) const
{
    if (static_cast<double>(m_fadeIn) > p) return GainPercent(p / static_cast<double>(m_fadeIn));
    const double total = std::trunc(m_format->duration * 1000.0);
    if (static_cast<double>(m_fadeOut) > total - p) return GainPercent((total - p) / static_cast<double>(m_fadeOut));
    return 100;
}

// The next block of the file's used part: from its start again once its end
// (or the file's end) is reached when the page repeats, else silence.
MediaSample* CMenuSrcADecoder::NextPlayBlock()
{
    MediaSample* sample = nullptr;
    // The test looks at where the next block starts, so a block that crosses m_end is still handed
    // out whole.
    if (static_cast<double>(m_end) > m_output->GetPosition() * 1000.0) sample = m_output->ReadSample();
    if (sample) return sample;
    if (!m_repeat) return m_silentBlock;
    // Goes back once only: if the start yields no block either, the answer is silence and not an
    // endless loop.
    m_output->Seek(static_cast<double>(m_start) / 1000.0, 0);
    sample = m_output->ReadSample();
    return sample ? sample : m_silentBlock;
}

MediaSample* CMenuSrcADecoder::ReadSample()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_position < 0.0 || m_position > m_format->duration || !m_enabled) return nullptr;
    MediaSample* sample = m_silentBlock;
    if (m_state == MST_PLAY) {
        if (!m_output) return nullptr;
        sample = NextPlayBlock();
        // The silent block is recognised by its address and left unscaled, since the same object
        // is used again for every gap.
        if (sample != m_silentBlock) {
            // Blocks that start in the first half second of the phase are muted, whatever the
            // page's volume.
            ScaleBlock(sample, m_position < 0.5 ? 0 : m_volume);
            ScaleBlock(sample, FadeGain(m_position * 1000.0));
        }
    }
    // Stamped before the position moves on, so the timestamp is the block's start. The shared
    // silent block is stamped anew each time, so a caller must be done with it before the next
    // read.
    Stamp(sample, m_position);
    m_position += static_cast<double>(sample->duration) / MEDIA_TIME_UNITS_PER_SECOND;
    return sample;
}

// The page's sound lasts as long as its phase, whatever the file's length:
// the stage is stepped along, and the answer is 1 while the phase goes on.
int CMenuSrcADecoder::MoveNext()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The stage's answer is ignored: the end of the file does not end the phase, and NextPlayBlock
    // deals with it.
    if (m_output && m_state == MST_PLAY) m_output->MoveNext();
    return m_position <= m_format->duration ? 1 : 0;
}

double CMenuSrcADecoder::GetPosition()
{
    // The position in the phase, not the stage's, which jumps back whenever the sound repeats.
    return m_position;
}
