// Large draws start none of Qt's pool threads and keep the graphics' state.
// Its own executable: the thread count of the process is its measure, and no
// other case may have started threads before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdiplus/GdiPlusFlat.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;

// The process's threads besides the stand-in's own band threads, which help
// with large draws.
int ThreadCount()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "gdiplus bands") ++n;
    }
    return n;
}

struct Picture {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight, kBlack);
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kWidth + x]; }
    GpBitmap* Wrap()
    {
        GpBitmap* b = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB,
                                            reinterpret_cast<BYTE*>(pixels.data()), &b),
                  Ok);
        return b;
    }
};

class BandedDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
        for (size_t i = 0; i < m_source.pixels.size(); ++i)
            m_source.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        m_sourceBitmap = m_source.Wrap();
        m_targetBitmap = m_target.Wrap();
        ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(m_targetBitmap), &m_graphics), Ok);
    }
    void TearDown() override
    {
        GdipDeleteGraphics(m_graphics);
        GdipDisposeImage(reinterpret_cast<GpImage*>(m_targetBitmap));
        GdipDisposeImage(reinterpret_cast<GpImage*>(m_sourceBitmap));
        GdiplusShutdown(m_token);
    }
    // A diamond touching the middle of every side.
    void ClipToDiamond()
    {
        GpPath* path = nullptr;
        ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
        const GpPointF corners[] = {
            {kWidth / 2.0f, 0}, {kWidth, kHeight / 2.0f}, {kWidth / 2.0f, kHeight}, {0, kHeight / 2.0f}};
        ASSERT_EQ(GdipAddPathPolygon(path, corners, 4), Ok);
        ASSERT_EQ(GdipSetClipPath(m_graphics, path, CombineModeReplace), Ok);
        GdipDeletePath(path);
    }
    void DrawTurned(float degrees)
    {
        ASSERT_EQ(GdipTranslateWorldTransform(m_graphics, kWidth / 2.0f, kHeight / 2.0f, MatrixOrderPrepend), Ok);
        ASSERT_EQ(GdipRotateWorldTransform(m_graphics, degrees, MatrixOrderPrepend), Ok);
        ASSERT_EQ(GdipTranslateWorldTransform(m_graphics, -kWidth / 2.0f, -kHeight / 2.0f, MatrixOrderPrepend), Ok);
        ASSERT_EQ(GdipDrawImageI(m_graphics, reinterpret_cast<GpImage*>(m_sourceBitmap), 0, 0), Ok);
    }

    ULONG_PTR m_token = 0;
    Picture m_source, m_target;
    GpBitmap* m_sourceBitmap = nullptr;
    GpBitmap* m_targetBitmap = nullptr;
    GpGraphics* m_graphics = nullptr;
};

TEST_F(BandedDraw, TurnedImagesAndFillsOfAWholeFrameStartNoPoolThread)
{
    const int before = ThreadCount();
    ClipToDiamond();
    DrawTurned(30);
    ASSERT_EQ(GdipResetClip(m_graphics), Ok);
    DrawTurned(-45);
    GpSolidFill* brush = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(0x80FF0000u, &brush), Ok);
    EXPECT_EQ(GdipFillEllipse(m_graphics, reinterpret_cast<GpBrush*>(brush), 0, 0, kWidth, kHeight), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    EXPECT_EQ(ThreadCount(), before);
}

// The bands' own clips and transforms are undone: the clip and the world
// transform in force before a banded draw still govern the next one.
TEST_F(BandedDraw, TheClipAndTransformOutliveABandedDraw)
{
    ClipToDiamond();
    DrawTurned(20);
    GpSolidFill* red = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(kRed, &red), Ok);
    ASSERT_EQ(GdipResetWorldTransform(m_graphics), Ok);
    ASSERT_EQ(GdipTranslateWorldTransform(m_graphics, 10, 0, MatrixOrderPrepend), Ok);
    ASSERT_EQ(GdipFillRectangleI(m_graphics, reinterpret_cast<GpBrush*>(red), -10, 0, kWidth, kHeight), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(red));
    // Inside the diamond everything is red; its corners were never touched.
    EXPECT_EQ(m_target.At(kWidth / 2, kHeight / 2), kRed);
    EXPECT_EQ(m_target.At(kWidth / 2, 10), kRed);
    EXPECT_EQ(m_target.At(kWidth / 2, kHeight - 10), kRed);
    EXPECT_EQ(m_target.At(20, kHeight / 2), kRed);
    for (auto [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}})
        EXPECT_EQ(m_target.At(x, y), kBlack) << x << "," << y;
}

} // namespace
