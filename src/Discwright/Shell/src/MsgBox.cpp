/*
 * Builds and runs modal message boxes, a numbered error list and a question with a "do not ask
 * again" tick. A box is made in stages: LayoutMsgBox turns kind, style and text into plain
 * rectangles, the form's constructor measures the text in the label's font, FitMsgBoxToText makes
 * room for it, and the remaining controls are placed. The functions that show a box go through
 * RunBox, which keeps openBox set while the box is up and refuses a second one. CreateMsgBox,
 * ShowErrorList and ShowCustomDialog neither check nor set openBox.
 */
#include "Shell/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "LxControls/FormBase.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxXMLDOM.h"
#include "LxControls/SkinObjects.h"
#include "LxControls/WideFileUtils.h"
#include "Shell/CommonFun.h"
#include "ShellDialog.h"
#include "base/WString.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace shell {

namespace {

constexpr int kMaxFormWidth = 700;
// The height planned for each line the caller announces. The real height is measured later, and
// FitMsgBoxToText makes up for a count that was too low.
constexpr int kLineHeight = 13;
constexpr int kListFormHeight = 390;
constexpr TColor kInfoBlack = 0x00000000;

// The order of the buttons is their order from left to right, and the first one becomes the
// default button, so reordering a row also changes what Enter does.
struct KindLook {
    int kind;
    std::vector<int> buttons;
    const char16_t* icon; // null: no icon
};

const std::vector<KindLook>& KindLooks()
{
    static const std::vector<KindLook> looks = {
        {mkInfo, {IDOK}, u"IconInfo"},
        {mkInfo2, {IDOK}, u"IconInfo"},
        {mkInfo3, {IDOK}, u"IconInfo"},
        {mkOkCancel, {IDOK, IDCANCEL}, u"IconInfo"},
        {mkYesNoCancel, {IDYES, IDNO, IDCANCEL}, u"IconQuest"},
        {mkYesNo, {IDYES, IDNO}, u"IconQuest"},
        {mkError, {IDOK}, u"IconError"},
        {mkFileList, {IDOK}, nullptr},
        {mkWarning, {IDOK}, u"IconWarning"},
        {mkRetryCancel, {IDRETRY, IDCANCEL}, u"IconQuest"},
        {mkRetry, {IDRETRY}, u"IconQuest"},
    };
    return looks;
}

// Returns a pointer into the static table, which is not changed once built, so the pointer stays
// valid. A kind without a row gives null, and LayoutMsgBox then makes a box with neither icon nor
// buttons.
const KindLook* LookOf(int kind)
{
    for (const KindLook& look : KindLooks())
        if (look.kind == kind) return &look;
    return nullptr;
}

// The fixed layout styles 1 to 3 for `lines` text lines.
TMsgBoxMetrics StyleMetrics(int style, int lines)
{
    // Fields not set below, such as the icon and list sizes, keep the defaults of TMsgBoxMetrics.
    // The height follows the line count: style 2 with 3 lines gives a label 39 high and a form of
    // 39 + 120 = 159, which is 20 more than the other styles and leaves space for the link.
    TMsgBoxMetrics m;
    m.FormWidth = style == 1 ? 355 : 350;
    m.FormHeight = lines * kLineHeight + (style == 2 ? 120 : 100);
    m.InfoWidth = style == 1 ? 295 : style == 2 ? 290 : 285;
    m.InfoHeight = lines * kLineHeight;
    m.InfoTop = 20;
    m.InfoLeft = 50;
    m.BtnWidth = 80;
    m.BtnHeight = 22;
    m.BtnSpace = 4;
    m.BtnBottomOffset = 42;
    m.IconTop = 16;
    m.IconLeft = 12;
    m.ListBottomOffset = 63;
    m.InfoColor = kInfoBlack;
    return m;
}

// Gives the common index into kButtonKeys, kButtonCaptions and kButtonNames, so the three arrays
// must keep the same order: IDNO gives 2, which stands for INF_BtnNo, "No" and btnNo. A result
// without a case gets 4, the Retry entry, so a new button needs a case here as well as an entry in
// each array.
int ButtonCaptionKeyIndex(int result)
{
    switch (result) {
    case IDOK: return 0;
    case IDYES: return 1;
    case IDNO: return 2;
    case IDCANCEL: return 3;
    default: return 4;
    }
}

constexpr const char16_t* kButtonKeys[] = {u"INF_BtnOk", u"INF_BtnYes", u"INF_BtnNo", u"INF_BtnCancel",
                                           u"INF_BtnRetry"};
constexpr const char16_t* kButtonCaptions[] = {u"OK", u"Yes", u"No", u"Cancel", u"Retry"};
constexpr const char16_t* kButtonNames[] = {u"btnOk", u"btnYes", u"btnNo", u"btnCancel", u"btnRetry"};

String TranslatedOr(const char16_t* key, const char16_t* fallback)
{
    // An empty translation counts as a missing one, and the built-in text is shown instead.
    const String text = lx::Translate(key);
    return text.empty() ? String(fallback) : text;
}

// The box on screen; at most one.
TCustomForm* openBox = nullptr;

// The height of `text` in the label's font, wrapped at `width` as the label
// wraps it.
int WrappedTextHeight(lx::TLxLabel& label, const String& text, int width)
{
    // DT_CALCRECT draws nothing: the width stays the wrapping limit and the bottom edge is set to
    // the height. DT_NOPREFIX counts an ampersand as an ordinary character. The label's font must
    // be selected first, or another font would be measured, and the old one goes back before the
    // DC is released.
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, label.Font()->Handle());
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The label measures one pixel more than the text, as it draws it.
    return r.bottom - r.top + 1;
}

