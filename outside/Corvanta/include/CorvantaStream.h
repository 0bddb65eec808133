// The media stream contract of the editing platform: decoded video frames and
// audio blocks handed out one record at a time, the format records and the
// stream description. Every producer of decoded media in the system (the
// platform's decoders and filters, the frame engine, the preview grabber, the
// MPEG converter) speaks it.
#pragma once

#include "base/Bstr.h"
#include "com/Unknwn.h"

// Audio format: 16-bit PCM, interleaved. 32 bytes.
struct AudioFormat {
    INT sampleRate;
    INT channels;
    INT bitsPerSample;       // 16
    INT bytesPerSecond;      // sampleRate * channels * 2
    DOUBLE duration;         // seconds, 0.0 until known
    INT reserved[2];
};
static_assert(sizeof(AudioFormat) == 32);

// Video format. 40 bytes. The aspect words give the picture's display aspect
// (for example 4 and 3); 0 when the producer does not know it.
struct VideoFormat {
    INT width;
    INT height;
    DOUBLE frameRate;
    INT frameCount;
    INT aspectX;
    INT aspectY;
    INT reserved1;
    INT bitCount;            // 32
    INT reserved2;
};
static_assert(sizeof(VideoFormat) == 40);

inline constexpr INT MEDIA_SAMPLE_VIDEO = 2;
inline constexpr INT MEDIA_SAMPLE_AUDIO = 3;

// Planar YUV 4:2:0, studio range BT.601: Y is width x height, U and V are
// ((width+1)/2) x ((height+1)/2).
struct VideoSampleData {
    BYTE* y;
    BYTE* u;
    BYTE* v;
    INT reserved;
    INT width;
    INT height;
    INT yStride;
    INT uStride;
    INT vStride;
};

// Interleaved signed 16-bit PCM.
struct AudioSampleData {
    INT bitsPerSample;       // 16
    BYTE* data;
    INT length;              // bytes of data
    INT capacity;            // bytes the buffer holds
};

// One decoded video frame or block of audio. The record keeps the field order
// of the 32-bit original; pointers take their natural 64-bit width, so the
// byte offsets differ from it. A record handed out by a stream belongs to the
// stream and stays valid until the stream's next call.
struct MediaSample {
    INT kind;                // MEDIA_SAMPLE_VIDEO or MEDIA_SAMPLE_AUDIO
    INT reserved0;
    INT sampleRate;          // audio: Hz; video: 1
    INT channels;            // audio: channel count; video: 2
    union {
        VideoSampleData video;
        AudioSampleData audio;
    };
    BYTE reserved1[36];
    LONGLONG timestamp;      // 100-ns units, -1 when not set
    LONGLONG timestamp2;     // the same value wherever one is written
    INT duration;            // 100-ns units
    INT reserved2;
};

inline constexpr INT STREAM_TYPE_VIDEO = 2;
inline constexpr INT STREAM_TYPE_AUDIO = 3;

// The stream description. 512 bytes, no pointers, so the offsets are the
// original's.
struct StreamInfoRecord {
    INT streamType;          // STREAM_TYPE_VIDEO or STREAM_TYPE_AUDIO
    INT param1;
    INT fourCC;              // coding, little-endian four characters
    INT param2;
    WCHAR text1[64];         // format name
    WCHAR text2[128];
    DOUBLE duration;         // seconds
    INT param3;              // bit rate, bits per second
    BYTE reserved1[4];
    VideoFormat videoFormat;
    AudioFormat audioFormat;
    LONGLONG longParam1;
    LONGLONG longParam2;
    BYTE reserved2[8];
};
static_assert(sizeof(StreamInfoRecord) == 512);
static_assert(offsetof(StreamInfoRecord, duration) == 400);
static_assert(offsetof(StreamInfoRecord, videoFormat) == 416);
static_assert(offsetof(StreamInfoRecord, audioFormat) == 456);

inline constexpr IID IID_IStreamInfo = MakeGuid("{58FE100C-DCD4-49DB-9930-326174CC0ECC}");
inline constexpr IID IID_IMediaStream = MakeGuid("{E6C172B0-6D74-438F-81E0-433D92B2A627}");

// Getters return their values directly; an object without a description
// answers 0, -1 for GetParam2, null for the format pointers and E_FAIL for texts.
struct IStreamInfo : IUnknown {
    virtual INT GetStreamType() = 0;
    virtual INT GetParam1() = 0;
    virtual INT GetFourCC() = 0;
    virtual INT GetParam2() = 0;
    virtual HRESULT GetText1(BSTR* text) = 0;
    virtual HRESULT GetText2(BSTR* text) = 0;
    virtual DOUBLE GetDuration() = 0;
    virtual INT GetParam3() = 0;
    virtual AudioFormat* GetAudioFormat() = 0;
    virtual VideoFormat* GetVideoFormat() = 0;
    virtual LONGLONG GetLongParam1() = 0;
    virtual LONGLONG GetLongParam2() = 0;

    INT GetBitrate() { return GetParam3(); }
    HRESULT GetFormatName(BSTR* text) { return GetText1(text); }
protected:
    ~IStreamInfo() = default;
};

struct IMediaStream : IUnknown {
    virtual HRESULT GetStreamInfo(IStreamInfo** info) = 0;
    // Passed on to the upstream stream; producers here give it no meaning.
    virtual HRESULT Request(INT value) = 0;
    // Positions the stream; returns the position reached in seconds.
    virtual DOUBLE Seek(DOUBLE seconds, INT flag) = 0;
    // The sample at the current position; null at the end or on failure.
    virtual MediaSample* ReadSample() = 0;
    // Advances to the next sample; 1 while there is one.
    virtual INT MoveNext() = 0;
    virtual DOUBLE GetPosition() = 0;
protected:
    ~IMediaStream() = default;
};

// Links of filter stages: an input takes the upstream stream (null
// disconnects), an output hands out the stage's stream. GetOutputStream
// releases what *stream holds before it writes.
inline constexpr IID IID_IVideoInput = MakeGuid("{8F310739-7304-4FB9-B4C4-FF7B3B48D98E}");
inline constexpr IID IID_IVideoOutput = MakeGuid("{30D4D994-A15B-4C2E-8277-66D0A8AA1B4F}");
inline constexpr IID IID_IAudioInput = MakeGuid("{89314327-F161-4483-A0EE-AFA455E825EA}");
inline constexpr IID IID_IAudioOutput = MakeGuid("{29B857F5-9C9F-4586-85EA-BDE2F1F178F1}");

struct IVideoInput : IUnknown {
    virtual HRESULT SetInput(IMediaStream* upstream) = 0;
protected:
    ~IVideoInput() = default;
};
struct IVideoOutput : IUnknown {
    virtual HRESULT GetOutputStream(IMediaStream** stream) = 0;
protected:
    ~IVideoOutput() = default;
};
struct IAudioInput : IUnknown {
    virtual HRESULT SetInput(IMediaStream* upstream) = 0;
protected:
    ~IAudioInput() = default;
};
struct IAudioOutput : IUnknown {
    virtual HRESULT GetOutputStream(IMediaStream** stream) = 0;
protected:
    ~IAudioOutput() = default;
};
