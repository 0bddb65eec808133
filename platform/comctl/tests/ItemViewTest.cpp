// The parts the item controls share: pixel scrolling with scroll
// information, the label editor's protocol, the custom-draw conversation and
// image lists.
#include <QImage>

#include <string>

#include "../src/ItemView.h"
#include "ControlTest.h"

using namespace ctltest;

namespace {

class ItemViewTest : public ControlTest {
protected:
    // A child with no behaviour of its own, made from the parent's class, so that the shared parts
    // can be driven directly without a control around them. Its parent is the recording window,
    // which gets the notifications.
    HWND Plain(int w = 200, int h = 100) { return Make(u"DwControlTestParent", 0, 10, 10, w, h); }
};

TEST_F(ItemViewTest, ScrollClampsUpdatesBarsAndMapsCoordinates)
{
    HWND wnd = Plain();
    comctl::PixelScroll scroll(wnd);
    RECT client;
    GetClientRect(wnd, &client);
    scroll.SetView(client);
    // Content of 150 by 80 fits a view of 200 by 100 both ways, so neither bar may show.
    scroll.SetContent(SIZE{150, 80});
    EXPECT_FALSE(GetWindowLongW(wnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)); // all fits
    scroll.SetContent(SIZE{150, 1000});
    EXPECT_TRUE(GetWindowLongW(wnd, GWL_STYLE) & WS_VSCROLL);
    // The vertical bar has taken room from the client area, so the rectangle is read again and
    // handed over. The expected values below use this new height.
    GetClientRect(wnd, &client);
    scroll.SetView(client);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd, SB_VERT, &si);
    // The scroll range includes its last value, so 1000 pixels run from 0 to 999. With the page
    // equal to the view height, the largest position is 1000 minus that height.
    EXPECT_EQ(si.nMax, 999);
    EXPECT_EQ(static_cast<int>(si.nPage), client.bottom);

    int movedCalls = 0;
    scroll.moved = [&](POINT) { ++movedCalls; };
    struct Case {
        int dy;
        // The steps add up, so their order matters: -5 stays at 0, 30 moves to 30, 5000 stops at
        // the largest origin, and -10 goes back from there.
        int expectedY;
    } cases[] = {{-5, 0}, {30, 30}, {5000, 1000 - client.bottom}, {-10, 990 - client.bottom}};
    for (const Case& c : cases) {
        scroll.ScrollBy(0, c.dy);
        EXPECT_EQ(scroll.Origin().y, c.expectedY) << c.dy;
        // The bar has to agree with the origin after each step, also after the step that was
        // clamped.
        EXPECT_EQ(GetScrollPos(wnd, SB_VERT), c.expectedY);
    }
    EXPECT_EQ(movedCalls, 3); // the first step did not move
    // From here a line is 20 pixels, which the line command and the wheel both use.
    scroll.SetLine(SB_VERT, 20);
    scroll.ScrollTo(POINT{0, 100});
    EXPECT_TRUE(scroll.OnScroll(SB_VERT, SB_LINEDOWN));
    EXPECT_EQ(scroll.Origin().y, 120);
    // A page is the whole view height. The start at 120 is high enough that the result stays above
    // 0 in a view of at most 100 pixels.
    scroll.OnScroll(SB_VERT, SB_PAGEUP);
    EXPECT_EQ(scroll.Origin().y, 120 - client.bottom);
    scroll.OnWheel(-120, false); // one notch towards the user: three lines down
    // Three lines of 20 add 60 to the origin that the page step left.
    EXPECT_EQ(scroll.Origin().y, 180 - client.bottom);
    // Client position plus origin gives the content position; the two calls check the sum in both
    // directions.
    EXPECT_EQ(scroll.ToClient(POINT{5, 200}).y, 200 - scroll.Origin().y);
    EXPECT_EQ(scroll.ToContent(POINT{5, 7}).y, 7 + scroll.Origin().y);

    // Making a rectangle visible scrolls the least; partly visible may stay.
    scroll.ScrollTo(POINT{0, 0});
    EXPECT_TRUE(scroll.EnsureVisible(RECT{0, 500, 10, 520}, false));
    // The rectangle lies below the view, so its lower edge is brought to the lower edge of the
    // view. For a height of 100 the origin becomes 420.
    EXPECT_EQ(scroll.Origin().y, 520 - client.bottom);
    // This rectangle lies across the upper edge, five pixels on each side, at 415 to 425 for a
    // height of 100. The first call accepts a partly visible one and does not move; the second
    // brings its upper edge to the top.
    EXPECT_FALSE(scroll.EnsureVisible(RECT{0, 520 - client.bottom - 5, 10, 520 - client.bottom + 5}, true));
    EXPECT_TRUE(scroll.EnsureVisible(RECT{0, 520 - client.bottom - 5, 10, 520 - client.bottom + 5}, false));
    EXPECT_EQ(scroll.Origin().y, 515 - client.bottom);

