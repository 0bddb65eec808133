// Media streams made up in memory for feeding consumers: pictures with a
// moving pattern and sound with a tone, optionally with silent blocks.
#pragma once

#include <atomic>
#include <vector>

#include "shared/MediaStream.h"

namespace testsupport {

// Pictures with a moving pattern; the top left 64 x 64 block of picture n is
// flat at luma CodeLuma(n), so that a decoded picture tells its number.
class PatternVideoStream : public CMediaStreamBase {
public:
    static int CodeLuma(int index) { return 16 + 3 * (index % 70); }
    PatternVideoStream(int width, int height, double frameRate, int frames);
    HRESULT GetStreamInfo(IStreamInfo** info) override { return E_NOTIMPL; }
    HRESULT Request(LONG) override { return S_OK; }
    double Seek(double seconds, int) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override { return m_index / m_rate; }
    int Delivered() const { return m_delivered; }

private:
    int m_width, m_height;
    double m_rate;
    int m_frames;
    int m_index = 0;
    std::atomic<int> m_delivered{0};
    std::vector<BYTE> m_planes;
    MediaSample m_sample{};
};

// A slideshow of detailed pictures (fine noise over a gradient): each picture
// is held for `holdFrames`, then dissolves into the next over `dissolveFrames`
// (each pixel switches at a moment of its own, as the dissolve transition does).
class DetailedSlideShowStream : public CMediaStreamBase {
public:
    DetailedSlideShowStream(int width, int height, double frameRate, int slides, int holdFrames, int dissolveFrames);
    HRESULT GetStreamInfo(IStreamInfo** info) override { return E_NOTIMPL; }
    HRESULT Request(LONG) override { return S_OK; }
    double Seek(double seconds, int) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override { return m_index / m_rate; }

private:
    int m_width, m_height;
    double m_rate;
    int m_hold, m_dissolve, m_frames;
    int m_index = 0;
    std::vector<std::vector<BYTE>> m_slides; // planar 4:2:0 pictures
    std::vector<BYTE> m_switchAt;            // per luma pixel: dissolve step it switches at
    std::vector<BYTE> m_planes;
    MediaSample m_sample{};
};

// Blocks of `blockFrames` stereo frames at `rate`; every `silentEvery`-th
// block (0: none) is a zero-length silent block of 50 ms.
class ToneAudioStream : public CMediaStreamBase {
public:
    ToneAudioStream(int rate, double seconds, int blockFrames, int silentEvery);
    HRESULT GetStreamInfo(IStreamInfo** info) override { return E_NOTIMPL; }
    HRESULT Request(LONG) override { return S_OK; }
    double Seek(double seconds, int) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override { return m_position; }

private:
    int m_rate;
    double m_seconds;
    int m_blockFrames;
    int m_silentEvery;
    int m_block = 0;
    double m_position = 0;
    std::vector<std::int16_t> m_data;
    MediaSample m_sample{};
};

} // namespace testsupport