// The least space between the text and the link or list below it, and
// between the text and the buttons.
constexpr int kTextGap = 4, kButtonGap = 12;

void MoveDown(RECT& r, int by)
{
    r.top += by;
    r.bottom += by;
}

class TMsgBoxForm : public TShellDialog {
public:
    TMsgBoxForm(TCustomForm* owner, const String& caption, const String& text, int kind, int style, int lines,
                const std::vector<String>& items, const String& link, const String& linkCaption)
        : TShellDialog(owner ? static_cast<TComponent*>(owner) : Application(), u"MsgBoxForm")
    {
        std::optional<TMsgBoxMetrics> file;
        if (style == 0) file = ReadMsgBoxConfig(lx::WideAppFilePath(u"Config.xml"));
        TMsgBoxLayout layout = LayoutMsgBox(kind, style, lines, text, !linkCaption.empty(), file);

        // The label is made first because its font is needed for measuring. It starts in the
        // planned rectangle and gets its final bounds after FitMsgBoxToText. The link, list and
        // buttons must wait until then too, as that call may move them down.
        auto* info = PlaceLabel(this, u"lblInfo", layout.Info, text);
        // An unset colour leaves the label its own font colour.
        if (layout.InfoColor) info->Font()->SetColor(*layout.InfoColor);
        FitMsgBoxToText(layout, WrappedTextHeight(*info, text, layout.Info.right - layout.Info.left));
        // The sizes are the window's; the frame the window layer gives it
        // is taken off the client area.
        SetBounds(0, 0, layout.FormWidth, layout.FormHeight);
        info->SetBounds(layout.Info.left, layout.Info.top, layout.Info.right - layout.Info.left,
                        layout.Info.bottom - layout.Info.top);

        auto* icon = Place<lx::TLxSkinImage>(this, u"imgbase", layout.Icon);
        icon->SetVisible(layout.IconVisible);
        if (!layout.IconSkin.empty()) icon->SetSkinName(layout.IconSkin);

        auto* url = PlaceLabel(this, u"lblURL", layout.Link, linkCaption);
        url->SetIsHyperLink(true);
        url->SetUnderLineType(lx::hlAlways);
        url->SetHyperLink(link);
        url->SetVisible(layout.LinkVisible);

        auto* list = Place<TListBox>(this, u"lbFileList", layout.List);
        list->SetVisible(layout.ListVisible);
        for (const String& item : items) list->Items()->Add(item);

        // The result ID becomes the button's modal result, so a click closes the box and is the
        // caller's answer at the same time. A Cancel button also answers to Escape.
        for (const auto& [result, place] : layout.Buttons) {
            const int k = ButtonCaptionKeyIndex(result);
            auto* button = Place<lx::TLxButton>(this, kButtonNames[k], place);
            button->SetCaption(TranslatedOr(kButtonKeys[k], kButtonCaptions[k]));
            button->SetModalResult(result);
            button->SetCancel(result == IDCANCEL);
        }
        // The loop keeps no pointers, so the first button is found again by its component name. A
        // layout without buttons must skip this, since front() needs an element.
        if (!layout.Buttons.empty())
            if (auto* first = dynamic_cast<lx::TLxButton*>(
                    FindComponent(kButtonNames[ButtonCaptionKeyIndex(layout.Buttons.front().first)])))
                first->SetDefault(true);
        lx::TranslateForm(this);
        // The caller's caption, not the form's.
        SetCaption(caption.empty() ? TranslatedOr(u"Info_Title", u"Information") : caption);
    }

protected:
    // A result already set by a button is kept. Closing from the frame gives mrCancel even in a
    // box that has no Cancel button, so a caller asking mkYesNo must be ready for a third answer.
    void DoClose(TCloseAction& action) override
    {
        // The window's close button is Cancel.
        if (ModalResult() == mrNone) SetModalResult(mrCancel);
        TShellDialog::DoClose(action);
    }
};

