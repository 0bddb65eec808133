#include "MenuDesigner/DVDMenuPageEx.h"

#include <algorithm>
#include <cmath>

#include "base/Time.h"
#include "win32/WinUser.h"

using namespace vcl;

namespace menudesign {

namespace {

// The longest text the edit box takes.
constexpr int kEditLimit = 50;

String Trimmed(const String& s)
{
    const auto first = s.find_first_not_of(u" \t\r\n");
    if (first == String::npos)
        return {};
    return s.substr(first, s.find_last_not_of(u" \t\r\n") - first + 1);
}

// The difference of two colours taken as whole numbers, as the edit's
// background choice measures it.
bool FarFromWhite(TColor colour) { return std::abs(static_cast<long long>(ColorToRGB(colour)) - 0xFFFFFF) > 999; }

} // namespace

TClass& TDVDMenuPageEx::Class()
{
    static TClass cls = [] {
        using T = TDVDMenuPageEx;
        TClass c(u"TDVDMenuPageEx", &TDVDMenuPage::Class());
        OnMessage(c, CM_DIAGRAM_SELCHANGED, &T::CMSelChanged);
        OnMessage(c, CM_FOCUSCHANGED, &T::CMFocusChanged);
        OnMessage(c, CM_MENULABEL_CLICK, &T::CMMenuLabelClick);
        return c;
    }();
    return cls;
}

TDVDMenuPageEx::TDVDMenuPageEx(TComponent* owner) : TDVDMenuPage(owner), Clock([] { return GetTickCount(); })
{
    edit_ = new lx::TLxEdit(this);
    edit_->SetBorderStyle(bsNone);
    edit_->SetAutoSize(false);
    edit_->SetAlignment(taCenter);
    edit_->SetMaxLength(kEditLimit);
    edit_->SetVisible(false);
    edit_->SetParent(this);
    edit_->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { EditKeyDown(key, shift); };
    edit_->OnChange = [this](TObject*) { EditChanged(); };
    edit_->OnClick = [this](TObject*) { EditClicked(false); };
    edit_->OnDblClick = [this](TObject*) { EditClicked(true); };
}

TDVDMenuPageEx::~TDVDMenuPageEx()
{
    // The edit box goes before the page: its events point here.
    edit_->OnKeyDown = nullptr;
    edit_->OnChange = nullptr;
    edit_->OnClick = nullptr;
    edit_->OnDblClick = nullptr;
    delete edit_;
    edit_ = nullptr;
}

// ---------------------------------------------------------------- background

bool TDVDMenuPageEx::SetBackgroundFile(const String& fileName)
{
    rawBackground_.reset();
    const bool loaded = LoadBackground(fileName);
    if (loaded)
        SetPageSize(static_cast<float>(Background()->Width()), static_cast<float>(Background()->Height()));
    Invalidate();
    Update();
    return loaded;
}

bool TDVDMenuPageEx::SetBackgroundImage(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    std::unique_ptr<TRawPicture> picture = TRawPicture::FromDib(header, bits);
    if (!picture)
        return false;
    rawBackground_ = std::move(picture);
    SetPageSize(static_cast<float>(rawBackground_->Width()), static_cast<float>(rawBackground_->Height()));
    Invalidate();
    Update();
    if (OnChange)
        OnChange(this, mcContent);
    return true;
}

void TDVDMenuPageEx::BackgroundChanged()
{
    TDVDMenuPage::BackgroundChanged();
    if (OnChange)
        OnChange(this, mcContent);
}

void TDVDMenuPageEx::PaintBackground(lx::TGPGraphics* graphics)
{
    TDVDMenuPage::PaintBackground(graphics);
    if (rawBackground_)
        graphics->DrawImageRect(rawBackground_->Bitmap(), 0, 0, PageWidth(), PageHeight());
}

// ---------------------------------------------------------------- placeholder

void TDVDMenuPageEx::SetPlaceholderAlpha(int alpha)
{
    if (alpha < 0 || alpha > 255)
        return;
    placeholderAlpha_ = alpha;
    Invalidate();
}

void TDVDMenuPageEx::SetPlaceholderIn(TDVDMenuLabelEx* label)
{
    label->SetShowsPlaceholder(true);
    label->SetText(placeholderText_);
    label->SetPlaceholderAlpha(placeholderAlpha_);
}

// ---------------------------------------------------------------- in-place editing

bool TDVDMenuPageEx::IsEditing() const { return edit_->Visible(); }

void TDVDMenuPageEx::BeginLabelEdit(TDVDMenuLabelEx* label)
{
    editedLabel_ = label;
    ShowEditBox();
}

int TDVDMenuPageEx::FittingFontSize(int pixels) const
{
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    canvas->Font()->Assign(editedLabel_->Font());
    int size = std::max(1, pixels);
    for (; size > 1; --size) {
        canvas->Font()->SetSize(size);
        if (canvas->TextExtent(u"Wg").cy <= pixels)
            break;
    }
    return size;
}

void TDVDMenuPageEx::ShowEditBox()
{
    if (!editedLabel_ || editedLabel_->ReadOnlyText)
        return;
    TDVDMenuLabelEx* label = editedLabel_;
    // The text first, while the box is hidden: no live update runs for it.
    edit_->SetText(label->ShowsPlaceholder() ? String() : label->GetText());
    edit_->Tag = reinterpret_cast<LONG_PTR>(label);
    edit_->Font()->Assign(label->Font());
    const int height = static_cast<int>(std::lround(PageScale() * label->Height()) -
                                        std::lround(label->Font()->Size() * 0.099));
    edit_->Font()->SetSize(FittingFontSize(height));
    edit_->Font()->SetCharset(DEFAULT_CHARSET);
    const RectF r = Mapping().RectToClient(label->GetBoundsRect());
    const int left = static_cast<int>(std::lround(r.left)) + 3, top = static_cast<int>(std::lround(r.top)) + 3;
    const int right = static_cast<int>(std::lround(r.Right())) - 3;
    const int bottom = static_cast<int>(std::lround(r.Bottom())) - 3;
    edit_->SetBounds(left, top, right - left - 1, bottom - top - 1);
    edit_->SetColor(FarFromWhite(label->Font()->Color()) ? clWhite : clBlack);
    edit_->Font()->SetColor(label->Font()->Color());
    edit_->Show();
    if (edit_->CanFocus())
        edit_->SetFocus();
    if (OnItemSelect)
        OnItemSelect(this, label);
}

void TDVDMenuPageEx::EditChanged()
{
    TDVDMenuLabelEx* label = editedLabel_;
    const String text = edit_->Text();
    if (!edit_->Visible() || !label || Trimmed(text).empty())
        return;
    label->SetShowsPlaceholder(false);
    const RectF client = Mapping().RectToClient(label->GetBoundsRect());
    const int pageRight = static_cast<int>(std::lround(PageToClient({PageWidth(), 0}).x));
    int room = pageRight - static_cast<int>(std::lround(client.left)) - 40;
    if (room <= 0)
        room = 400;
    // No room left to the right: a longer text waits.
    if (room < edit_->Width() && text.size() > label->GetText().size())
        return;
    label->SetText(text);
    const RectF grown = Mapping().RectToClient(label->GetBoundsRect());
    edit_->SetWidth(static_cast<int>(std::lround(grown.Right()) - std::lround(grown.left)) - 7);
}

void TDVDMenuPageEx::EditKeyDown(WORD& key, TShiftState)
{
    if (key == VK_RETURN || key == VK_ESCAPE) {
        FinishLabelEdit();
        key = 0;
    }
    if (OnCloseHelpers)
        OnCloseHelpers(this);
}

void TDVDMenuPageEx::EditClicked(bool doubleClick)
{
    TDVDMenuLabelEx* label = editedLabel_;
    if (!label)
        return;
    const bool quick = Clock() - label->PressTick() < GetDoubleClickTime();
    if (!doubleClick && !quick)
        return;
    label->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    FinishLabelEdit();
}

void TDVDMenuPageEx::FinishLabelEdit()
{
    if (!edit_->Visible())
        return;
    if (TDVDMenuLabelEx* label = editedLabel_) {
        const String text = edit_->Text();
        if (!Trimmed(text).empty()) {
            label->SetShowsPlaceholder(false);
            label->SetText(text);
        } else {
            SetPlaceholderIn(label);
        }
        editedLabel_ = nullptr;
        if (CanFocus())
            SetFocus();
    }
    edit_->SetText(String());
    edit_->Hide();
}

bool TDVDMenuPageEx::CursorInClient()
{
    if (!HandleAllocated())
        return false;
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    return p.x >= 0 && p.y >= 0 && p.x < ClientWidth() && p.y < ClientHeight();
}

// ---------------------------------------------------------------- messages

void TDVDMenuPageEx::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCCALCSIZE: FinishLabelEdit(); break;
    case CM_MENUITEM_PRESSED: {
        // Posted: the element may have left the page since.
        auto* item = reinterpret_cast<TDiagramItem*>(m.WParam);
        if (Items()->IndexOf(item) >= 0)
            Perform(CM_FOCUSCHANGED, m.WParam, 0);
        return;
    }
    default: break;
    }
    TDVDMenuPage::WndProc(m);
    if (m.Msg == WM_MOUSEMOVE) {
        if (!CursorInClient())
            FinishLabelEdit();
        const TShiftState shift = KeysToShiftState(m.WParam);
        if (shift != (1u << ssLeft))
            ClipCursor(nullptr);
    }
}