    // Shrinking the content pulls the origin back.
    scroll.SetContent(SIZE{150, 60});
    // Content of 60 is smaller than the view, which leaves 0 as the one possible origin.
    EXPECT_EQ(scroll.Origin().y, 0);
}

// A control's side of the label-edit protocol, recording what it is told.
struct EditOwner : comctl::LabelEdit::Owner {
    bool allow = true;
    int begun = 0;
    std::vector<std::u16string> ends; // "<cancelled>" for no text
    bool AllowLabelEdit(INT_PTR) override
    {
        ++begun;
        return allow;
    }
    // A null text means the edit was cancelled and is kept apart from an empty text. The answer
    // accepts whatever text there is.
    bool EndLabelEdit(INT_PTR, const std::u16string* text) override
    {
        ends.push_back(text ? *text : u"<cancelled>");
        return text != nullptr;
    }
    // Rows of 20 pixels in the coordinates of the window, starting at 4: item 2 has its top at 4 +
    // 40 = 44.
    RECT LabelRect(INT_PTR item) override
    {
        return RECT{4, 4 + static_cast<LONG>(item) * 20, 80, 20 + static_cast<LONG>(item) * 20};
    }
};

TEST_F(ItemViewTest, LabelEditEndsOnReturnEscapeFocusAndDestruction)
{
    HWND wnd = Plain();
    // Gives the window the focus first, so that the test can see it come back when an edit ends.
    SetFocus(wnd);
    EditOwner owner;
    comctl::LabelEdit edit(wnd, owner);

    owner.allow = false;
    // The owner is asked and says no: there is no editor and no end to report, yet the call counts
    // in begun.
    EXPECT_EQ(edit.Begin(0, u"Old", nullptr), nullptr);
    EXPECT_FALSE(edit.Active());

    owner.allow = true;
    HWND editor = edit.Begin(2, u"Old", nullptr);
    ASSERT_TRUE(editor);
    // The editor takes the focus itself. The keys sent below depend on that, as they carry no
    // target window.
    EXPECT_EQ(GetFocus(), editor);
    EXPECT_EQ(GetDlgCtrlID(editor), 1);
    RECT r;
    GetWindowRect(editor, &r);
    POINT at{r.left, r.top};
    ScreenToClient(wnd, &at);
    EXPECT_EQ(at.y, 44);                 // over the label of item 2
    Key(Qt::Key_N, QStringLiteral("N")); // replaces the selected text
    Key(Qt::Key_E, QStringLiteral("e"));
    Key(Qt::Key_W, QStringLiteral("w"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(edit.Active());
    // Return ends the edit and destroys the editor, so the handle must not be used after this.
    EXPECT_FALSE(IsWindow(editor));
    // Exactly one end: the editor also loses the focus while it goes away, and that must not
    // report the text a second time.
    ASSERT_EQ(owner.ends.size(), 1u);
    EXPECT_EQ(owner.ends[0], u"New");
    EXPECT_EQ(GetFocus(), wnd);

    edit.Begin(0, u"Keep", nullptr);
    Key(Qt::Key_X, QStringLiteral("x"));
    Key(Qt::Key_Escape);
    ASSERT_EQ(owner.ends.size(), 2u);
    EXPECT_EQ(owner.ends[1], u"<cancelled>");

    // Losing the focus takes the text, once.
    editor = edit.Begin(0, u"Blur", nullptr);
    SetFocus(wnd);
    Pump();
    // One more entry than before. Both the focus change and the end that follows from it could
    // report, and just one may.
    ASSERT_EQ(owner.ends.size(), 3u);
    EXPECT_EQ(owner.ends[2], u"Blur");
    EXPECT_FALSE(IsWindow(editor));

    // An application that destroys the editor ends the edit silently.
    editor = edit.Begin(0, u"Gone", nullptr);
    // Here the window goes without the edit being ended through the class, so the owner hears
    // nothing while the edit still has to notice that it is over.
    DestroyWindow(editor);
    EXPECT_FALSE(edit.Active());
    // Ending when no edit is active does nothing, even when asked to take the text.
    edit.End(true);
    EXPECT_EQ(owner.ends.size(), 3u);
    // One refused start and four edits: Old, Keep, Blur and Gone.
    EXPECT_EQ(owner.begun, 5);
}

// The custom-draw part has to stand first, because the parent gets a pointer to its header and
// casts it to this type to reach the colours behind it.
struct CustomDrawRecord {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
};

TEST_F(ItemViewTest, CustomDrawStagesFollowTheParentsAnswers)
{
    HWND wnd = Plain();
    std::vector<DWORD> stages;
    LRESULT controlAnswer = 0, itemAnswer = 0;
    // The two answers are variables, so one handler serves all rows of the table. The parent is
    // the recording window, and the sender must be wnd itself.
    Current().notify = [&](NMHDR& hdr) -> LRESULT {
        auto& cd = reinterpret_cast<NMCUSTOMDRAW&>(hdr);
        EXPECT_EQ(hdr.code, NM_CUSTOMDRAW);
        EXPECT_EQ(hdr.hwndFrom, wnd);
        stages.push_back(cd.dwDrawStage);
        if (cd.dwDrawStage == CDDS_PREPAINT) return controlAnswer;
        if (cd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // Written into the sender's own record. The colour is read back after the call, so the
            // pass has to send its record and not a copy.
            reinterpret_cast<CustomDrawRecord&>(hdr).clrText = RGB(1, 2, 3);
            return itemAnswer;
        }
        return 0;
    };
    // Plain default asks for nothing more after the first stage, and skipping default stops the
    // painting as a whole. Asking for items adds the item stage, and each post-paint stage comes
    // just when the answer before it asked for it: the control's for the last stage, the item's
    // for the item.
    struct Case {
        LRESULT control, item;
        std::vector<DWORD> stages;
        bool paintsDefault;
    } cases[] = {
        {CDRF_DODEFAULT, CDRF_DODEFAULT, {CDDS_PREPAINT}, true},
        {CDRF_SKIPDEFAULT, CDRF_DODEFAULT, {CDDS_PREPAINT}, false},
        {CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT, {CDDS_PREPAINT, CDDS_ITEMPREPAINT}, true},
        {CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
         CDRF_NOTIFYPOSTPAINT,
         {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT, CDDS_POSTPAINT},
         true},
    };
    HDC dc = GetDC(wnd);
    for (const Case& c : cases) {
        stages.clear();
        controlAnswer = c.control;
        itemAnswer = c.item;
        comctl::CustomDrawPass<CustomDrawRecord> pass(wnd, dc, RECT{0, 0, 10, 10});
        EXPECT_EQ(pass.Begin(), c.paintsDefault);
        // When Begin says no, the control paints nothing, and the item calls and End are left out.
        if (c.paintsDefault) {
            pass.Rec().nmcd.dwItemSpec = 3;
            // Called in the same way when the parent did not ask for items. The first row shows
            // that nothing is sent then, so a control need not check before each item.
            LRESULT answer = pass.ItemPrePaint();
            if (pass.WantsItems()) {
                EXPECT_EQ(pass.Rec().clrText, RGB(1, 2, 3)); // the parent's colour stays for painting
            }
            // Gets the answer of the item's first stage, which decides whether the parent is told
            // again after painting.
            pass.ItemPostPaint(answer);
            pass.End();
        }
        EXPECT_EQ(stages, c.stages) << c.control;
    }
    ReleaseDC(wnd, dc);
}

TEST_F(ItemViewTest, ImageListCutsMasksAndDraws)
{
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    // A strip of 8 by 4 is cut into two images of 4 by 4.
    QImage strip(8, 4, QImage::Format_ARGB32);
    strip.fill(qRgb(255, 0, 0));
    // Column 5 of the strip is column 1 of the second image, as 5 - 4 = 1.
    for (int y = 0; y < 4; ++y) strip.setPixel(5, y, qRgb(255, 0, 255)); // the key colour in the second image
    HBITMAP bitmap = win32::BitmapFromImage(strip);
    // Returns the index of the first image added, which is 0 in an empty list, and not the number
    // of images.
    EXPECT_EQ(ImageList_AddMasked(list, bitmap, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);

    HWND wnd = Plain();
    HDC dc = GetDC(wnd);
    RECT all{0, 0, 40, 20};
    // Lays a known colour under the image, so that a keyed-out pixel can be told from a painted
    // one.
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 10, 10, ILD_NORMAL));
    // With two images the last index is 1, so drawing image 2 must fail.
    EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
    ReleaseDC(wnd, dc);
    Pump();
    const QImage* surface = win32::WindowSurface(wnd);
    ASSERT_TRUE(surface);
    // The same steps as in Pixel, from the window to the root's client area and on to its window
    // corner. They are written out here because two neighbouring pixels are read from one surface.
    POINT at{10, 10};
    MapWindowPoints(wnd, GetAncestor(wnd, GA_ROOT), &at, 1);
    RECT wr;
    GetWindowRect(GetAncestor(wnd, GA_ROOT), &wr);
    POINT origin{0, 0};
    ClientToScreen(GetAncestor(wnd, GA_ROOT), &origin);
    int sx = at.x + origin.x - wr.left, sy = at.y + origin.y - wr.top;
    EXPECT_EQ(surface->pixel(sx, sy) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(surface->pixel(sx + 1, sy) & 0xFFFFFF, Rgb(GetSysColor(COLOR_WINDOW))); // keyed out

    // Removing one image moves the later ones down. The index -1 below empties the list.
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_TRUE(ImageList_Remove(list, -1));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DeleteObject(bitmap);
    ImageList_Destroy(list);
}

} // namespace
