// The media stream contract: streams hand out decoded samples one at a time
// in fixed records that decoders, filters, the frame engine, the grabber and
// the MPEG converter all share.
//
// How a consumer steps through a stream (every stream behaves so, every
// consumer reads so):
//
//   stream->Seek(start, 0);                      // optional; a new stream stands
//                                                // on its first sample
//   for (MediaSample* sample = stream->ReadSample(); sample;
//        sample = stream->MoveNext() == 1 ? stream->ReadSample() : nullptr) {
//       consume(sample);
//   }
//
// - ReadSample hands out the sample at the current position; null at the end
//   or on failure. It never frees what it handed out before: the record
//   belongs to the stream, which reuses it, and stays valid until the next
//   call on the stream or its last Release. The consumer copies what it keeps
//   and never frees the record.
// - MoveNext steps to the next sample and answers 1 while there is one; any
//   other value (0, or a failure code such as E_FAIL) ends the loop.
// - Seek places the stream on the sample at a time; a ReadSample right after
//   it reads that sample (a thumbnail is Seek + one ReadSample).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Bstr.h"
#include "com/Unknwn.h"

// IID {E6C172B0-6D74-438F-81E0-433D92B2A627}
inline constexpr IID IID_IMediaStream = MakeGuid("{E6C172B0-6D74-438F-81E0-433D92B2A627}");
// IID {58FE100C-DCD4-49DB-9930-326174CC0ECC}
inline constexpr IID IID_IStreamInfo = MakeGuid("{58FE100C-DCD4-49DB-9930-326174CC0ECC}");

inline constexpr std::int32_t MEDIA_SAMPLE_VIDEO = 2;
inline constexpr std::int32_t MEDIA_SAMPLE_AUDIO = 3;
inline constexpr std::int32_t STREAM_TYPE_VIDEO = 2;
inline constexpr std::int32_t STREAM_TYPE_AUDIO = 3;
// "MP2V" read as a little-endian 32-bit value.
inline constexpr std::int32_t FOURCC_MP2V = 0x5632504D;

// Timestamps and durations are 100-ns units.
inline constexpr std::int64_t MEDIA_TIME_UNITS_PER_SECOND = 10000000;

// One sample: a planar YUV 4:2:0 video frame (kind 2) or a block of
// interleaved signed 16-bit PCM (kind 3). The slots at 16, 24 and 32 hold a
// plane pointer in a video sample and an integer or the data pointer in an
// audio sample; with 64-bit pointers each of them is 8 bytes wide, which moves
// every later field by 12 bytes from the 32-bit form (128 bytes instead of 112).
struct MediaSample {
    std::int32_t kind;      // MEDIA_SAMPLE_VIDEO or MEDIA_SAMPLE_AUDIO
    std::int32_t reserved0; // 0
    std::int32_t rate;      // video: 1; audio: sample rate in Hz
    std::int32_t channels;  // video: 2; audio: channels
    union {
        BYTE* y;           // video: Y plane
        std::int32_t bits; // audio: bits per sample (16)
    };
    union {
        BYTE* u;            // video: U plane
        std::int16_t* data; // audio: interleaved PCM
    };
    union {
        BYTE* v;             // video: V plane
        std::int32_t length; // audio: bytes of data
    };
    std::int32_t capacity; // audio: bytes the data buffer holds; video 0
    std::int32_t width;    // video only
    std::int32_t height;
    std::int32_t yStride;
    std::int32_t uStride;
    std::int32_t vStride;
    BYTE reserved1[36];      // zero
    std::int64_t timestamp;  // first timestamp, -1 in a new record
    std::int64_t timestamp2; // written with the same value as the first
    std::int32_t duration;
    std::int32_t reserved2; // 0
};
static_assert(offsetof(MediaSample, y) == 16);
static_assert(offsetof(MediaSample, capacity) == 40);
static_assert(offsetof(MediaSample, timestamp) == 104);
static_assert(sizeof(MediaSample) == 128);

struct AudioFormat {
    std::int32_t sampleRate;
    std::int32_t channels;
    std::int32_t bitsPerSample;  // 16
    std::int32_t bytesPerSecond; // rate * channels * 2
    double duration;             // seconds, 0.0 until known
    std::int32_t reserved[2];
};
static_assert(sizeof(AudioFormat) == 32);

