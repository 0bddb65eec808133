/*
 * Produces synthetic video frames and audio blocks in memory, with no media file behind them. The
 * constructors fill in the fixed part of one sample record per stream. ReadSample renders the
 * current position into the stream's own buffer and returns that same record, so a caller has to
 * finish with a sample before reading the next. Reading does not advance the stream; MoveNext
 * steps on and Seek jumps by time.
 */
#include "testing/TestStreams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testsupport {

PatternVideoStream::PatternVideoStream(int width, int height, double frameRate, int frames)
    : m_width(width), m_height(height), m_rate(frameRate), m_frames(frames),
      m_planes(static_cast<size_t>(width) * height * 3 / 2)
{
    m_sample.kind = MEDIA_SAMPLE_VIDEO;
    m_sample.rate = 1;
    m_sample.channels = 2;
    m_sample.width = width;
    m_sample.height = height;
    m_sample.yStride = width;
    m_sample.uStride = m_sample.vStride = width / 2;
}

double PatternVideoStream::Seek(double seconds, int)
{
    m_index = static_cast<int>(seconds * m_rate);
    return GetPosition();
}

MediaSample* PatternVideoStream::ReadSample()
{
    if (m_index >= m_frames) return nullptr;
    BYTE* y = m_planes.data();
    // The planes follow one another in one buffer. A 64 by 48 picture has 3072 luma bytes, then
    // 768 for each chroma plane; these sizes match the strides when both dimensions are even.
    BYTE* u = y + m_width * m_height;
    BYTE* v = u + m_width * m_height / 4;
    // The ramp moves by four columns a frame and stays within 16 to 215: column 190 of frame 3 is
    // 16 + 202 % 200 = 18.
    for (int row = 0; row < m_height; ++row)
        for (int col = 0; col < m_width; ++col)
            y[row * m_width + col] = static_cast<BYTE>(16 + (col + m_index * 4) % 200);
    // Has to come after the ramp, which it overwrites. std::min keeps the block inside pictures
    // smaller than 64 pixels.
    for (int row = 0; row < std::min(64, m_height); ++row)
        std::fill(y + row * m_width, y + row * m_width + std::min(64, m_width), static_cast<BYTE>(CodeLuma(m_index)));
    std::fill(u, u + m_width * m_height / 4, static_cast<BYTE>(90));
    std::fill(v, v + m_width * m_height / 4, static_cast<BYTE>(160));
    m_sample.y = y;
    m_sample.u = u;
    m_sample.v = v;
    m_sample.timestamp = m_sample.timestamp2 = static_cast<std::int64_t>(m_index / m_rate *
                                                                         MEDIA_TIME_UNITS_PER_SECOND);
    m_sample.duration = static_cast<std::int32_t>(MEDIA_TIME_UNITS_PER_SECOND / m_rate);
    ++m_delivered;
    return &m_sample;
}

int PatternVideoStream::MoveNext()
{
    // The index stays on the last frame when this returns 0, so another ReadSample repeats that
    // frame instead of returning null.
    if (m_index + 1 >= m_frames) return 0;
    ++m_index;
    return 1;
}

// No dissolve follows the last slide: 3 slides held for 10 frames with dissolves of 5 make 40
// frames.
DetailedSlideShowStream::DetailedSlideShowStream(int width, int height, double frameRate, int slides, int holdFrames,
                                                 int dissolveFrames)
    : m_width(width), m_height(height), m_rate(frameRate), m_hold(holdFrames), m_dissolve(dissolveFrames),
      m_frames(slides * holdFrames + (slides - 1) * dissolveFrames),
      m_planes(static_cast<size_t>(width) * height * 3 / 2)
{
    // The fixed seed gives the same pictures and dissolve order on each run; an extra draw would
    // shift all later values.
    std::uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return noise >> 24;
    };
    const size_t luma = static_cast<size_t>(width) * height;
    for (int n = 0; n < slides; ++n) {
        std::vector<BYTE> picture(m_planes.size());
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                picture[row * width + col] = static_cast<BYTE>(16 + (col + row + 40 * n) % 100 + next() % 120);
        for (size_t i = luma; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(64 + next() % 128);
        m_slides.push_back(std::move(picture));
    }
    // Each byte gets the dissolve step at which it changes to the next slide. std::max avoids a
    // remainder by zero when there is no dissolve.
    m_switchAt.resize(m_planes.size());
    for (BYTE& at : m_switchAt) at = static_cast<BYTE>(next() % std::max(1, dissolveFrames));
    m_sample.kind = MEDIA_SAMPLE_VIDEO;
    m_sample.rate = 1;
    m_sample.width = width;
    m_sample.height = height;
    m_sample.yStride = width;
    m_sample.uStride = m_sample.vStride = width / 2;
}