int RunBox(TCustomForm* owner, const String& caption, const String& text, int kind, int style, int lines,
           const std::vector<String>& items = {}, const String& link = {}, const String& linkCaption = {})
{
    // A second call does not wait for the first box to close; it returns this code at once, and
    // callers must tell it apart from a button's answer. It can happen because the modal loop
    // keeps handling messages, whose handlers may ask for a box of their own.
    if (openBox) return kMsgBoxAlreadyOpen;
    std::unique_ptr<TMsgBoxForm> box(
        new TMsgBoxForm(owner, caption, text, kind, style, lines, items, link, linkCaption));
    box->AfterConstruction();
    openBox = box.get();
    // Declared after box and therefore destroyed before it: openBox is null again before the form
    // is deleted, also when ShowModal throws.
    struct Clear {
        ~Clear() { openBox = nullptr; }
    } clear;
    return box->ShowModal();
}

} // namespace

// Reads the sizes for style 0 from the attributes of one XML node. A missing file, document or
// node gives nullopt silently, while a standard exception is logged first; either way LayoutMsgBox
// falls back to the sizes of style 1.
std::optional<TMsgBoxMetrics> ReadMsgBoxConfig(const String& path)
{
    if (!lx::WideFileExists(path)) return std::nullopt;
    try {
        auto doc = lx::LoadXMLDocument(path);
        if (!doc) return std::nullopt;
        lx::IXMLNode root = doc->GetDocumentElement();
        lx::IXMLNode item = root ? root->SelectSingleNode(u"MessageForm/Item") : nullptr;
        if (!item) return std::nullopt;
        TMsgBoxMetrics m;
        // Pairs each attribute name with the member it fills, so a further size needs just a row
        // here. The loop passes the member's current value as the fallback, which keeps the
        // struct's default for an absent attribute.
        const struct {
            const char16_t* name;
            int TMsgBoxMetrics::*field;
        } fields[] = {
            {u"FormWidth", &TMsgBoxMetrics::FormWidth}, {u"FormHeight", &TMsgBoxMetrics::FormHeight},
            {u"BtnWidth", &TMsgBoxMetrics::BtnWidth},   {u"BtnHeight", &TMsgBoxMetrics::BtnHeight},
            {u"BtnSpace", &TMsgBoxMetrics::BtnSpace},   {u"BtnBottomOffset", &TMsgBoxMetrics::BtnBottomOffset},
            {u"ListWidth", &TMsgBoxMetrics::ListWidth}, {u"ListHeight", &TMsgBoxMetrics::ListHeight},
            {u"ListTop", &TMsgBoxMetrics::ListTop},     {u"ListBottomOffset", &TMsgBoxMetrics::ListBottomOffset},
            {u"IconWidth", &TMsgBoxMetrics::IconWidth}, {u"IconHeight", &TMsgBoxMetrics::IconHeight},
            {u"IconTop", &TMsgBoxMetrics::IconTop},     {u"IconLeft", &TMsgBoxMetrics::IconLeft},
            {u"InfoWidth", &TMsgBoxMetrics::InfoWidth}, {u"InfoHeight", &TMsgBoxMetrics::InfoHeight},
            {u"InfoTop", &TMsgBoxMetrics::InfoTop},     {u"InfoLeft", &TMsgBoxMetrics::InfoLeft},
        };
        for (const auto& f : fields) m.*f.field = lx::SkinAttrInt(item, f.name, m.*f.field);
        if (lx::IXMLNode font = item->SelectSingleNode(u"Font")) {
            // Tested first so that an absent colour leaves InfoColor as it was, instead of storing
            // the fallback 0, which is black.
            if (lx::SkinHasAttr(font, u"Color")) m.InfoColor = lx::SkinAttrColor(font, u"Color", 0);
        }
        return m;
    } catch (const std::exception& e) {
        LogText(u"Config.xml: " + base::Utf8ToUtf16(e.what()));
        return std::nullopt;
    }
}

