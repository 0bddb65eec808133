/*
 * Switches each of the two streams between its decoders. A Play method returns 0 for a null
 * argument without touching the stream; otherwise it locks, makes the matching decoder current and
 * then opens the new content on it. Pulls arrive through CForwardingStream, which uses the same
 * lock and reads m_current. That pointer holds no reference, so it may only name a decoder that
 * the stream owns.
 */
#include "Processes.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

template <typename T, typename... Args>
com::ComPtr<T> MakeDecoder(Args... args)
{
    return com::ComPtr<T>(new T(args...));
}

} // namespace

// ---------------------------------------------------------------- audio

CAudioProcess::CAudioProcess(int rate, int channels)
    : CForwardingStream(0), m_mediaDecoder(MakeDecoder<CMediaSrcADecoder>(rate, channels)),
      m_menuDecoder(MakeDecoder<CMenuSrcADecoder>(rate, channels)),
      m_fileDecoder(MakeDecoder<CFileSrcADecoder>(rate, channels))
{
}

CAudioProcess::~CAudioProcess()
{
    // Waits for a pull in progress; m_current is cleared before the decoders it may point to go
    // away.
    Lock lock(m_lock);
    m_current = nullptr;
    m_fileDecoder.Reset();
    m_menuDecoder.Reset();
    m_mediaDecoder.Reset();
}

int CAudioProcess::PlayMediaSrc(IMediaSrc* source)
{
    if (!source) return 0;
    Lock lock(m_lock);
    // Set before the open, so a failed open leaves this decoder current and not the one that
    // played before.
    m_current = m_mediaDecoder.Get();
    if (!m_mediaDecoder->Open(source)) return 0;
    m_mediaDecoder->Seek(0.0, 0);
    return 1;
}

int CAudioProcess::PlayMenuPage(IMenuPage* page, IMenuPage* destination, MenuStateType state)
{
    if (!page) return 0;
    Lock lock(m_lock);
    m_current = m_menuDecoder.Get();
    return m_menuDecoder->SetMenuPage(page, destination, state);
}

int CAudioProcess::PlayFileSrc(const WCHAR* path)
{
    if (!path) return 0;
    Lock lock(m_lock);
    m_current = m_fileDecoder.Get();
    return m_fileDecoder->Open(std::u16string(path));
}

void CAudioProcess::SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd)
{
    Lock lock(m_lock);
    // Goes to the file decoder whichever decoder is current, so fades can be set before or during
    // file playback.
    m_fileDecoder->SetFadeInOut(fadeIn, fadeOut, fadeInStart, fadeOutEnd);
}

void CAudioProcess::SetVolumLevel(int volume)
{
    Lock lock(m_lock);
    m_fileDecoder->SetVolumLevel(volume);
}

// ---------------------------------------------------------------- video

CVideoProcess::CVideoProcess(int width, int height, double frameRate, DVDVideoStandardType standard)
    : CForwardingStream(0), m_width(width), m_height(height), m_frameRate(frameRate), m_standard(standard),
      m_mediaDecoder(MakeDecoder<CMediaSrcVDecoder>(width, height, frameRate, standard))
{
}

CVideoProcess::~CVideoProcess()
{
    Lock lock(m_lock);
    m_current = nullptr;
    m_mediaDecoder.Reset();
    m_menuDecoder.Reset();
}

int CVideoProcess::PlayMediaSrc(IMediaSrc* source)
{
    if (!source) return 0;
    Lock lock(m_lock);
    m_current = m_mediaDecoder.Get();
    if (!m_mediaDecoder->PlayMediaSrc(source)) return 0;
    m_mediaDecoder->Seek(0.0, 0);
    return 1;
}

int CVideoProcess::PlayMenuPage(IMenuPage* page, MenuStateType state, IMenuPage* destinationPage,
                                IMediaSrc* destinationSource, LONGLONG startTime)
{
    if (!page) return 0;
    Lock lock(m_lock);
    // Built once and kept; later menu pages reuse the same decoder and its pictures.
    if (!m_menuDecoder) m_menuDecoder = MakeDecoder<CMenuSrcVDecoder>(m_width, m_height, m_frameRate, m_standard);
    m_current = m_menuDecoder.Get();
    if (!m_menuDecoder->PlayMenuPage(page, state, destinationPage, destinationSource, startTime)) return 0;
    // Needed because starting a play phase already paints frame 0 and moves the read index on;
    // without the rewind the consumer would begin at frame 1.
    m_menuDecoder->Seek(0.0, 0);
    return 1;
}
