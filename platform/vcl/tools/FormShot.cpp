// Shows a sample form drawn by the window layer and the class library (its own
// frame and caption band, graphic and windowed children, text, edits and a memo)
// and saves what the screen shows as a PNG file. Run under Xvfb by
// scripts/screenshot, so that a person can look at the drawing.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

#include "base/Time.h"
#include "base/WString.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// The client area starts 30 pixels down, 4 of border plus 26 of caption. Size calculation, hit
// testing and painting all use these two values and have to agree.
constexpr int kCaption = 26;
constexpr int kBorder = 4;

// Takes over the non-client area by handling its messages: one handler reserves the space, one
// tells the system where the caption is, and two paint it.
class TSampleForm : public TForm {
public:
    static TClass& Class()
    {
        // Built once, on first use, with TForm's class as parent, so messages without a handler
        // here go on to the inherited ones.
        static TClass cls = [] {
            TClass c(u"TSampleForm", &TForm::Class());
            OnMessage(c, WM_NCCALCSIZE, &TSampleForm::WMNCCalcSize);
            OnMessage(c, WM_NCHITTEST, &TSampleForm::WMNCHitTest);
            OnMessage(c, WM_NCPAINT, &TSampleForm::WMNCPaint);
            OnMessage(c, WM_NCACTIVATE, &TSampleForm::WMNCActivate);
            return c;
        }();
        return cls;
    }
    // Names this class's own table for the object; a class deriving from this one with handlers of
    // its own needs the same override.
    const TClass& ClassType() const override { return Class(); }
    using TForm::TForm;

private:
    static RECT Inset(RECT w)
    {
        // Turns a window rectangle into its client rectangle. For the sample form, {10, 10, 790,
        // 650} becomes {14, 40, 786, 646}, a client area of 772 by 606.
        return RECT{w.left + kBorder, w.top + kBorder + kCaption, w.right - kBorder, w.bottom - kBorder};
    }
    void WMNCCalcSize(TMessage& m)
    {
        // With WParam set, the first rectangle comes in as the new window and goes out as the new
        // client area. The second becomes the target for the old client pixels, whose source, the
        // third, stays as it came; WVR_VALIDRECTS makes the system use the pair. Without WParam,
        // LParam is just one rectangle.
        if (m.WParam) {
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
            p->rgrc[0] = Inset(p->rgrc[0]);
            p->rgrc[1] = p->rgrc[0];
            m.Result = WVR_VALIDRECTS;
        } else {
            *reinterpret_cast<RECT*>(m.LParam) = Inset(*reinterpret_cast<RECT*>(m.LParam));
        }
    }
    void WMNCHitTest(TMessage& m)
    {
        // The inherited answer comes first and is replaced only for non-client points with y from
        // 4 to 29.
        DispatchInherited(Class(), m);
        RECT wr;
        GetWindowRect(Handle(), &wr);
        // LParam holds screen coordinates. The macro keeps their sign, which matters for a monitor
        // placed above the main one.
        int y = GET_Y_LPARAM(m.LParam) - wr.top;
        if (m.Result != HTCLIENT && m.Result != HTNOWHERE && y >= kBorder && y < kBorder + kCaption)
            m.Result = HTCAPTION;
    }
    void WMNCActivate(TMessage& m)
    {
        // Repaints the frame here instead of calling the inherited handler, which could draw a
        // standard caption over it. The result 1 lets the change of activation go ahead.
        Perform(WM_NCPAINT, 1, 0);
        m.Result = 1;
    }
    void WMNCPaint(TMessage&)
    {
        // This device context covers the whole window with its origin at the window's corner, so
        // all coordinates below are relative to that corner.
        HDC dc = GetWindowDC(Handle());
        RECT wr;
        GetWindowRect(Handle(), &wr);
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        RECT cr = ClientRect();
        // Keeps the fill below off the client area. ClientRect starts at zero, so it is shifted by
        // border and caption: for the sample form the excluded part is 4, 30 to 776, 636.
        ExcludeClipRect(dc, kBorder, kBorder + kCaption, kBorder + cr.right, kBorder + kCaption + cr.bottom);
        RECT all{0, 0, w, h};
        HBRUSH frame = CreateSolidBrush(RGB(40, 60, 90));
        FillRect(dc, &all, frame);
        DeleteObject(frame);
        RECT band{kBorder, kBorder, w - kBorder, kBorder + kCaption};
        HBRUSH caption = CreateSolidBrush(RGB(70, 110, 170));
        FillRect(dc, &band, caption);
        DeleteObject(caption);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        // The font belongs to the form, so it is only borrowed and the old one is selected back
        // before the context is released.
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        RECT text = band;
        text.left += 8;
        String title = Caption();
        // DT_NOPREFIX draws an ampersand in the title as it is, and a title too long for the band
        // ends in an ellipsis.
        DrawTextW(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(Handle(), dc);
    }
};

// A graphic control has no window of its own and draws on its parent, yet its canvas starts at its
// own top left corner, hence the 0, 0 below.
class TSwatch : public TGraphicControl {
public:
    TSwatch(TComponent* owner, TColor fill, String label)
        : TGraphicControl(owner), m_fill(fill), m_label(std::move(label))
    {
    }

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(m_fill);
        c->Pen()->SetColor(clBlack);
        c->RoundRect(0, 0, Width(), Height(), 10, 10);
        // A clear brush keeps the text from painting a box over the rounded fill.
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clWhite);
        c->Font()->SetStyle(1u << fsBold);
        // Measured only after the bold style is set, since bold text is wider. A 40 pixel label on
        // a 100 pixel swatch then starts at 30.
        SIZE size = c->TextExtent(m_label);
        c->TextOut((Width() - size.cx) / 2, (Height() - size.cy) / 2, m_label);
    }