// Plans the box without a window or font. The steps build on each other: the style gives the
// sizes, a line break may widen the form, and only then are the list and buttons centred on the
// final width. A style outside 0 to 3 keeps the defaults of TMsgBoxMetrics. The result still has
// to pass through FitMsgBoxToText, because the text's true height is unknown here.
TMsgBoxLayout LayoutMsgBox(int kind, int style, int lines, const String& text, bool hasLinkCaption,
                           const std::optional<TMsgBoxMetrics>& fileMetrics)
{
    const TMsgBoxMetrics base;
    TMsgBoxMetrics m = base;
    if (style >= 1 && style <= 3)
        m = StyleMetrics(style, lines);
    else if (style == 0)
        // Without a readable "Config.xml" the box takes style 1's sizes
        // rather than nothing at all.
        m = fileMetrics ? *fileMetrics : StyleMetrics(1, lines);

    TMsgBoxLayout out;
    out.FormWidth = m.FormWidth;
    out.FormHeight = m.FormHeight;
    out.InfoColor = m.InfoColor;
    out.Info = Rect(m.InfoLeft, m.InfoTop, m.InfoWidth, m.InfoHeight);
    out.Icon = Rect(m.IconLeft, m.IconTop, m.IconWidth, m.IconHeight);
    // The link starts 5 pixels below the announced lines: with 2 lines the label runs from 20 to
    // 46 and the link begins at 2 * 13 + 25 = 51.
    if (style == 2) {
        out.Link = Rect(50, lines * kLineHeight + 25, 181, 13);
        out.LinkVisible = hasLinkCaption;
    }
    const int bottomOffset = m.BtnBottomOffset > 0 ? m.BtnBottomOffset : base.BtnBottomOffset;

    // Only the first line's length counts, at 5 pixels a character plus 10. In style 1, a break at
    // index 80 needs 410, and as 50 + 410 exceeds 355 the form becomes 466 wide. A break at index
    // 200 would make it 1066, so it is held at 700 and needed drops to 700 - 50 - 6 = 644. Text
    // without a break keeps the planned width and wraps.
    if (const size_t lf = text.find(u'\n'); lf != String::npos) {
        out.Icon = Rect(m.IconLeft, m.InfoTop + 2, m.IconWidth, m.IconHeight);
        int needed = static_cast<int>(lf) * 5 + 10;
        if (out.FormWidth < m.InfoLeft + needed) {
            out.FormWidth = m.InfoLeft + needed + 6;
            if (out.FormWidth > kMaxFormWidth) {
                out.FormWidth = kMaxFormWidth;
                needed = kMaxFormWidth - m.InfoLeft - 6;
            }
            out.Info.right = out.Info.left + needed + 1;
        }
        // Doubles the label but not the form: in style 1 with one line, 20 to 33 becomes 20 to 46.
        // If the buttons are then in the way, FitMsgBoxToText sorts it out.
        out.Info.bottom = out.Info.top + 2 * (out.Info.bottom - out.Info.top);
    }

    const KindLook* look = LookOf(kind);
    // The file list has its own arrangement and returns early: no icon, the text in the top left
    // corner, and the list and a single OK button each centred.
    if (kind == mkFileList) {
        out.IconVisible = false;
        out.ListVisible = true;
        out.FormHeight = kListFormHeight;
        const int listTop = m.ListTop > 0 ? m.ListTop : 50;
        const int listHeight = m.ListHeight > 0 ? m.ListHeight : 270;
        const int listWidth = m.ListWidth > 0 ? m.ListWidth : 330;
        // With a positive ListHeight the form's height is the sum of its parts, for example 63 +
        // 200 + 50 = 313; otherwise the fixed height stays.
        if (m.ListHeight > 0)
            out.FormHeight = (m.ListBottomOffset > 0 ? m.ListBottomOffset : 52) + listHeight + listTop;
        out.Info = Rect(18, 18, out.Info.right - out.Info.left, out.Info.bottom - out.Info.top);
        const int listLeft = (out.FormWidth - listWidth) / 2;
        out.List = Rect(listLeft, listTop, listWidth, listHeight);
        const int okLeft = (out.FormWidth - m.BtnWidth) / 2;
        out.Buttons.push_back(
            {IDOK, Rect(okLeft, out.FormHeight - bottomOffset - m.BtnHeight, m.BtnWidth, m.BtnHeight)});
        return out;
    }
    if (!look) {
        out.IconVisible = false;
        return out;
    }
    out.IconSkin = look->icon ? look->icon : u"";
    out.IconVisible = look->icon != nullptr;
    const int n = static_cast<int>(look->buttons.size());
    const int spacing = m.BtnSpace > 0 ? m.BtnSpace : 4;
    const int top = out.FormHeight - bottomOffset - m.BtnHeight;
    // Centres the whole row. Three buttons of 80 with gaps of 4 take 248, so on a form 355 wide
    // the row starts at 177.5 - 124 = 53.5, rounded to 54, and the others follow at 138 and 222.
    int x = static_cast<int>(std::lround(out.FormWidth / 2.0 - (m.BtnWidth * n + spacing * (n - 1)) / 2.0));
    for (int result : look->buttons) {
        out.Buttons.push_back({result, Rect(x, top, m.BtnWidth, m.BtnHeight)});
        x += m.BtnWidth + spacing;
    }
    return out;
}