bool TDVDMenuPageEx::KeyDown(WORD& key, TShiftState shift)
{
    // Shift and Ctrl with a key nudge or resize the focused element: no traversal.
    if (shift & ((1u << ssShift) | (1u << ssCtrl)))
        return TScrollingWinControl::KeyDown(key, shift);
    return TDVDMenuPage::KeyDown(key, shift);
}

void TDVDMenuPageEx::CMSelChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    FinishLabelEdit();
}

void TDVDMenuPageEx::CMFocusChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    auto* object = reinterpret_cast<TObject*>(m.WParam);
    if (editedLabel_ && object == editedLabel_)
        return;
    // The edit box taking the focus is no reason to stop editing.
    const bool element = dynamic_cast<TDiagramItem*>(object) != nullptr;
    const bool page = dynamic_cast<TDVDMenuPageEx*>(object) != nullptr;
    if (!element && !page && CursorInClient())
        return;
    FinishLabelEdit();
}

void TDVDMenuPageEx::CMMenuLabelClick(TMessage& m)
{
    const auto* record = reinterpret_cast<const TMenuLabelRecord*>(m.LParam);
    auto* label = record ? dynamic_cast<TDVDMenuLabelEx*>(record->element) : nullptr;
    if (!label)
        return;
    editedLabel_ = label;
    if (label->HasState(isHot) && !label->ReadOnlyText)
        ShowEditBox();
}

} // namespace menudesign