private:
    TColor m_fill;
    String m_label;
};

class TPanelBox : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(clWindow);
        c->FillRect(ClientRect());
        RECT edge = ClientRect();
        DrawEdge(c->Handle(), &edge, EDGE_SUNKEN, BF_RECT);
        c->Pen()->SetColor(clNavy);
        // Starts are 8 pixels apart and ends 12, so the lines fan out: the first is level at 10
        // and the last runs from 66 down to 94.
        for (int i = 0; i < 8; ++i) {
            c->MoveTo(10, 10 + i * 8);
            c->LineTo(Width() - 10, 10 + i * 12);
        }
        c->Brush()->SetColor(clYellow);
        c->Ellipse(Width() - 70, Height() - 60, Width() - 10, Height() - 10);
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clWindowText);
        c->TextOut(12, Height() - 24, u"Windowed child (double-buffered)");
    }
};

// A page control along the bottom: the disc's files in a list view in report
// view (with its header) on the first page, beside its menu structure in a
// tree view.
void AddViews(TForm* form, int top)
{
    // With top at 366 the control ends at 588, inside the form's client height of 606.
    auto* pages = new TPageControl(form);
    pages->SetBounds(12, top, 744, 222);
    pages->SetParent(form);
    auto* filesPage = new TTabSheet(form);
    filesPage->SetCaption(u"Files and menus");
    filesPage->SetPageControl(pages);
    auto* settingsPage = new TTabSheet(form);
    settingsPage->SetCaption(u"Disc settings");
    settingsPage->SetPageControl(pages);

    auto* files = new TListView(form);
    files->SetBounds(6, 6, 430, 180);
    // Focus ends up in an edit on the form, and by default an unfocused list hides its selection.
    // The tree below needs the same setting.
    files->SetHideSelection(false);
    files->SetParent(filesPage);
    files->SetViewStyle(vsReport);
    files->SetRowSelect(true);
    const char16_t* captions[] = {u"Name", u"Length", u"Kind"};
    // Together 410 pixels, which fits the 430 wide list without a horizontal scroll bar.
    const int widths[] = {220, 90, 100};
    for (int i = 0; i < 3; ++i) {
        TListColumn* column = files->Columns()->Add();
        column->SetCaption(captions[i]);
        column->SetWidth(widths[i]);
    }
    struct Row {
        const char16_t* name;
        const char16_t* length;
        const char16_t* kind;
    };
    for (const Row& r :
         {Row{u"Holiday 2026.mp4", u"12:05", u"Video"}, Row{u"Mountains.mov", u"8:31", u"Video"},
          Row{u"Beach day (24 photos)", u"3:12", u"Slideshow"}, Row{u"Intro music.mp3", u"2:40", u"Audio"}}) {
        TListItem* item = files->Items()->Add();
        // The caption fills the first column and the sub-items the following ones, so they must be
        // added in column order.
        item->SetCaption(r.name);
        item->SubItems()->Add(r.length);
        item->SubItems()->Add(r.kind);
    }
    files->Items()->Item(1)->SetSelected(true);

    auto* menus = new TTreeView(form);
    menus->SetBounds(446, 6, 284, 180);
    menus->SetHideSelection(false);
    menus->SetParent(filesPage);
    TTreeNodes* nodes = menus->Items();
    TTreeNode* main = nodes->Add(nullptr, u"Main menu");
    TTreeNode* titles = nodes->AddChild(main, u"Titles");
    for (const char16_t* title : {u"Holiday 2026", u"Mountains", u"Beach day"}) nodes->AddChild(titles, title);
    TTreeNode* chapters = nodes->AddChild(main, u"Chapters of Holiday 2026");
    nodes->AddChild(chapters, u"Chapters 1-6");
    // False opens one level only, so Titles needs its own call and Chapters stays closed, showing
    // its button in the picture.
    main->Expand(false);
    titles->Expand(false);
    titles->Item(0)->SetSelected(true);
}

} // namespace