// Makes the form taller and moves what lies below the text down by the same amount; it never
// shrinks the form. In style 1 with one line the form is 113 high and the buttons start at 49, so
// the text must end by 37. A text 40 high would end at 60, so everything grows by 23: the form to
// 136, the buttons to 72, the label's end to 60.
void FitMsgBoxToText(TMsgBoxLayout& layout, int textHeight)
{
    // Text beyond this cap no longer makes the form grow.
    const int text = std::min(textHeight, kMaxMsgBoxTextHeight);
    // Where the text must end: a little above the link or the list, further
    // above the buttons.
    int end = layout.FormHeight;
    for (const auto& button : layout.Buttons) end = std::min<int>(end, button.second.top - kButtonGap);
    if (layout.LinkVisible) end = std::min<int>(end, layout.Link.top - kTextGap);
    if (layout.ListVisible) end = std::min<int>(end, layout.List.top - kTextGap);
    const int grow = layout.Info.top + text - end;
    if (grow > 0) {
        layout.FormHeight += grow;
        end += grow;
        MoveDown(layout.Link, grow);
        MoveDown(layout.List, grow);
        for (auto& button : layout.Buttons) MoveDown(button.second, grow);
    }
    // The text's place ends above what follows it, and holds the text.
    layout.Info.bottom = std::max<int>(layout.Info.top + text, std::min<int>(layout.Info.bottom, end));
}

int ShowMsgBoxFor(TCustomForm* owner, const String& caption, const String& text, int kind, int style, int lines)
{
    return RunBox(owner, caption, text, kind, style, lines);
}

// The link is switched on only for style 2 with a non-empty linkCaption, so a call with another
// style shows the text without it.
int ShowMsgBoxWithLink(TCustomForm* owner, const String& caption, const String& text, const String& link,
                       const String& linkCaption, int kind, int style, int lines)
{
    return RunBox(owner, caption, text, kind, style, lines, {}, link, linkCaption);
}

int ShowMsgBox(const String& caption, const String& text, int kind, int style, int lines)
{
    return RunBox(nullptr, caption, text, kind, style, lines);
}

int ShowMsgBoxList(TCustomForm* owner, const String& caption, const String& text, const std::vector<String>& items,
                   int style)
{
    return RunBox(owner, caption, text, mkFileList, style, 1, items);
}

// Builds the box without showing it. It is not entered in openBox, so it is not refused while
// another box is up, and OpenMsgBox does not report it.
TCustomForm* CreateMsgBox(TCustomForm* owner, const String& caption, const String& text, int kind, int style, int lines,
                          const std::vector<String>& items)
{
    auto* box = new TMsgBoxForm(owner, caption, text, kind, style, lines, items, {}, {});
    box->AfterConstruction();
    return box;
}

TCustomForm* OpenMsgBox()
{
    return openBox;
}

// ---- Error list ----

