// The three decoders of the engine's audio stream: an audio file, the sound
// of a media source, and a menu page's background audio. Each pulls an audio
// process stage (the editing platform's rate and channel converter) that sits
// behind its upstream stream and hands out 16-bit PCM blocks.
#pragma once

#include <mutex>
#include <string>

#include "EngineStream.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "com/ComPtr.h"
#include "shared/StreamInfo.h"

// percent x s / 100 per 16-bit sample (truncating toward zero), clamped to
// -32767..32767; nothing at 100. count is the number of samples.
void ScaleSamples(std::int16_t* data, int count, int percent);

// The file's decoder streams through the editing platform's resource
// factory. E_FAIL for an empty path or when both outs are null.
HRESULT OpenAudioFileStream(const std::u16string& path, IMediaStream** audio, IMediaStream** video);

// What every audio decoder holds: the upstream stream, the stage's output
// stream, the format and the position.
class CAudioDecoderBase : public CEngineStream {
protected:
    CAudioDecoderBase(int rate, int channels);
    ~CAudioDecoderBase() override;

    // upstream -> audio process stage; the stage's output becomes the output
    // stream and its duration the format's. False when the stage or its
    // output cannot be had (the output stream is then released).
    bool BuildChain(bool channelsFirst);
    // An audio description of the decoder's own: type 3 and the format.
    HRESULT OwnStreamInfo(IStreamInfo** info);

    com::ComPtr<IMediaStream> m_upstream;
    com::ComPtr<IMediaStream> m_output;
    AudioFormat* m_format;
    double m_position = 0.0;
    MediaSample* m_silentBlock;

private:
    com::ComPtr<CStreamInfo> m_info;
};

class CFileSrcADecoder final : public CAudioDecoderBase {
public:
    CFileSrcADecoder(int rate, int channels) : CAudioDecoderBase(rate, channels) {}

    // 1 when the file's chain is built, else 0 (no streams then).
    int Open(const std::u16string& path);
    void SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd);
    void SetVolumLevel(int volume);

    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override;

private:
    // Gain in percent at position p (ms), or 100 outside the fades.
    int FadeGain(double positionMs) const;

    LONGLONG m_fadeIn = 0, m_fadeOut = 0, m_fadeInStart = 0, m_fadeOutEnd = 0;
    bool m_fadesSet = false;
    std::u16string m_path;
    int m_volume = 100;
};

class CMediaSrcADecoder final : public CAudioDecoderBase {
public:
    CMediaSrcADecoder(int rate, int channels) : CAudioDecoderBase(rate, channels) {}

    // 1 when the source's sound reaches the stage, else 0.
    int Open(IMediaSrc* source);

    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    // 0.0 while no chain is built.
    double GetPosition() override;

protected:
    ~CMediaSrcADecoder() override;

private:
    com::ComPtr<IMediaSrc> m_source;
};

class CMenuSrcADecoder final : public CAudioDecoderBase {
public:
    CMenuSrcADecoder(int rate, int channels) : CAudioDecoderBase(rate, channels) {}

    // 1 when switched, 0 for a null page or when the play phase's audio
    // cannot be opened. The destination page is not used.
    int SetMenuPage(IMenuPage* page, IMenuPage* destination, MenuStateType state);

    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override;

protected:
    ~CMenuSrcADecoder() override;

private:
    void ReadPageAudio(IMenuPage* page);
    MediaSample* NextPlayBlock();
    int FadeGain(double positionMs) const;

    std::recursive_mutex m_lock;
    com::ComPtr<IMenuPage> m_page;
    MenuStateType m_state = MST_ENTER;
    std::u16string m_path;
    INT m_repeat = 0;
    LONGLONG m_fadeIn = 0, m_fadeOut = 0, m_start = 0, m_end = 0;
    INT m_volume = 100;
    INT m_enabled = 1;
};