double DetailedSlideShowStream::Seek(double seconds, int)
{
    m_index = static_cast<int>(seconds * m_rate);
    return GetPosition();
}

MediaSample* DetailedSlideShowStream::ReadSample()
{
    if (m_index >= m_frames) return nullptr;
    const int period = m_hold + m_dissolve;
    // A negative step means the slide is still held. With hold 10 and dissolve 5, frame 12 is
    // slide 0, step 2. Frame 39, the last of three slides, gives step -1, so slide + 1 is not
    // looked up past the end.
    const int slide = m_index / period, step = m_index % period - m_hold;
    const std::vector<BYTE>& from = m_slides[static_cast<size_t>(slide)];
    if (step < 0) {
        m_planes = from;
    } else {
        const std::vector<BYTE>& to = m_slides[static_cast<size_t>(slide) + 1];
        for (size_t i = 0; i < m_planes.size(); ++i) m_planes[i] = m_switchAt[i] <= step ? to[i] : from[i];
    }
    const size_t luma = static_cast<size_t>(m_width) * m_height;
    m_sample.y = m_planes.data();
    m_sample.u = m_sample.y + luma;
    m_sample.v = m_sample.u + luma / 4;
    m_sample.timestamp = m_sample.timestamp2 = static_cast<std::int64_t>(m_index / m_rate *
                                                                         MEDIA_TIME_UNITS_PER_SECOND);
    m_sample.duration = static_cast<std::int32_t>(MEDIA_TIME_UNITS_PER_SECOND / m_rate);
    return &m_sample;
}

int DetailedSlideShowStream::MoveNext()
{
    if (m_index + 1 >= m_frames) return 0;
    ++m_index;
    return 1;
}

ToneAudioStream::ToneAudioStream(int rate, double seconds, int blockFrames, int silentEvery)
    : m_rate(rate), m_seconds(seconds), m_blockFrames(blockFrames), m_silentEvery(silentEvery),
      m_data(static_cast<size_t>(blockFrames) * 2)
{
    m_sample.kind = MEDIA_SAMPLE_AUDIO;
    m_sample.rate = rate;
    m_sample.channels = 2;
    m_sample.bits = 16;
    m_sample.capacity = static_cast<std::int32_t>(m_data.size() * 2);
}

double ToneAudioStream::Seek(double seconds, int)
{
    m_position = seconds;
    m_block = static_cast<int>(seconds * m_rate / m_blockFrames);
    return m_position;
}

MediaSample* ToneAudioStream::ReadSample()
{
    if (m_position >= m_seconds) return nullptr;
    // With m_silentEvery at 4, blocks 3, 7 and 11 are silent: no bytes, but a fixed duration. Zero
    // turns this off.
    const bool silent = m_silentEvery > 0 && m_block % m_silentEvery == m_silentEvery - 1;
    if (silent) {
        m_sample.data = m_data.data();
        m_sample.length = 0;
        m_sample.duration = 500000;
    } else {
        for (int i = 0; i < m_blockFrames; ++i) {
            // Time is counted from the block number, so the sine runs on across block borders
            // without a jump in phase.
            double t = (static_cast<double>(m_block) * m_blockFrames + i) / m_rate;
            auto s = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * t));
            m_data[2 * i] = m_data[2 * i + 1] = s;
        }
        m_sample.data = m_data.data();
        m_sample.length = m_blockFrames * 4;
        m_sample.duration = static_cast<std::int32_t>(static_cast<std::int64_t>(m_blockFrames) *
                                                      MEDIA_TIME_UNITS_PER_SECOND / m_rate);
    }
    m_sample.timestamp = m_sample.timestamp2 = static_cast<std::int64_t>(m_position * MEDIA_TIME_UNITS_PER_SECOND);
    return &m_sample;
}

int ToneAudioStream::MoveNext()
{
    // Uses the duration that the last ReadSample stored, so a block must be read before moving on.
    // At the end the position has already passed m_seconds, and ReadSample then returns null.
    m_position += static_cast<double>(m_sample.duration) / MEDIA_TIME_UNITS_PER_SECOND;
    ++m_block;
    return m_position < m_seconds ? 1 : 0;
}

} // namespace testsupport