struct VideoFormat {
    std::int32_t width;
    std::int32_t height;
    double frameRate;
    std::int32_t frameCount;
    std::int32_t reserved[3];
    std::int32_t bitCount; // 32
    std::int32_t reserved2;
};
static_assert(sizeof(VideoFormat) == 40);

// The 512-byte stream description; text fields are UTF-16 units.
struct StreamInfoRecord {
    std::int32_t streamType; // STREAM_TYPE_VIDEO or STREAM_TYPE_AUDIO
    std::int32_t param1;
    std::int32_t fourCC;
    std::int32_t param2;
    WCHAR text1[64];
    WCHAR text2[128];
    double duration; // seconds
    std::int32_t param3;
    BYTE reserved1[4];
    VideoFormat videoFormat;
    AudioFormat audioFormat;
    std::int64_t longParam1;
    std::int64_t longParam2;
    BYTE reserved2[8];
};
static_assert(offsetof(StreamInfoRecord, text1) == 16);
static_assert(offsetof(StreamInfoRecord, text2) == 144);
static_assert(offsetof(StreamInfoRecord, duration) == 400);
static_assert(offsetof(StreamInfoRecord, param3) == 408);
static_assert(offsetof(StreamInfoRecord, videoFormat) == 416);
static_assert(offsetof(StreamInfoRecord, audioFormat) == 456);
static_assert(offsetof(StreamInfoRecord, longParam1) == 488);
static_assert(offsetof(StreamInfoRecord, longParam2) == 496);
static_assert(sizeof(StreamInfoRecord) == 512);

struct IStreamInfo : IUnknown {
    virtual int GetStreamType() = 0;
    virtual int GetParam1() = 0;
    virtual int GetFourCC() = 0;
    virtual int GetParam2() = 0;
    virtual HRESULT GetText1(BSTR* text) = 0;
    virtual HRESULT GetText2(BSTR* text) = 0;
    virtual double GetDuration() = 0;
    virtual int GetParam3() = 0;
    virtual AudioFormat* GetAudioFormat() = 0;
    virtual VideoFormat* GetVideoFormat() = 0;
    virtual std::int64_t GetLongParam1() = 0;
    virtual std::int64_t GetLongParam2() = 0;

protected:
    ~IStreamInfo() = default;
};

struct IMediaStream : IUnknown {
    virtual HRESULT GetStreamInfo(IStreamInfo** info) = 0;
    // Passed on unchanged to the upstream stream.
    virtual HRESULT Request(LONG value) = 0;
    // Returns the position reached, in seconds.
    virtual double Seek(double seconds, int flag) = 0;
    virtual MediaSample* ReadSample() = 0;
    virtual int MoveNext() = 0;
    virtual double GetPosition() = 0;

protected:
    ~IMediaStream() = default;
};

// An object that deletes itself through this virtual destructor.
class CBaseObject {
public:
    virtual ~CBaseObject() = default;
};

// Base of every stream class: IUnknown with a plain (not atomic) count, since
// a stream is used by one thread at a time or under its own lock. The count is
// 0 after construction; the creator takes the first reference.
class CMediaStreamBase : public IMediaStream, public CBaseObject {
public:
    CMediaStreamBase() = default;
    CMediaStreamBase(const CMediaStreamBase&) = delete;
    CMediaStreamBase& operator=(const CMediaStreamBase&) = delete;

    // E_FAIL for a null out-pointer; IUnknown and IMediaStream only.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    ~CMediaStreamBase() override = default;

private:
    LONG m_refs = 0;
};

// Scoped holder of a lock (anything with lock() and unlock(), such as a
// critical section): entered on construction, left on destruction unless it
// was left already.
template <typename Lock>
class CSingleLock {
public:
    explicit CSingleLock(Lock* lock) : m_lock(lock)
    {
        if (m_lock) m_lock->lock();
    }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    ~CSingleLock() { Unlock(); }
    void Unlock()
    {
        if (m_lock) m_lock->unlock();
        m_lock = nullptr;
    }

private:
    Lock* m_lock;
};