// Exit codes are 0 for a saved picture, 1 for a failed save and 2 for a missing argument.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output.png\n", argv[0]);
        return 2;
    }
    // Comes before the first form, since windows, fonts and the screen queries below need the Qt
    // application.
    win32::EnsureApplication();
    auto* form = new TSampleForm(Application(), 0);
    form->SetCaption(u"Discwright \u2014 window layer sample");
    form->SetBounds(10, 10, 780, 640);
    form->SetColor(clBtnFace);
    const TColor colours[] = {clRed, clGreen, clNavy, clPurple};
    const char16_t* names[] = {u"Red", u"Green", u"Navy", u"Purple"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new TSwatch(form, colours[i], names[i]);
        // A step of 112 for a width of 100 leaves gaps of 12, the same as the left margin: 12,
        // 124, 236, 348.
        s->SetBounds(12 + i * 112, 12, 100, 40);
        s->SetParent(form);
    }
    auto* box = new TPanelBox(form);
    box->SetBounds(12, 64, 280, 290);
    box->SetDoubleBuffered(true);
    box->SetParent(form);
    // Standard controls: edits and a memo in the middle column; a combo box
    // with an edit part, a drop-down list opened over the form and a list box
    // with a selection on the right.
    auto* name = new TEdit(form);
    name->SetBounds(304, 64, 232, 22);
    name->SetText(u"Holiday 2026");
    name->SetParent(form);
    auto* password = new TEdit(form);
    password->SetBounds(304, 94, 232, 22);
    password->SetPasswordChar(u'\u25CF');
    password->SetText(u"secret");
    password->SetParent(form);
    auto* number = new TEdit(form);
    number->SetBounds(304, 124, 110, 22);
    number->SetNumbersOnly(true);
    number->SetAlignment(taRightJustify);
    number->SetText(u"4700");
    number->SetParent(form);
    auto* memo = new TMemo(form);
    memo->SetBounds(304, 156, 232, 198);
    memo->SetScrollBars(ssVertical);
    for (const char16_t* line :
         {u"Title 1: Intro (0:42)", u"Title 2: Beach day (12:05)", u"Title 3: Mountains (8:31)",
          u"Menu: Main, 4 buttons", u"Audio: AC-3 48 kHz stereo", u"Video: MPEG-2 720x576 PAL",
          u"Disc: DVD-5, 3.1 GB used", u"Chapters every 5 minutes", u"Subtitles: none", u"Ready to burn."})
        memo->Lines()->Add(line);
    memo->SetParent(form);
    auto* label = new TComboBox(form);
    label->SetBounds(548, 64, 208, 25);
    label->SetParent(form);
    for (const char16_t* s : {u"Holiday 2026", u"Family archive", u"Wedding"}) label->Items()->Add(s);
    label->SetText(u"Holiday 2026");
    auto* format = new TComboBox(form);
    format->SetStyle(csDropDownList);
    format->SetBounds(548, 94, 208, 25);
    format->SetParent(form);
    for (const char16_t* s : {u"DVD-Video (PAL)", u"DVD-Video (NTSC)", u"Data disc", u"ISO image"})
        format->Items()->Add(s);
    // Set after the items are added, because the index must name an existing one.
    format->SetItemIndex(0);
    auto* list = new TListBox(form);
    // Starts 95 pixels below the format box, leaving room for its opened list.
    list->SetBounds(548, 214, 208, 140);
    list->SetParent(form);
    for (const char16_t* s : {u"Title menu", u"Chapter 1 \u2014 Arrival", u"Chapter 2 \u2014 The harbour",
                              u"Chapter 3 \u2014 Night walk", u"Credits", u"Bonus footage", u"Trailer"})
        list->Items()->Add(s);
    list->SetItemIndex(2);
    AddViews(form, 366);
    form->Show();
    name->SetFocus();
    // Selects "2026": "Holiday " takes positions 0 to 7, so the year starts at 8.
    name->SetSelStart(8);
    name->SetSelLength(4);
    // Opened last, with the form already on screen, so that no later call moves the focus away
    // from it.
    format->SetDroppedDown(true);
    // Handles messages for at least 400 ms, so that paint requests and the display server can
    // catch up before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        Application()->ProcessMessages();
        Sleep(20);
    }
    QImage shot;
    // Window 0 stands for the whole screen, so the opened drop-down list, a window of its own, is
    // captured too.
    if (QScreen* screen = QGuiApplication::primaryScreen()) shot = screen->grabWindow(0).toImage();
    // The offscreen platform has no real screen to grab, so the form's window is grabbed directly,
    // as it is when the screen grab fails.
    if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
        shot = win32::GrabWindow(form->Handle());
    // The argument is in the locale's encoding, and Qt picks the image format from the file's
    // extension.
    bool ok = shot.save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "could not write", argv[1], shot.width(), shot.height());
    return ok ? 0 : 1;
}