namespace {

// The single button is both default and cancel, so Enter and Escape end the form with mrOk just as
// a click does. The support link is hidden when no address is configured.
class TFrmErrorInfo : public TShellDialog {
public:
    TFrmErrorInfo(TCustomForm* owner, const std::vector<String>& entries, const String& captionKey)
        : TShellDialog(owner ? static_cast<TComponent*>(owner) : Application(), u"FrmErrorInfo", u"CommonSkinForm2")
    {
        SetCaption(u"ErrorInfo");
        SetClientWidth(388);
        SetClientHeight(340);
        PlaceLabel(this, u"lblErrorInfo", Rect(16, 12, 356, 32), lx::Translate(captionKey));
        auto* memo = Place<TMemo>(this, u"lbErrorInfo", Rect(16, 48, 356, 224));
        memo->SetReadOnly(true);
        memo->SetScrollBars(ssVertical);
        memo->Lines()->Clear();
        for (size_t i = 0; i < entries.size(); ++i)
            memo->Lines()->Add(base::IntToWStr(static_cast<long long>(i + 1)) + u". " + entries[i]);
        const String support = ReadAgentValue(u"SupportPage");
        auto* url = PlaceLabel(this, u"lblURL", Rect(16, 282, 250, 16), u"Please contact our customer service.");
        url->SetIsHyperLink(true);
        url->SetUnderLineType(lx::hlAlways);
        url->SetHyperLink(support);
        url->SetVisible(!support.empty());
        auto* close = Place<lx::TLxButton>(this, u"btnClose", Rect(292, 304, 80, 25));
        close->SetCaption(TranslatedOr(u"INF_BtnClose", u"Close"));
        close->SetModalResult(mrOk);
        close->SetDefault(true);
        close->SetCancel(true);
        lx::TranslateForm(this);
    }
};

class TfrmCustomDlg : public TShellDialog {
public:
    TfrmCustomDlg(const String& text, const String& caption)
        : TShellDialog(Application()->MainForm() ? static_cast<TComponent*>(Application()->MainForm()) : Application(),
                       u"frmCustomDlg")
    {
        SetBorderStyle(bsToolWindow);
        SetPosition(poScreenCenter);
        SetCaption(caption);
        SetClientWidth(344);
        SetClientHeight(120);
        PlaceLabel(this, u"lbInfo", Rect(16, 14, 312, 44), text);
        NoShow = Place<lx::TLxCheckBox>(this, u"chkNoShow", Rect(16, 86, 150, 17));
        NoShow->SetCaption(TranslatedOr(u"CustomDlg_NoShow", u"Do not ask again"));
        auto* ok = Place<lx::TLxButton>(this, u"btnOk", Rect(170, 82, 80, 25));
        ok->SetCaption(TranslatedOr(u"INF_BtnOk", u"OK"));
        ok->SetModalResult(mrOk);
        ok->SetDefault(true);
        auto* cancel = Place<lx::TLxButton>(this, u"BtnCancel", Rect(254, 82, 80, 25));
        cancel->SetCaption(TranslatedOr(u"INF_BtnCancel", u"Cancel"));
        cancel->SetModalResult(mrCancel);
        cancel->SetCancel(true);
        lx::TranslateForm(this);
    }
    // Public because ShowCustomDialog reads the tick after the modal loop has ended, while the
    // form still exists.
    lx::TLxCheckBox* NoShow = nullptr;
};

} // namespace

void RegisterMsgBoxFormResources()
{
    // The texts of a box are its caller's; the buttons are those of a question.
    lx::RegisterFormResource(u"TMsgBoxForm", [] {
        return lx::FormResourceOfNew<TMsgBoxForm>(nullptr, String(), String(), mkYesNoCancel, 0, 1,
                                                  std::vector<String>{}, String(), String());
    });
    lx::RegisterFormResource(u"TFrmErrorInfo", [] {
        return lx::FormResourceOfNew<TFrmErrorInfo>(nullptr, std::vector<String>{}, String());
    });
    lx::RegisterFormResource(u"TfrmCustomDlg", [] { return lx::FormResourceOfNew<TfrmCustomDlg>(String(), String()); });
}

// Returns true when the form ended with mrOk. Afterwards the main form is brought back to the
// front, unless there is none or the application is already terminating.
bool ShowErrorList(TCustomForm* owner, const std::vector<String>& entries, const String& captionKey)
{
    std::unique_ptr<TFrmErrorInfo> form(new TFrmErrorInfo(owner, entries, captionKey));
    form->AfterConstruction();
    const bool closed = form->ShowModal() == mrOk;
    if (Application()->MainForm() && !Application()->Terminated())
        SetForegroundWindow(Application()->MainForm()->Handle());
    return closed;
}

// dontAskAgain is written only when the user confirms. On any other result the function returns
// false and the caller's value stays as it was, even if the box was ticked.
bool ShowCustomDialog(const String& text, const String& caption, bool& dontAskAgain)
{
    std::unique_ptr<TfrmCustomDlg> form(new TfrmCustomDlg(text, caption));
    form->AfterConstruction();
    if (form->ShowModal() != mrOk) return false;
    dontAskAgain = form->NoShow->Checked();
    return true;
}

} // namespace shell
