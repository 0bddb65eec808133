// MpegConverter: encodes the frames and sound of two media streams into a
// DVD-Video program stream (MPEG-2 video, AC-3 audio at 48 kHz, 2048-byte
// packs). The converter pulls both streams on a thread of its own from the
// start of the range to its end: a stream that ends early is continued (the
// last picture held, silence), a longer one is cut at the range end.
//
// Order of use: connect the streams (IVideoInput / IAudioInput), SetOutputFile,
// GetSettings and set the parameter blocks (and the chapter times), SetRange,
// SetCallback, Start.
// Start answers 0 when the encoding runs; every encoding so started ends with
// exactly one completion report (channel MPEG_CB_COMPLETE). Pause, Resume and
// Stop may come from any thread. Releasing the converter stops a running
// encoding and waits for its thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Corvanta.h" // IVideoInput, IAudioInput: the stage links of the streams
#include "base/Bstr.h"
#include "shared/MediaStream.h"

inline constexpr CLSID CLSID_MpegConverter = MakeGuid("{7E55D7F9-454A-4D4C-BD2D-8FEC187B657F}");
inline constexpr IID IID_IMpegConverter = MakeGuid("{9684898A-3297-4DA3-9264-6AAA5ED56600}");
inline constexpr IID IID_IMpegSettings = MakeGuid("{5B0A6C4E-2F71-4E55-9C1D-7A3E81B2D940}");

// FourCCs as little-endian 32-bit values.
inline constexpr std::uint32_t MPEG_FOURCC_MPG2 = 0x3267706D; // "mpg2": DVD program stream
inline constexpr std::uint32_t MPEG_FOURCC_MP2V = 0x5632504D; // "MP2V": MPEG-2 video
inline constexpr std::uint32_t MPEG_FOURCC_YV12 = 0x32315659; // "YV12"
inline constexpr std::uint32_t MPEG_FOURCC_AC3 = 0x20334341;  // "AC3 "

// Stream kinds of SetStreamParams.
inline constexpr INT MPEG_STREAM_VIDEO = 2;
inline constexpr INT MPEG_STREAM_AUDIO = 3;

// Video parameter block (6248 bytes; fields not listed stay zero).
struct MpegVideoParams {
    std::uint32_t codec; // MPEG_FOURCC_MP2V
    std::int32_t width;  // 720
    std::int32_t height; // 480 or 576
    std::int32_t reserved0;
    double frameRate;             // 29.97002997002997 or 25.0
    std::int32_t bitRate;         // average, bit/s
    std::int32_t variableBitRate; // 1: bitRate is the average, maxBitRate the peak
    std::int32_t maxBitRate;      // bit/s; with a variable rate, a peak not above
                                  // the average stands for the DVD's own peak
                                  // (its mux rate less the audio)
    std::int32_t reserved1[2];
    std::uint32_t inputFormat; // MPEG_FOURCC_YV12
    std::int32_t inputBits;    // 12
    std::int32_t reserved2;    // 8, passed as is
    std::int32_t videoFormat;  // 2 NTSC, 1 PAL
    std::int32_t aspect;       // 2 4:3, 3 16:9
    BYTE rest[6248 - 64];
};
static_assert(offsetof(MpegVideoParams, frameRate) == 16);
static_assert(offsetof(MpegVideoParams, bitRate) == 24);
static_assert(offsetof(MpegVideoParams, maxBitRate) == 32);
static_assert(offsetof(MpegVideoParams, inputFormat) == 44);
static_assert(offsetof(MpegVideoParams, aspect) == 60);
static_assert(sizeof(MpegVideoParams) == 6248);

// Audio parameter block (6208 bytes).
struct MpegAudioParams {
    std::uint32_t codec;     // MPEG_FOURCC_AC3
    std::int32_t sampleRate; // 48000
    std::int32_t channels;   // 2
    std::int32_t bitRate;    // bit/s
    std::int32_t variableBitRate;
    std::int32_t maxBitRate;
    std::int32_t bitsPerSample; // 16
    BYTE rest[6208 - 28];
};
static_assert(offsetof(MpegAudioParams, bitsPerSample) == 24);
static_assert(sizeof(MpegAudioParams) == 6208);

// What SetStreamParams takes: the block is copied by the call.
struct MpegStreamParams {
    std::uint32_t container; // MPEG_FOURCC_MPG2
    std::uint32_t size;      // sizeof the block: 6248 video, 6208 audio
    const void* block;
};

// Callback channels and completion types.
inline constexpr unsigned MPEG_CB_PROGRESS = 0; // value 0..10000
inline constexpr unsigned MPEG_CB_COMPLETE = 1; // value: completion type
inline constexpr unsigned MPEG_CB_PASS2_BEGIN = 100;
inline constexpr unsigned MPEG_CB_PASS2_PROGRESS = 101;
inline constexpr unsigned MPEG_CB_PASS2_END = 110;
inline constexpr int MPEG_COMPLETE_FINISHED = 0;
inline constexpr int MPEG_COMPLETE_STOPPED = 1;
inline constexpr int MPEG_COMPLETE_FAILED = 3;

// Called on the converter's thread; the result is not used.
using ConverterCallback = int (*)(void* user, unsigned channel, int value, int extra);

struct IMpegSettings : IUnknown {
    virtual HRESULT SetContainer(std::uint32_t fourCC) = 0;
    // kind MPEG_STREAM_VIDEO or MPEG_STREAM_AUDIO; E_INVALIDARG for another
    // kind, a null record or a block of the wrong size.
    virtual HRESULT SetStreamParams(INT kind, const MpegStreamParams* params) = 0;
    // Times, in seconds of the input streams (as SetRange counts them), at
    // which chapters start: each starts a closed GOP at the picture on show at
    // that time, so that a DVD chapter there begins with that picture. The
    // list is copied; count 0 clears it. E_INVALIDARG for a null list with a
    // count, a negative count or a time that is not a finite number.
    virtual HRESULT SetChapters(const double* seconds, INT count) = 0;

protected:
    ~IMpegSettings() = default;
};

struct IMpegConverter : IUnknown {
    virtual HRESULT SetOutputFile(BSTR path) = 0;
    // The converter's settings; changes apply to the next Start.
    virtual HRESULT GetSettings(IMpegSettings** settings) = 0;
    // Seconds of the input streams to encode, from start to end.
    virtual HRESULT SetRange(double start, double end) = 0;
    virtual HRESULT SetCallback(ConverterCallback callback, void* user) = 0;
    // 0 when the encoding runs; otherwise nothing was started and no
    // completion will come: E_UNEXPECTED while one runs, E_INVALIDARG for
    // settings the DVD format refuses or an empty range, E_FAIL when the
    // output cannot be made.
    virtual HRESULT Start() = 0;
    // E_FAIL when no encoding runs.
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;
    // Ends a running encoding (completion type MPEG_COMPLETE_STOPPED) and
    // removes its partial file; S_FALSE when none runs.
    virtual HRESULT Stop() = 0;

protected:
    ~IMpegConverter() = default;
};
