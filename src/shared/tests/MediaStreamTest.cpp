/*
 * Checks a fake video stream, the sample allocator, the stream info object and the scoped lock
 * through their public calls. The fake stream borrows one sample from the shared allocator and
 * gives it back when its last reference is released, so its test also covers the reference
 * counting of the stream base class. The other tests compare fresh objects with expected defaults,
 * then fill or release them and look at what changed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "com/ComPtr.h"
#include "shared/SampleAllocator.h"
#include "shared/StreamInfo.h"

namespace {

// A stream of `count` video samples, stepping as the contract says.
class CountingStream : public CMediaStreamBase {
public:
    CountingStream(int count, bool* destroyed) : m_count(count), m_destroyed(destroyed)
    {
        // One 4 x 2 picture serves the whole stream. 400000 is one frame of 1/25 second in units
        // of 100 ns.
        m_sample = SampleAllocator::Instance().NewVideoSample(4, 2, 400000);
    }
    ~CountingStream() override
    {
        SampleAllocator::Instance().FreeVideoSample(m_sample);
        *m_destroyed = true;
    }
    HRESULT GetStreamInfo(IStreamInfo** info) override { return E_FAIL; }
    HRESULT Request(LONG) override { return S_OK; }
    double Seek(double seconds, int) override
    {
        // The cast cuts towards zero, so 0.05 s gives 1.25 and lands on sample 1. The index is not
        // held to the count: after a time past the end, ReadSample returns null.
        m_index = static_cast<int>(seconds * 25);
        return GetPosition();
    }
    MediaSample* ReadSample() override
    {
        if (m_index >= m_count) return nullptr;
        // Reading does not advance, and the same object is handed out again, so a caller must take
        // what it needs before a later read overwrites the times.
        m_sample->timestamp = m_sample->timestamp2 = std::int64_t{m_index} * 400000;
        return m_sample;
    }
    int MoveNext() override
    {
        if (m_index >= m_count) return 0;
        ++m_index;
        // Stepping off the last sample still moves the index, to m_count, and reports 0; further
        // calls leave it there.
        return m_index < m_count ? 1 : 0;
    }
    double GetPosition() override { return m_index / 25.0; }

private:
    int m_count;
    int m_index = 0;
    bool* m_destroyed;
    MediaSample* m_sample;
};

TEST(MediaStream, TheConsumerLoopVisitsEverySampleOnce)
{
    bool destroyed = false;
    // A new stream has no references yet, so the AddRef below makes the first one.
    auto* stream = new CountingStream(3, &destroyed);
    EXPECT_EQ(stream->AddRef(), 1u);
    std::vector<std::int64_t> seen;
    // With three samples MoveNext returns 1, 1 and 0, so the loop ends without reading past the
    // last one.
    for (MediaSample* sample = stream->ReadSample(); sample;
         sample = stream->MoveNext() == 1 ? stream->ReadSample() : nullptr) {
        seen.push_back(sample->timestamp);
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 400000, 800000}));

    // After a seek, one read takes the sample at that time.
    stream->Seek(0.04, 0);
    ASSERT_NE(stream->ReadSample(), nullptr);
    EXPECT_EQ(stream->ReadSample()->timestamp, 400000);

    void* out = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IMediaStream, nullptr), E_FAIL);
    EXPECT_EQ(stream->QueryInterface(IID_IStreamInfo, &out), E_NOINTERFACE);
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IMediaStream*>(stream));
    // The successful QueryInterface added a second reference, so two releases are needed and the
    // second one destroys the stream.
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(MediaStream, SampleAllocatorRecords)
{
    SampleAllocator& allocator = SampleAllocator::Instance();
    // Odd sizes show that chroma rounds up: (5 + 1) / 2 = 3 columns and (3 + 1) / 2 = 2 rows.
    MediaSample* video = allocator.NewVideoSample(5, 3, 400000);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->kind, MEDIA_SAMPLE_VIDEO);
    EXPECT_EQ(video->rate, 1);
    EXPECT_EQ(video->channels, 2);
    EXPECT_EQ(video->yStride, 5);
    EXPECT_EQ(video->uStride, 3);
    EXPECT_EQ(video->vStride, 3);
    EXPECT_EQ(video->v, video->y + 15); // Y, then V, then U, 3 x 2 each
    EXPECT_EQ(video->u, video->v + 6);
    EXPECT_EQ(video->y[14], 16);
    EXPECT_EQ(video->u[5], 128);
    EXPECT_EQ(video->timestamp, -1);
    EXPECT_EQ(video->timestamp2, -1);
    EXPECT_EQ(video->duration, 400000);
    allocator.FreeVideoSample(video);

    MediaSample* silent = allocator.NewSilentBlock(16, 2, 48000, 500000);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->kind, MEDIA_SAMPLE_AUDIO);
    EXPECT_EQ(silent->rate, 48000);
    EXPECT_EQ(silent->channels, 2);
    EXPECT_EQ(silent->bits, 16);
    // 50 ms at 192000 bytes per second would take 9600 bytes, yet the block has room for 32768.
    EXPECT_EQ(silent->capacity, 32768);
    EXPECT_EQ(silent->length, 0);
    EXPECT_EQ(silent->duration, 500000);
    EXPECT_EQ(silent->timestamp, -1);
    silent->data[16383] = 1; // the whole capacity is there
    allocator.FreeAudioSample(silent);
    allocator.FreeAudioSample(nullptr);
    allocator.FreeVideoSample(nullptr);

    AudioFormat* audio = allocator.NewAudioFormat(48000, 2, 16, 0.0, 0);
    EXPECT_EQ(audio->bytesPerSecond, 192000);
    allocator.FreeAudioFormat(audio);
}

TEST(MediaStream, StreamInfoWithoutAndWithARecord)
{
    auto info = com::ComPtr<IStreamInfo>(new CStreamInfo);
    EXPECT_EQ(info->GetStreamType(), 0);
    EXPECT_EQ(info->GetParam2(), -1);
    EXPECT_EQ(info->GetAudioFormat(), nullptr);
    EXPECT_EQ(info->GetVideoFormat(), nullptr);
    EXPECT_EQ(info->GetDuration(), 0.0);
    base::Bstr text;
    EXPECT_EQ(info->GetText1(text.Out()), E_FAIL);
    // The null pointer is reported even though there is no record either, so that check comes
    // first.
    EXPECT_EQ(info->GetText2(nullptr), E_POINTER);

    StreamInfoRecord record{};
    record.streamType = STREAM_TYPE_VIDEO;
    record.fourCC = FOURCC_MP2V;
    record.param2 = 7;
    record.duration = 12.5;
    record.videoFormat.width = 720;
    for (WCHAR& c : record.text1) c = u'x'; // no terminator: the field's end stops the copy
    // Ten bytes are the four letters and the terminator, at two bytes each.
    std::memcpy(record.text2, u"Menu", 10);
    auto* object = static_cast<CStreamInfo*>(info.Get());
    ASSERT_EQ(object->SetRecord(&record), S_OK);
    EXPECT_EQ(object->SetRecord(nullptr), E_POINTER);
    record.streamType = 0; // the object holds its own copy

    EXPECT_EQ(info->GetStreamType(), STREAM_TYPE_VIDEO);
    EXPECT_EQ(std::memcmp(&record.fourCC, "MP2V", 4), 0);
    EXPECT_EQ(info->GetFourCC(), FOURCC_MP2V);
    EXPECT_EQ(info->GetParam2(), 7);
    EXPECT_EQ(info->GetDuration(), 12.5);
    ASSERT_NE(info->GetVideoFormat(), nullptr);
    EXPECT_EQ(info->GetVideoFormat()->width, 720);
    // Both pointers lead into one record, with the audio format 40 bytes after the video format.
    EXPECT_EQ(reinterpret_cast<BYTE*>(info->GetAudioFormat()) - reinterpret_cast<BYTE*>(info->GetVideoFormat()), 40);
    ASSERT_EQ(info->GetText1(text.Out()), S_OK);
    EXPECT_EQ(text.Length(), 64u);
    ASSERT_EQ(info->GetText2(text.Out()), S_OK);
    EXPECT_EQ(text.Str(), u"Menu");

    com::ComPtr<IStreamInfo> again;
    ASSERT_EQ(info->QueryInterface(IID_IStreamInfo, again.OutVoid()), S_OK);
    EXPECT_EQ(again.Get(), info.Get());
    void* none = nullptr;
    EXPECT_EQ(info->QueryInterface(IID_IMediaStream, &none), E_NOINTERFACE);
}

TEST(MediaStream, SingleLockLeavesOnce)
{
    struct CountingLock {
        int depth = 0;
        void lock() { ++depth; }
        void unlock() { --depth; }
    } lock;
    {
        CSingleLock<CountingLock> held(&lock);
        EXPECT_EQ(lock.depth, 1);
        // The early Unlock has to disarm the destructor; a second unlock at the end of the scope
        // would leave depth at -1.
        held.Unlock();
        EXPECT_EQ(lock.depth, 0);
    }
    EXPECT_EQ(lock.depth, 0);
}

} // namespace
