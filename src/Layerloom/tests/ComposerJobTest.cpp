/*
 * Drives the composer through its built module and checks the pixels it hands out and the calls it
 * makes on its items. The fixture creates a fresh job for each test; FlatItem stands for a menu
 * element, painting one flat colour and logging the composer's questions. Tests give the job a
 * canvas size, add items, compose a frame and then read single pixels, whose colour tells which
 * item was painted last there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layerloom.h"
#include "com/Module.h"
#include "com/Server.h"
#include "testing/TestSupport.h"

namespace {

// An element that paints one colour at a fixed rectangle and records what the
// composer asked of it.
class FlatItem final : public com::Object<ILayerloomItem> {
public:
    // The bitmap lies over m_pixels rather than copying it: 4 pixels of 4 bytes make the stride of
    // 16. The vector must therefore keep its size for as long as the bitmap lives.
    FlatItem(ARGB colour, INT level, INT x, INT y, INT w, INT h, INT start = 0)
        : m_level(level), m_x(x), m_y(y), m_w(w), m_h(h), m_start(start)
    {
        // A 4 x 4 picture, scaled by the composer; the border colour fills
        // the picture so scaling keeps it flat.
        m_pixels.assign(16, colour);
        GpBitmap* bitmap = nullptr;
        GdipCreateBitmapFromScan0(4, 4, 16, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(m_pixels.data()), &bitmap);
        m_bitmap.nativeImage = bitmap;
    }
    HRESULT GetOutputImage(MenuStateType, INT, LONG**, BYTE**) override { return E_NOTIMPL; }
    HRESULT GetOutputImageEx(MenuStateType, INT frame, ElementBitmap** bitmap) override
    {
        // Each logged call carries the frame number the composer passed, so the string shows both
        // the order of calls and the item's own frame count.
        calls += "image" + std::to_string(frame) + ";";
        *bitmap = m_blank ? nullptr : &m_bitmap;
        return S_OK;
    }
    // Not logged, since the composer asks for levels while items are added and the log is meant
    // for drawing.
    HRESULT GetOutputLevel(INT* level) override
    {
        *level = m_level;
        return S_OK;
    }
    HRESULT GetOutputSize(MenuStateType, INT frame, INT* w, INT* h) override
    {
        calls += "size" + std::to_string(frame) + ";";
        *w = m_w;
        *h = m_h;
        return S_OK;
    }
    HRESULT GetOutputPos(MenuStateType, INT frame, INT* x, INT* y) override
    {
        calls += "pos" + std::to_string(frame) + ";";
        *x = m_x;
        *y = m_y;
        return S_OK;
    }
    HRESULT SetFrameRate(DOUBLE rate) override
    {
        frameRate = rate;
        return S_OK;
    }
    // Not logged either, so an item whose start has not been reached keeps an empty log although
    // it was asked for its start.
    HRESULT GetStartShowFrameIndex(MenuStateType, INT* start) override
    {
        *start = m_start;
        return S_OK;
    }
    HRESULT SetComposerMode(LONG mode) override
    {
        calls += "mode" + std::to_string(mode) + ";";
        return S_OK;
    }

    // A blank item answers S_OK with a null picture, which the composer has to skip.
    void SetBlank(bool blank) { m_blank = blank; }
    std::string calls;
    double frameRate = 0.0;

protected:
    // Disposes of the bitmap before m_pixels, the memory under it, is destroyed.
    ~FlatItem() override { GdipDisposeImage(m_bitmap.NativeImage()); }
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_ILayerloomItem ? static_cast<ILayerloomItem*>(this) : nullptr;
    }

private:
    std::vector<ARGB> m_pixels;
    ElementBitmap m_bitmap;
    INT m_level, m_x, m_y, m_w, m_h, m_start;
    bool m_blank = false;
};

class ComposerJobTest : public ::testing::Test {
protected:
    // Loading the module also starts GDI+ in this process, so items, which create GDI+ bitmaps,
    // can be built only after this has run.
    void SetUp() override
    {
        ASSERT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Layerloom.dll", CLSID_ComposerJobObj, nullptr,
                                        IID_IComposerJob, m_job.OutVoid()),
                  S_OK);
    }
    com::ComPtr<FlatItem> Item(ARGB colour, INT level, INT x, INT y, INT w, INT h, INT start = 0)
    {
        return com::MakeObject<FlatItem>(colour, level, x, y, w, h, start);
    }
    // The bytes blue, green, red, alpha read as one little-endian 0xAARRGGBB value. Rows have no
    // padding, so pixel (10, 5) of a canvas 40 wide is element 5 * 40 + 10 = 210.
    static ARGB At(const BYTE* pixels, int width, int x, int y)
    {
        return reinterpret_cast<const ARGB*>(pixels)[y * width + x];
    }
    com::ComPtr<IComposerJob> m_job;
};

TEST_F(ComposerJobTest, RefusesNullsAndComposesNothingWithoutCanvas)
{
    BYTE* pixels = nullptr;
    // The null pointer is reported first, even though there is no canvas yet either.
    EXPECT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, &pixels), E_FAIL);
    EXPECT_EQ(m_job->AddComposerItem(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_job->SetAspectType(DVDVAT_16x9), S_OK);
    // A size of nothing makes no canvas.
    EXPECT_EQ(m_job->SetRGBImageInfo(0, 5), S_OK);
    EXPECT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, &pixels), E_FAIL);
}

TEST_F(ComposerJobTest, DrawsInLevelOrderWithTheLaterOfEqualLevelsBelow)
{
    ASSERT_EQ(m_job->SetRGBImageInfo(40, 20), S_OK);
    // Levels 5, 1, 5, 3 all over the same pixel: 1, 3, second 5, first 5 is
    // the drawing order, so the first level-5 item ends on top.
    const ARGB colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    const INT levels[] = {5, 1, 5, 3};
    // The rectangles start at x = 0, 2, 4 and 6 and all end at 20, so x = 10 is covered by all
    // four, x = 1 by the first alone and x = 30 by none. The temporary pointer is gone after each
    // call, so the job's own reference keeps the item alive.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m_job->AddComposerItem(Item(colours[i], levels[i], i * 2, 0, 20 - i * 2, 10).Get()), S_OK);
    BYTE* pixels = nullptr;
    ASSERT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, &pixels), S_OK);
    EXPECT_EQ(At(pixels, 40, 10, 5), 0xFFFF0000u); // first level 5 on top everywhere it reaches
    EXPECT_EQ(At(pixels, 40, 1, 5), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 40, 30, 5), 0u); // nothing drawn there: transparent canvas
}

TEST_F(ComposerJobTest, LevelOrderSeenThroughUncoveredStrips)
{
    ASSERT_EQ(m_job->SetRGBImageInfo(40, 10), S_OK);
    // Each item starts further right; the strip of each shows who lies on top.
    auto first5 = Item(0xFFFF0000, 5, 30, 0, 10, 10);
    auto level1 = Item(0xFF00FF00, 1, 0, 0, 40, 10);
    auto second5 = Item(0xFF0000FF, 5, 20, 0, 20, 10);
    auto level3 = Item(0xFFFFFF00, 3, 10, 0, 30, 10);
    // Added as 5, 1, 5, 3 and painted as 1, 3, second 5, first 5. That leaves strips 10 pixels
    // wide from left to right: level 1, level 3, second 5, first 5, each probed near its middle.
    for (auto* item : {first5.Get(), level1.Get(), second5.Get(), level3.Get()})
        ASSERT_EQ(m_job->AddComposerItem(item), S_OK);
    BYTE* pixels = nullptr;
    ASSERT_EQ(m_job->GetRGBImageData(MST_ENTER, 3, &pixels), S_OK);
    EXPECT_EQ(At(pixels, 40, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 40, 15, 5), 0xFFFFFF00u);
    EXPECT_EQ(At(pixels, 40, 25, 5), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 40, 35, 5), 0xFFFF0000u);
    // The start frame is 0, so the item is asked for the same frame 3 as the job. Position, size
    // and picture must all fall between mode 1 and mode 0.
    EXPECT_EQ(level1->calls, "mode1;pos3;size3;image3;mode0;");
}

TEST_F(ComposerJobTest, StartFrameDelaysTheItemAndCountsItsFramesFromThere)
{
    ASSERT_EQ(m_job->SetRGBImageInfo(8, 8), S_OK);
    // Start frame 30 on a canvas the item covers completely, so a single pixel shows whether it
    // was drawn.
    auto late = Item(0xFF112233, 0, 0, 0, 8, 8, 30);
    ASSERT_EQ(m_job->AddComposerItem(late.Get()), S_OK);
    BYTE* pixels = nullptr;
    ASSERT_EQ(m_job->GetRGBImageData(MST_PLAY, 29, &pixels), S_OK);
    EXPECT_EQ(At(pixels, 8, 4, 4), 0u);
    EXPECT_EQ(late->calls, "");
    ASSERT_EQ(m_job->GetRGBImageData(MST_PLAY, 30, &pixels), S_OK);
    EXPECT_EQ(At(pixels, 8, 4, 4), 0xFF112233u);
    // Frame 30 of the job less the start of 30 is the item's frame 0.
    EXPECT_EQ(late->calls, "mode1;pos0;size0;image0;mode0;");
}

TEST_F(ComposerJobTest, ScalesIntoTheRectangleAndKeepsEarlierPixelsElsewhere)
{
    ASSERT_EQ(m_job->SetRGBImageInfo(400, 200), S_OK);
    auto back = Item(0xFF808080, 0, 0, 0, 400, 200);
    ASSERT_EQ(m_job->AddComposerItem(back.Get()), S_OK);
    BYTE* pixels = nullptr;
    ASSERT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, &pixels), S_OK);

    // The background goes; its pixels stay where nothing is drawn now.
    ASSERT_EQ(m_job->CleanAllComposerItem(), S_OK);
    auto button = Item(0xFF00FF00, 1, 100, 100, 200, 50);
    ASSERT_EQ(m_job->AddComposerItem(button.Get()), S_OK);
    ASSERT_EQ(m_job->GetRGBImageData(MST_PLAY, 0, &pixels), S_OK);
    // Inside the rectangle the flat picture lands flat (its outermost
    // pixels blend with what lies below, as scaled GDI+ images do).
    for (int x : {130, 200, 270})
        for (int y : {115, 125, 135}) EXPECT_EQ(At(pixels, 400, x, y), 0xFF00FF00u) << x << "," << y;
    // The button covers x 100 to 299 and y 100 to 149, so these three probes lie just right of,
    // below and left of it. The left one, x = 99, is inside the 10-pixel clip margin and still has
    // to stay grey.
    EXPECT_EQ(At(pixels, 400, 300, 120), 0xFF808080u);
    EXPECT_EQ(At(pixels, 400, 200, 150), 0xFF808080u);
    EXPECT_EQ(At(pixels, 400, 99, 120), 0xFF808080u);

    // An element that gives no picture is still asked where it stands.
    button->SetBlank(true);
    // Drops the entries of the composition above, so the log holds the next one alone.
    button->calls.clear();
    ASSERT_EQ(m_job->GetRGBImageData(MST_EXIT, 2, &pixels), S_OK);
    EXPECT_EQ(button->calls, "mode1;pos2;size2;image2;mode0;");
}

TEST_F(ComposerJobTest, FrameRateReachesOnlyItemsAlreadyAdded)
{
    auto early = Item(0xFF000000, 0, 0, 0, 1, 1);
    auto later = Item(0xFF000000, 0, 0, 0, 1, 1);
    // The job is still empty, so this rate reaches nobody and is not kept for items added later.
    EXPECT_EQ(m_job->SetFrameRate(10.0), S_OK);
    ASSERT_EQ(m_job->AddComposerItem(early.Get()), S_OK);
    EXPECT_EQ(m_job->SetFrameRate(25.0), S_OK);
    ASSERT_EQ(m_job->AddComposerItem(later.Get()), S_OK);
    EXPECT_EQ(early->frameRate, 25.0);
    // Still the initial value of FlatItem: adding an item does not pass on the 25.0 set before.
    EXPECT_EQ(later->frameRate, 0.0);
}

} // namespace
