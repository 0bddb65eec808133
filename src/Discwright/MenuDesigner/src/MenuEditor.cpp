/*
 * Turns a menu page of the model into items on a design page and carries the user's edits back.
 * ShowPage reads the page's layout, and BuildPage makes items from its frame groups, button groups
 * and free elements, sorts them by level, takes the lowest picture as background and hands the
 * rest to the page. The page owns the items; m_items, m_editablePictures and m_toolItem merely
 * point at them, so Forget or EmptyItems must clear those pointers before an item goes. Item and
 * page events come back through ItemChanged, and one timer delays the font bar and popup menu.
 */
#include "MenuDesigner/MenuEditor.h"

#include <algorithm>
#include <cmath>

#include "LxControls/LxLanguage.h"
#include "MenuModelCalls.h"
#include "Shell/CommonFun.h"
#include "base/Bstr.h"
#include "base/Format.h"
#include "base/Time.h"
#include "win32/WinUser.h"

namespace menudesign {

using vcl::TObject;

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

com::ComPtr<IMenuVisionElement> VisionOf(IUnknown* element)
{
    return QueryAs<IMenuVisionElement>(element, IID_IMenuVisionElement);
}

// A null element or a failed call gives 0.
int KindOf(IMenuVisionElement* element)
{
    INT kind = 0;
    return element && element->GetKind(&kind) >= 0 ? kind : 0;
}

// Unlike KindOf, this needs a non-null element. A failed call counts as not grouped.
bool Grouped(IMenuVisionElement* element)
{
    INT grouped = 0;
    return element->GetGrouped(&grouped) >= 0 && grouped != 0;
}

// A missing element or a failed call means no rotation.
double ElementAngleOf(IMenuVisionElement* element)
{
    DOUBLE angle = 0;
    return element && element->GetAngle(&angle) >= 0 ? angle : 0;
}

// The element's layout box written into a group's layout record.
void LayoutBox(IMenuVisionElement* element, int& left, int& top, int& width, int& height)
{
    // Position and size are read separately; if one fails, its fields in the record keep their
    // former values.
    INT x = 0, y = 0, w = 0, h = 0;
    if (element->GetLayoutPos(&x, &y) >= 0) {
        left = x;
        top = y;
    }
    if (element->GetLayoutSize(&w, &h) >= 0) {
        width = w;
        height = h;
    }
}

// The first title and chapter of a page (-1 each when unknown).
void FirstOfPage(IMenuPage* page, int& title, int& chapter)
{
    INT first = -1, last = -1, c0 = -1, c1 = -1;
    // A failed call may have written some outputs, so both results are set back to -1.
    if (!page || page->GetPageRange(&first, &last, &c0, &c1) < 0) first = c0 = -1;
    title = first;
    chapter = c0;
}

// Watches the design page: the host panel may free it before the editor goes.
class TPageWatch : public vcl::TComponent {
public:
    // The slot is a reference to the editor's own page pointer, which lets the watch clear it in
    // place. The watch must therefore not outlive the editor.
    TPageWatch(vcl::TComponent* page, TDVDMenuPageEx2*& slot) : TComponent(nullptr), m_slot(slot)
    {
        page->FreeNotification(this);
    }

protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Notifications can concern other components as well, so the pointer is cleared just for
        // the page it holds.
        if (operation == vcl::opRemove && component == m_slot) m_slot = nullptr;
    }

private:
    TDVDMenuPageEx2*& m_slot;
};

} // namespace

// The timer starts disabled; ShowFontBar sets its interval and starts it. Clock can be replaced,
// which lets the delay after a build be driven by another time source.
TMenuEditor::TMenuEditor(vcl::TComponent* owner, vcl::TWinControl* hostPanel, IMenuMgr* model)
    : Clock([] { return GetTickCount(); }), m_model(model)
{
    CreatePage(owner, hostPanel);
    m_toolTimer = std::make_unique<vcl::TTimer>(nullptr);
    m_toolTimer->SetEnabled(false);
    m_toolTimer->SetInterval(500);
    m_toolTimer->SetOnTimer([this](TObject*) { ToolTimerTick(); });
}

// The order matters. The timer goes first so no tick reaches a half-destroyed editor, and the item
// lists are emptied before the page that owns the items is deleted.
TMenuEditor::~TMenuEditor()
{
    m_toolTimer.reset();
    m_clipboard.clear();
    m_currentPage.Reset();
    m_items.clear();
    m_editablePictures.clear();
    if (m_page) {
        // The page's handlers capture this editor, so they are detached before deletion can set
        // them off.
        m_page->OnFocusItem = nullptr;
        m_page->OnItemSelect = nullptr;
        m_page->OnMouseDown = nullptr;
        m_page->OnChange = nullptr;
        m_page->Editor = nullptr;
        delete m_page;
    }
    // The watch is released after the page: deleting the page notifies it, and it sets m_page to
    // null.
    m_pageWatch.reset();
    m_audio.clear();
    m_chapterData.clear();
    m_model.Reset();
}

void TMenuEditor::CreatePage(vcl::TComponent* owner, vcl::TWinControl* hostPanel)
{
    m_page = new TDVDMenuPageEx2(owner);
    // m_page is passed twice: by value as the component to watch, and by reference as the pointer
    // to clear when that component is freed.
    m_pageWatch = std::make_unique<TPageWatch>(m_page, m_page);
    m_page->SetBounds(0, 0, 0, 0);
    if (hostPanel) {
        m_page->SetParent(hostPanel);
        // This size is provisional; TakeBackground replaces it with the size of the page's
        // background picture.
        m_page->SetPageSize(static_cast<float>(hostPanel->ClientWidth()),
                            static_cast<float>(hostPanel->ClientHeight()));
    }
    m_page->SetAlign(vcl::alClient);
    m_page->SetOption(doAllowOverlap, true);
    m_page->SetOption(doFitPage, true);
    m_page->SetOption(doCentrePage, true);
    m_page->SetOption(doDesignMode, true);
    m_page->SetOption(doMultiSelect, false);
    m_page->SetTabStop(true);
    m_page->SetPlaceholderText(lx::Translate(u"MenuEdit_EnterTextHere"));
    m_page->SetPlaceholderAlpha(100);
    m_page->Editor = this;
    m_page->OnFocusItem = [this](TDiagramItem* item) {
        if (OnSelect) OnSelect(item);
    };
    m_page->OnItemSelect = [this](TObject*, TDiagramItem* item) { ShowFontBar(m_page, item); };
    m_page->OnMouseDown = [this](TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { PageMouseDown(m_page); };
    // A change of the page itself has no item, so listeners of OnChange receive a null item for
    // it.
    m_page->OnChange = [this](TObject*, TMenuChangeKind kind) { ItemChanged(nullptr, kind); };
    m_page->OnCloseHelpers = [this](TObject*) { HideFloatingTools(); };
}

DWORD TMenuEditor::Now() const
{
    // An empty Clock falls back to the system tick count.
    return Clock ? Clock() : GetTickCount();
}

// ---------------------------------------------------------------- pages

bool TMenuEditor::ShowPage(int sourceCount, int kind, IMenuPage* page, int frameIndex)
{
    if (!page || !m_page) return false;
    // These fields are set before building because the build reads them: m_pageKind decides
    // whether chapter data is loaded, and m_focusFrameIndex names the frame group that gets the
    // focus.
    m_sourceCount = sourceCount;
    m_pageKind = kind;
    m_focusFrameIndex = frameIndex;
    m_currentPage = com::ComPtr<IMenuPage>(page);
    com::ComPtr<IMenuLayout> layout;
    // On failure the new page stays the current one, though its items were not built and the audio
    // records still belong to the page before.
    if (page->GetLayout(layout.Out()) < 0 || !BuildPage(layout.Get())) return false;
    BuildAudio();
    // Posted rather than called, so it is handled after this call has returned to the message
    // loop. The cast to TObject comes before the conversion to an integer, because a base pointer
    // may differ in address from the derived one.
    if (kind == MENU_PAGE_MAIN && m_page->HandleAllocated())
        PostMessageW(m_page->Handle(), CM_MENUITEM_FOCUS, reinterpret_cast<WPARAM>(static_cast<TObject*>(m_page)), 0);
    return true;
}

// Leaves the editor without a current page and shows the empty-page picture. The item and audio
// records go even when the design page no longer exists.
void TMenuEditor::ClearPage()
{
    m_currentPage.Reset();
    EmptyItems();
    m_audio.clear();
    if (!m_page) return;
    m_page->SetBackgroundElement(nullptr);
    m_page->SetBackgroundFile(m_emptyPageFile);
    m_page->Invalidate();
    m_page->Update();
}

void TMenuEditor::EmptyItems()
{
    // The plain pointers are dropped before the page clears the items they point at.
    m_items.clear();
    m_editablePictures.clear();
    m_chapterData.clear();
    m_toolItem = nullptr;
    if (m_page) m_page->Items()->Clear();
}

// Removes the traces of one item from the editor's lists, from pictures linked to it and from the
// pending tool. It does not delete the item; that is left to the page.
void TMenuEditor::Forget(TDiagramItem* item)
{
    std::erase(m_items, item);
    std::erase(m_editablePictures, item);
    for (TDiagramItem* other : m_items)
        if (auto* picture = dynamic_cast<TDVDMenuImageEx2*>(other); picture && picture->EditablePicture == item)
            picture->EditablePicture = nullptr;
    // A waiting timer would otherwise open the font bar or menu for an item that is gone.
    if (m_toolItem == item) {
        m_toolItem = nullptr;
        m_toolTimer->SetEnabled(false);
    }
}

void TMenuEditor::SetEmptyPageFile(const std::u16string& path)
{
    m_emptyPageFile = path;
}

void TMenuEditor::SetSafeRegion(bool on)
{
    if (m_page) m_page->SetShowSafeRegion(on);
}

// Empty when no page is shown or the page gives no layout; callers test it before use.
com::ComPtr<IMenuLayout> TMenuEditor::CurrentLayout() const
{
    com::ComPtr<IMenuLayout> layout;
    if (!m_currentPage || m_currentPage->GetLayout(layout.Out()) < 0) layout.Reset();
    return layout;
}

std::pair<int, int> TMenuEditor::GetPageRange() const
{
    INT first = -1, last = -1, c0 = -1, c1 = -1;
    // A failed call gives -1 for both ends, even if it had filled in one of them.
    if (!m_currentPage || m_currentPage->GetPageRange(&first, &last, &c0, &c1) < 0) return {-1, -1};
    return {first, last};
}

// ---------------------------------------------------------------- building

bool TMenuEditor::BuildPage(IMenuLayout* layout)
{
    // Tools and an open text edit refer to the items about to be removed, so they are closed
    // first, even when there turns out to be no layout.
    HideFloatingTools();
    m_page->FinishLabelEdit();
    if (!layout) return false;
    // Listeners hear about a build twice: with null before the old items go, and with the editor
    // once the new ones are in place.
    if (OnPageBuild && !PageBuildEventsOff) OnPageBuild(nullptr);
    // While m_building is set, and for two seconds after this tick, ShowFontBar ignores
    // selections, so the selection made below does not open a tool.
    m_building = true;
    m_lastBuildTick = Now();
    EmptyItems();
    // New items collect in m_pending, which owns them until they are handed to the page.
    m_pending.clear();
    m_focusPending = nullptr;

    BuildFrameGroups(layout);
    BuildButtonGroups(layout);
    BuildFreeElements(layout);
    // Sorting comes before TakeBackground, which takes the first picture in the list and so
    // depends on the lowest level being in front.
    SortItems();
    TakeBackground();
    for (auto& item : m_pending) {
        // Ownership passes from the unique_ptr to the page here; m_items keeps a plain pointer.
        // The angle is set once the item is on the page.
        TDiagramItem* raw = item.release();
        m_page->Items()->Add(raw);
        raw->SetAngle(ElementAngleOfItem(raw));
        m_items.push_back(raw);
    }
    m_pending.clear();
    // The drawing order follows the levels.
    for (TDiagramItem* item : m_items) item->BringToFront();
    // Set by BuildFrameGroup when the group index equals the one given to ShowPage.
    if (m_focusPending) {
        m_page->DeselectAll();
        m_page->SelectItem(m_focusPending);
        m_page->SetFocusedItem(m_focusPending);
        if (m_page->HandleAllocated())
            PostMessageW(m_page->Handle(), CM_MENUITEM_FOCUS,
                         reinterpret_cast<WPARAM>(static_cast<TObject*>(m_focusPending)), 0);
    }
    m_page->Invalidate();
    CloseFontBar();
    // Needs m_items filled and the background already taken out, since the background could
    // otherwise be matched as a surrounding picture.
    LinkEditablePictures();
    m_building = false;
    HideFloatingTools();
    if (OnPageBuild && !PageBuildEventsOff) OnPageBuild(this);
    return true;
}

// The three item classes each have their own ElementAngle, so the type is tried in turn; another
// item gets 0.
double TMenuEditor::ElementAngleOfItem(TDiagramItem* item)
{
    if (auto* p = dynamic_cast<TDVDMenuImageEx2*>(item)) return p->ElementAngle;
    if (auto* f = dynamic_cast<TDVDMenuFrameEx2*>(item)) return f->ElementAngle;
    if (auto* l = dynamic_cast<TDVDMenuLabelEx2*>(item)) return l->ElementAngle;
    return 0;
}

// Moves the item into m_pending and returns a plain pointer, which stays usable because the list
// owns the object, not a copy of it.
template <class T>
T* TMenuEditor::Keep(std::unique_ptr<T> item)
{
    T* raw = item.get();
    m_pending.push_back(std::move(item));
    return raw;
}

// Returns null for an element that is not an ILayerloomItem; callers must test for it. A returned
// item is already owned by m_pending.
TDVDMenuImageEx2* TMenuEditor::CreatePictureItem(IMenuVisionElement* element)
{
    if (!QueryAs<ILayerloomItem>(element, IID_ILayerloomItem)) return nullptr;
    auto item = std::make_unique<TDVDMenuImageEx2>();
    item->SetOption(ioKeepAspect, true);
    item->SetOption(ioMayOverlap, true);
    item->SetOption(ioRotatable, true);
    item->SetOption(ioResizable, true);
    item->SetEditor(this);
    // Tag holds the output level, which SortItems uses for the drawing order.
    item->Tag = OutputLevel(element);
    int x = 0, y = 0, w = 0, h = 0;
    // Half a box is of no use: if either call fails, the item gets an empty box at 0,0.
    if (!ComposerPos(element, x, y) || !ComposerSize(element, w, h)) x = y = w = h = 0;
    item->SetBounds(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
    item->Bind(element);
    item->RefreshFromElement();
    item->ElementAngle = ElementAngleOf(element);
    return Keep(std::move(item));
}

TDVDMenuLabelEx2* TMenuEditor::CreateTextItem(IMenuVisionElement* element)
{
    auto text = QueryAs<IMenuTextElement>(element, IID_IMenuTextElement);
    if (!QueryAs<ILayerloomItem>(element, IID_ILayerloomItem) || !text) return nullptr;
    auto label = std::make_unique<TDVDMenuLabelEx2>();
    // Stays false until the label is filled and bound, so that loading the model's values is not
    // taken for an edit.
    label->ModelWritesOn = false;
    label->SetOption(ioResizable, false);
    label->SetOption(ioRotatable, true);
    label->SetEditor(this);
    label->Tag = OutputLevel(element);
    LOGFONTW lf;
    if (text->GetFont(&lf) >= 0) {
        vcl::TFont font;
        LogFontToFont(lf, &font);
        // The label works with a positive size and remembers the sign for writing back: -24
        // becomes 24 with NegativeFontSize set, which BindNewLabel passes to FontToLogFont.
        label->NegativeFontSize = font.Size() < 0;
        if (font.Size() < 0) font.SetSize(-font.Size());
        label->SetFont(&font);
    }
    // The model's own size: a snapped one would show the text at another size than the disc.
    label->SetFontSizeEx(static_cast<float>(label->Font()->Size()));
    int x = 0, y = 0, w = 0, h = 0;
    // Unlike a picture, a label still uses its position when its size cannot be read, because its
    // own text gives it a size.
    if (!ComposerPos(element, x, y)) x = y = 0;
    if (!ComposerSize(element, w, h)) w = h = 0;
    label->SetBounds(static_cast<float>(x), static_cast<float>(y), label->Width(), label->Height());
    // The text lies in the box the template gave it and grows out of it only when it needs more room.
    label->SetMinimumBox(static_cast<float>(w), static_cast<float>(h));
    base::Bstr caption;
    // Text of just spaces, tabs or line ends counts as empty and shows the placeholder instead.
    const bool hasText = text->GetText(caption.Out()) >= 0 &&
                         caption.Str().find_first_not_of(u" \t\r\n") != std::u16string::npos;
    if (hasText) {
        label->SetText(caption.Str());
    } else {
        label->SetText(m_page->PlaceholderText());
        label->SetShowsPlaceholder(true);
    }
    DWORD rgb = 0;
    // The mask drops the top byte, so 0xFF102030 becomes 0x102030. An unreadable colour becomes 0,
    // black.
    const vcl::TColor colour = text->GetColor(&rgb) >= 0 ? static_cast<vcl::TColor>(rgb & 0xFFFFFF) : 0;
    label->Font()->SetColor(colour);
    // The colour of the text read last is the starting colour for AddLabel.
    LastTextColor = colour;
    label->SetAlignment(0);
    label->ElementAngle = ElementAngleOf(element);
    label->Bind(element);
    // A text longer than its template's box (a long title name) widened the label.
    label->WriteTextBox();
    label->ModelWritesOn = true;
    return Keep(std::move(label));
}

// Connects an item's events to the editor. Items of frame and button groups are hooked with
// activation; free elements and new labels are hooked without it.
void TMenuEditor::HookItem(TDiagramItem* item, bool activation)
{
    auto change = [this](TObject* sender, TMenuChangeKind kind) { ItemChanged(sender, kind); };
    auto press = [this](TObject*) {
        if (OnPageMouseDown) OnPageMouseDown(m_page);
    };
    // The item is captured directly, as the handler does not use its sender argument.
    auto activate = [this, item](TObject*) { ItemActivate(item, 0); };
    if (auto* p = dynamic_cast<TDVDMenuImageEx2*>(item)) {
        p->OnChange = change;
        p->OnPress = press;
        if (activation) p->OnActivate = activate;
    } else if (auto* f = dynamic_cast<TDVDMenuFrameEx2*>(item)) {
        f->OnChange = change;
        f->OnPress = press;
        if (activation) f->OnActivate = activate;
    } else if (auto* l = dynamic_cast<TDVDMenuLabelEx2*>(item)) {
        l->OnChange = change;
        l->OnPress = press;
        if (activation) l->OnActivate = activate;
    }
}

// What one frame or button group collects while its elements are read.
struct TMenuEditor::TGroupBuild {
    TResLayout layout;
    TDVDMenuFrameEx2* frame = nullptr;
    // Tells the border step that the frame's bounds are still the thumbnail's and must be kept as
    // its content box.
    bool frameFromThumb = false;
    bool grouped = false;
    TDVDMenuImageEx2* decoration = nullptr;
    TDVDMenuImageEx2* main = nullptr;
    TDVDMenuLabelEx2* label = nullptr;
    bool labelGrouped = false;

    // The decoration goes with the grouped main item, else with a grouped label.
    void GiveDecoration(TDiagramItem* mainItem)
    {
        // The main item goes first: with both it and the label grouped, the decoration moves with
        // the main item. With neither grouped it stays independent.
        if (!decoration) return;
        if (grouped && mainItem) {
            if (auto* f = dynamic_cast<TDVDMenuFrameEx2*>(mainItem))
                f->SetGroupPicture(decoration);
            else if (auto* p = dynamic_cast<TDVDMenuImageEx2*>(mainItem))
                p->SetGroupPicture(decoration);
        } else if (label && labelGrouped) {
            label->SetGroupPicture(decoration);
        }
    }
    // Border and decoration positions relative to the main item's.
    TResLayout Relative() const
    {
        // Works on a copy, so the absolute values stay in layout. A border at 90 around a
        // thumbnail at 100 gives ImgLeft -10.
        TResLayout r = layout;
        r.ImgLeft -= r.MskLeft;
        r.ImgTop -= r.MskTop;
        r.HLLeft -= r.MskLeft;
        r.HLTop -= r.MskTop;
        return r;
    }
};

void TMenuEditor::BuildFrameGroups(IMenuLayout* layout)
{
    INT count = 0;
    if (layout->GetFrameGroupCount(&count) < 0) return;
    for (int g = 0; g < count; ++g) {
        // The exception is caught per group, so one bad group costs its own items and not the rest
        // of the page.
        try {
            BuildFrameGroup(layout, g);
        } catch (const std::exception& e) {
            shell::LogText(base::WFormat(u"Menu editor: frame group %d skipped: %S", g, e.what()));
        }
    }
}

// The thumbnail and the border of one group share a single frame item. Whichever comes first
// creates it, and each call overwrites the level, so the later element decides Tag.
TDVDMenuFrameEx2* TMenuEditor::NewFrame(TGroupBuild& b, int level)
{
    if (!b.frame) {
        auto frame = std::make_unique<TDVDMenuFrameEx2>();
        frame->SetOption(ioKeepAspect, true);
        frame->SetOption(ioMayOverlap, true);
        frame->SetOption(ioRotatable, true);
        frame->SetOption(ioResizable, true);
        frame->SetEditor(this);
        b.frame = Keep(std::move(frame));
    }
    b.frame->Tag = level;
    return b.frame;
}

void TMenuEditor::BuildFrameGroup(IMenuLayout* layout, int g)
{
    INT size = 0;
    if (layout->GetFrameGroupSize(g, &size) < 0 || size <= 0) return;
    TGroupBuild b;
    for (int i = 0; i < size; ++i) {
        com::ComPtr<IUnknown> unknown;
        if (layout->GetFrameGroupElement(g, i, unknown.Out()) < 0) continue;
        auto element = VisionOf(unknown.Get());
        INT visible = 0;
        // Within a group an element must report itself visible; a failed call skips it, unlike in
        // BuildFreeElements.
        if (!element || element->GetVisible(&visible) < 0 || visible != 1) continue;
        // An element without ILayerloomItem still supplies its layout box to the record, but gives
        // the frame no picture or bounds.
        const bool composed = static_cast<bool>(QueryAs<ILayerloomItem>(element.Get(), IID_ILayerloomItem));
        int x = 0, y = 0, w = 0, h = 0;
        switch (KindOf(element.Get())) {
        case MENU_ELEMENT_FRAME: {
            LayoutBox(element.Get(), b.layout.MskLeft, b.layout.MskTop, b.layout.MskWidth, b.layout.MskHeight);
            if (!composed) break;
            b.grouped = b.grouped || Grouped(element.Get());
            // Taken before NewFrame, which fills b.frame. If the border came first, the frame
            // keeps the border's bounds and the thumbnail sets just the content box.
            const bool created = !b.frame;
            TDVDMenuFrameEx2* frame = NewFrame(b, OutputLevel(element.Get()));
            if (created) {
                b.frameFromThumb = true;
                if (g == m_focusFrameIndex) m_focusPending = frame;
            }
            if (!ComposerPos(element.Get(), x, y) || !ComposerSize(element.Get(), w, h)) x = y = w = h = 0;
            if (created)
                frame->SetBounds(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                 static_cast<float>(h));
            // The content box is a RECT with right and bottom edges: x 40, y 30, w 160, h 120
            // gives {40, 30, 200, 150}.
            frame->SetContentRect({x, y, x + w, y + h});
            // The element is attached to the frame only if its picture could be drawn and taken
            // over.
            if (RenderElement(element.Get(), [frame](const BITMAPINFOHEADER* header, const BYTE* bits) {
                    return frame->SetContentImage(header, bits);
                })) {
                frame->SetFrameElement(element.Get());
                frame->ElementAngle = ElementAngleOf(element.Get());
            }
            com::ComPtr<IMediaSrc> source;
            if (auto link = QueryAs<IMenuLinkElement>(element.Get(), IID_IMenuLinkElement);
                link && link->GetSource(source.Out()) >= 0 && source) {
                // Chapter data is loaded for title pages, the one page kind on which
                // GetFocusedTitleSource looks it up.
                if (m_pageKind == MENU_PAGE_TITLE) AddChapterData(source.Get());
                // The element keeps the thumbnail it drew: the decoders the source
                // opened for it, with their threads, go until something plays it.
                source->ReleaseVADecoder();
            }
            break;
        }
        case MENU_ELEMENT_PICTURE:
            LayoutBox(element.Get(), b.layout.HLLeft, b.layout.HLTop, b.layout.HLWidth, b.layout.HLHeight);
            if ((b.decoration = CreatePictureItem(element.Get()))) b.decoration->Role = TDVDMenuImageEx2::roDecoration;
            break;
        case MENU_ELEMENT_BORDER: {
            LayoutBox(element.Get(), b.layout.ImgLeft, b.layout.ImgTop, b.layout.ImgWidth, b.layout.ImgHeight);
            if (!composed) break;
            b.grouped = b.grouped || Grouped(element.Get());
            TDVDMenuFrameEx2* frame = NewFrame(b, OutputLevel(element.Get()));
            if (!ComposerPos(element.Get(), x, y) || !ComposerSize(element.Get(), w, h)) x = y = w = h = 0;
            // Must be read before SetBounds below, while the frame still has the thumbnail's
            // bounds.
            const RECT thumb = frame->GetBoundsRectI();
            frame->SetBounds(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(h));
            // The thumbnail keeps its place inside the border.
            if (b.frameFromThumb) frame->SetContentRect(thumb);
            if (RenderElement(element.Get(), [frame](const BITMAPINFOHEADER* header, const BYTE* bits) {
                    return frame->SetOutputImage(header, bits);
                }))
                frame->SetBorderElement(element.Get());
            break;
        }
        case MENU_ELEMENT_TEXT:
            if ((b.label = CreateTextItem(element.Get()))) {
                b.label->ReadOnlyText = true;
                b.label->SetKeepsBoxWidth(true);
                // CreateTextItem already wrote the box once; it is written again because keeping
                // the box width can change it.
                b.label->WriteTextBox();
                b.labelGrouped = Grouped(element.Get());
                HookItem(b.label, true);
            }
            break;
        default: break;
        }
    }
    // Done after the loop, since the decoration may be listed before the frame or label it belongs
    // to.
    b.GiveDecoration(b.frame);
    int title = -1, chapter = -1;
    LinkOfGroup(m_currentPage.Get(), g, title, chapter);
    com::ComPtr<IMenuPage> target;
    com::ComPtr<IMediaSrc> targetSource;
    INT targetChapter = -1;
    int firstTitle = -1, firstChapter = -1;
    // A target needs a model, a successful call and a page; without one of them HasTarget stays as
    // it was.
    const bool hasTarget = m_model &&
                           m_model->GetFrameTarget(m_currentPage.Get(), g, target.Out(), targetSource.Out(),
                                                   &targetChapter) >= 0 &&
                           target;
    if (hasTarget) FirstOfPage(target.Get(), firstTitle, firstChapter);
    // Generic because frames and labels each have their own link and target fields. It accepts
    // null, as a group may have no label.
    auto mark = [&](auto* item) {
        if (!item) return;
        item->LinkTitle = title;
        item->LinkChapter = chapter;
        if (hasTarget) {
            item->TargetTitle = firstTitle;
            item->TargetChapter = firstChapter;
            item->HasTarget = true;
        }
    };
    mark(b.label);
    // A group without a frame ends here, after its label has received the links.
    if (!b.frame) return;
    // The limits come from the frame's bounds, which are final once both the thumbnail and the
    // border were read.
    b.frame->SetConstraints(ProportionalLimits(b.frame, 100, 500));
    b.frame->Layout = b.Relative();
    mark(b.frame);
    HookItem(b.frame, true);
}

void TMenuEditor::BuildButtonGroups(IMenuLayout* layout)
{
    INT count = 0;
    if (layout->GetButtonGroupCount(&count) < 0) return;
    for (int g = 0; g < count; ++g) {
        INT action = 0, size = 0;
        // An unreadable or empty button group is passed over, and the groups after it keep their
        // own index g, which is also used to ask for the target.
        if (layout->GetButtonGroup(g, &action, &size) < 0 || size <= 0) continue;
        try {
            BuildButtonGroup(layout, g, action, size);
        } catch (const std::exception& e) {
            shell::LogText(base::WFormat(u"Menu editor: button group %d skipped: %S", g, e.what()));
        }
    }
}

void TMenuEditor::BuildButtonGroup(IMenuLayout* layout, int g, int action, int size)
{
    // Two passes are needed: whether a picture is the button or its decoration depends on a border
    // that may come later in the group.
    std::vector<com::ComPtr<IMenuVisionElement>> elements;
    bool bordered = false;
    for (int i = 0; i < size; ++i) {
        com::ComPtr<IUnknown> unknown;
        if (layout->GetButtonGroupElement(g, i, unknown.Out()) < 0) continue;
        auto element = VisionOf(unknown.Get());
        INT visible = 0;
        if (!element || element->GetVisible(&visible) < 0 || visible != 1) continue;
        bordered = bordered || KindOf(element.Get()) == MENU_ELEMENT_BORDER;
        elements.push_back(element);
    }
    TGroupBuild b;
    for (const auto& element : elements) {
        int kind = KindOf(element.Get());
        // A button of a single picture: that picture is the button itself.
        if (kind == MENU_ELEMENT_PICTURE && !bordered) kind = MENU_ELEMENT_BORDER;
        switch (kind) {
        case MENU_ELEMENT_PICTURE:
            LayoutBox(element.Get(), b.layout.HLLeft, b.layout.HLTop, b.layout.HLWidth, b.layout.HLHeight);
            // Parts of a button are not rotatable, so the option that CreatePictureItem and
            // CreateTextItem switch on is taken back here.
            if ((b.decoration = CreatePictureItem(element.Get()))) {
                b.decoration->SetOption(ioRotatable, false);
                b.decoration->Role = TDVDMenuImageEx2::roDecoration;
            }
            break;
        case MENU_ELEMENT_BORDER:
            LayoutBox(element.Get(), b.layout.ImgLeft, b.layout.ImgTop, b.layout.ImgWidth, b.layout.ImgHeight);
            if ((b.main = CreatePictureItem(element.Get()))) {
                b.main->SetOption(ioRotatable, false);
                b.main->Role = TDVDMenuImageEx2::roButton;
                b.grouped = Grouped(element.Get());
                HookItem(b.main, true);
            }
            break;
        case MENU_ELEMENT_TEXT:
            if ((b.label = CreateTextItem(element.Get()))) {
                b.label->SetOption(ioRotatable, false);
                b.label->InButtonGroup = true;
                b.labelGrouped = Grouped(element.Get());
                HookItem(b.label, true);
            }
            break;
        default: break;
        }
    }
    if (b.main) {
        // Actions 3 to 7 become resource kinds 1 to 5, so 3 gives 1 and 7 gives 5; an action of 2
        // or 8 gives kNoResourceKind.
        b.main->ResourceKind = action >= 3 && action <= 7 ? action - 2 : kNoResourceKind;
        b.main->SetConstraints(ProportionalLimits(b.main, 30, 150));
        // The button's own box takes the mask place, so the record reads like a frame's.
        TResLayout relative = b.layout;
        // Positions become relative to the button: a decoration at 215 on a button at 200 gives
        // HLLeft 15.
        relative.HLLeft -= relative.ImgLeft;
        relative.HLTop -= relative.ImgTop;
        b.main->Layout = relative;
    }
    b.GiveDecoration(b.main);
    com::ComPtr<IMenuPage> target;
    com::ComPtr<IMediaSrc> targetSource;
    INT targetChapter = -1;
    // Without a target page the items are complete already and just keep no target.
    if (!m_model ||
        m_model->GetButtonTarget(m_currentPage.Get(), g, target.Out(), targetSource.Out(), &targetChapter) < 0 ||
        !target)
        return;
    int firstTitle = -1, firstChapter = -1;
    FirstOfPage(target.Get(), firstTitle, firstChapter);
    // Either pointer may be null; dynamic_cast then gives null and the entry is passed over.
    for (auto* item : {static_cast<TDiagramItem*>(b.main), static_cast<TDiagramItem*>(b.label)}) {
        if (auto* p = dynamic_cast<TDVDMenuImageEx2*>(item)) {
            p->TargetTitle = firstTitle;
            p->TargetChapter = firstChapter;
            p->HasTarget = true;
        } else if (auto* l = dynamic_cast<TDVDMenuLabelEx2*>(item)) {
            l->TargetTitle = firstTitle;
            l->TargetChapter = firstChapter;
            l->HasTarget = true;
        }
    }
}

void TMenuEditor::BuildFreeElements(IMenuLayout* layout)
{
    INT count = 0;
    if (layout->GetFreeElementCount(&count) < 0) return;
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IUnknown> unknown;
        if (layout->GetFreeElement(i, unknown.Out()) < 0) continue;
        auto element = VisionOf(unknown.Get());
        // Starts at 1 and a failed call is accepted, so a free element is shown unless it says it
        // is hidden.
        INT visible = 1;
        if (!element || (element->GetVisible(&visible) >= 0 && visible != 1)) continue;
        const int kind = KindOf(element.Get());
        // Free pictures (the page background among them) are of the picture
        // kind in our model; a free frame is a picture the user may replace.
        if (kind == MENU_ELEMENT_FRAME || kind == MENU_ELEMENT_PICTURE || kind == MENU_ELEMENT_BORDER) {
            TDVDMenuImageEx2* picture = CreatePictureItem(element.Get());
            if (!picture) continue;
            // Free frames are the pictures that GetFocusedPicture can fall back on and
            // LinkEditablePictures matches.
            if (kind == MENU_ELEMENT_FRAME) {
                picture->IsEditablePicture = true;
                m_editablePictures.push_back(picture);
            }
            HookItem(picture, false);
        } else if (kind == MENU_ELEMENT_TEXT) {
            if (TDVDMenuLabelEx2* label = CreateTextItem(element.Get())) {
                // Free labels are hooked without activation, as they belong to no frame or button.
                label->InButtonGroup = false;
                HookItem(label, false);
            }
        }
    }
}

void TMenuEditor::SortItems()
{
    // Stable: items of one level keep the order they were read in, so the
    // same page always gets the same background and drawing order.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) { return a->Tag < b->Tag; });
}

// Expects m_pending sorted by level. The first picture gives the page its size and background and
// then stops being an item; a page without pictures keeps its former size.
void TMenuEditor::TakeBackground()
{
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [](const auto& item) { return dynamic_cast<TDVDMenuImageEx2*>(item.get()) != nullptr; });
    if (it == m_pending.end()) return;
    auto* picture = static_cast<TDVDMenuImageEx2*>(it->get());
    IMenuVisionElement* element = picture->GetElement();
    int w = 0, h = 0;
    if (!ComposerSize(element, w, h)) w = h = 0;
    m_page->SetPageSize(static_cast<float>(w), static_cast<float>(h));
    // The page refers to the element only when its picture was drawn.
    if (RenderElement(element, [this](const BITMAPINFOHEADER* header, const BYTE* bits) {
            return m_page->SetBackgroundImage(header, bits);
        }))
        m_page->SetBackgroundElement(element);
    // The pointer must leave m_editablePictures before erase destroys the picture.
    std::erase(m_editablePictures, picture);
    m_pending.erase(it);
}

// Pairs each replaceable picture with a picture lying around it, so that selecting the surrounding
// one can open the menu for the replaceable one.
void TMenuEditor::LinkEditablePictures()
{
    for (TDVDMenuImageEx2* editable : m_editablePictures) {
        RectF inner = editable->GetBoundsRect();
        // The box is reduced by 10 on each side to allow for overlap: 100,100 with 400 x 300
        // becomes 110,110 with 380 x 280.
        inner = {inner.left + 10, inner.top + 10, inner.width - 20, inner.height - 20};
        for (TDiagramItem* item : m_items) {
            auto* picture = dynamic_cast<TDVDMenuImageEx2*>(item);
            if (!picture || picture == editable) continue;
            const RectF r = picture->GetBoundsRect();
            // The candidate must cover the reduced box and be less than 300 wider. With a 380 wide
            // box, a picture of 390 at the right place fits, while one of 720 fails the 680 limit.
            // The first match in m_items wins.
            if (r.left <= inner.left && r.top <= inner.top && r.left + r.width >= inner.left + inner.width &&
                r.top + r.height >= inner.top + inner.height && r.width < inner.width + 300) {
                picture->EditablePicture = editable;
                // Asks for the surrounding picture to be told when the replaceable one is freed,
                // as it now holds a pointer to it.
                editable->FreeNotification(picture);
                break;
            }
        }
    }
}

void TMenuEditor::BuildAudio()
{
    // Records of the former page are dropped even if the new page has no attach list.
    m_audio.clear();
    com::ComPtr<IMenuAttachList> list;
    INT count = 0;
    if (!m_currentPage || m_currentPage->GetAttachList(list.Out()) < 0 || !list || list->GetCount(&count) < 0) return;
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IUnknown> element;
        if (list->GetItem(i, element.Out()) < 0) continue;
        auto attach = QueryAs<IMenuAttachElement>(element.Get(), IID_IMenuAttachElement);
        auto audio = QueryAs<IMenuAudio>(element.Get(), IID_IMenuAudio);
        INT type = 0;
        // An attach element must offer both interfaces and report the audio type; others are left
        // out of m_audio.
        if (!attach || !audio || attach->GetAttachType(&type) < 0 || type != MENU_ATTACH_AUDIO) continue;
        auto entry = std::make_unique<TMenuAudio>();
        entry->SetEditor(this);
        entry->Bind(audio.Get());
        INT enabled = 0;
        // Bind reads the file, range, fades and volume but not Enabled, which is why it is filled
        // in here.
        if (attach->GetEnabled(&enabled) >= 0) entry->Data().Enabled = enabled;
        entry->OnChange = [this](void*, int kind) { ItemChanged(nullptr, static_cast<TMenuChangeKind>(kind)); };
        m_audio.push_back(std::move(entry));
    }
}

// The record's changes are passed on without an item, since a chapter list belongs to a source and
// not to something on the page.
void TMenuEditor::AddChapterData(IMediaSrc* source)
{
    if (!source) return;
    auto data = std::make_unique<TMediaSrcX>();
    data->Load(source);
    data->OnChange = [this](void*, int kind) { ItemChanged(nullptr, static_cast<TMenuChangeKind>(kind)); };
    m_chapterData.push_back(std::move(data));
}

// ---------------------------------------------------------------- finding items

template <class T>
T* TMenuEditor::FirstOf(const std::function<bool(T*)>& match) const
{
    // Searches in level order, lowest first. An empty match function accepts the first item of the
    // type.
    for (TDiagramItem* item : m_items)
        if (auto* typed = dynamic_cast<T*>(item); typed && (!match || match(typed))) return typed;
    return nullptr;
}

void TMenuEditor::MakeFocused(TDiagramItem* item)
{
    // Leaves an item that already has the focus alone, so its selection is not cleared and made
    // again. Null is accepted, which lets callers pass a failed search.
    if (!item || m_page->GetFocusedItem() == item) return;
    m_page->DeselectAll();
    m_page->SelectItem(item);
    m_page->SetFocusedItem(item);
}

// More than a getter: when no frame has the focus, the first frame on the page is selected and
// focused. Pages other than title pages give null.
TDVDMenuFrameEx2* TMenuEditor::GetFocusedFrame()
{
    if (m_pageKind != MENU_PAGE_TITLE) return nullptr;
    auto* frame = dynamic_cast<TDVDMenuFrameEx2*>(m_page->GetFocusedItem());
    if (!frame) frame = FirstOf<TDVDMenuFrameEx2>({});
    MakeFocused(frame);
    return frame;
}

TDVDMenuImageEx2* TMenuEditor::GetFocusedPicture()
{
    if (m_pageKind != MENU_PAGE_MAIN) return nullptr;
    auto* picture = dynamic_cast<TDVDMenuImageEx2*>(m_page->GetFocusedItem());
    // A focused picture of whatever role is returned as it is; the first replaceable picture is
    // used just when no picture has the focus, and then takes it.
    if (!picture && !m_editablePictures.empty()) picture = m_editablePictures.front();
    MakeFocused(picture);
    return picture;
}

TDVDMenuLabelEx2* TMenuEditor::GetFocusedLabel() const
{
    return m_page ? dynamic_cast<TDVDMenuLabelEx2*>(m_page->GetFocusedItem()) : nullptr;
}

TDVDMenuFrameEx2* TMenuEditor::FindFrameOfTitle(int title) const
{
    return FirstOf<TDVDMenuFrameEx2>([title](TDVDMenuFrameEx2* f) { return f->LinkTitle == title; });
}

// Both numbers must match; labels without a link carry whatever their link fields were set to, so
// -1 is not a useful search value.
TDVDMenuLabelEx2* TMenuEditor::FindLabel(int title, int chapter) const
{
    return FirstOf<TDVDMenuLabelEx2>(
        [title, chapter](TDVDMenuLabelEx2* l) { return l->LinkTitle == title && l->LinkChapter == chapter; });
}

bool TMenuEditor::SetLabelCaption(int title, int chapter, const std::u16string& text)
{
    TDVDMenuLabelEx2* label = FindLabel(title, chapter);
    if (!label) return false;
    // The placeholder state is cleared before the text is set, so the caption counts as real text.
    label->SetShowsPlaceholder(false);
    label->SetText(text);
    return true;
}

void TMenuEditor::FocusFrameOf(int title, int chapter)
{
    auto* frame = FirstOf<TDVDMenuFrameEx2>(
        [title, chapter](TDVDMenuFrameEx2* f) { return f->LinkTitle == title && f->LinkChapter == chapter; });
    if (!frame) return;
    // Selects again even if the frame already has the focus, unlike MakeFocused.
    m_page->DeselectAll();
    m_page->SelectItem(frame);
    m_page->SetFocusedItem(frame);
}

bool TMenuEditor::FocusedTarget(int& title, int& chapter)
{
    TDiagramItem* item = m_page ? m_page->GetFocusedItem() : nullptr;
    auto take = [&](auto* bound) {
        // A false result leaves title and chapter untouched. The three casts are tried in turn
        // because each item class has its own target fields.
        if (!bound || !bound->HasTarget) return false;
        title = bound->TargetTitle;
        chapter = bound->TargetChapter;
        return true;
    };
    return take(dynamic_cast<TDVDMenuFrameEx2*>(item)) || take(dynamic_cast<TDVDMenuImageEx2*>(item)) ||
           take(dynamic_cast<TDVDMenuLabelEx2*>(item));
}

TMenuItemInfo TMenuEditor::InfoOf(TDiagramItem* item)
{
    // Items that are neither frame nor label, null included, return the default record.
    TMenuItemInfo info;
    if (auto* frame = dynamic_cast<TDVDMenuFrameEx2*>(item)) {
        info.kind = TMenuItemInfo::frame;
        info.Title = frame->LinkTitle;
        info.Chapter = frame->LinkChapter;
    } else if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item)) {
        info.kind = TMenuItemInfo::label;
        info.Title = label->LinkTitle;
        info.Chapter = label->LinkChapter;
        info.ShowsPlaceholder = label->ShowsPlaceholder();
        info.Caption = label->GetText();
    }
    return info;
}

void TMenuEditor::BeginLabelEdit(TDiagramItem* item)
{
    if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item); label && m_page) m_page->BeginLabelEdit(label);
}

// ---------------------------------------------------------------- chapter data

TMediaSrcX* TMenuEditor::GetFocusedTitleSource()
{
    if (m_pageKind != MENU_PAGE_TITLE) return nullptr;
    // This can move the focus to the first frame of the page, as described at GetFocusedFrame.
    TDVDMenuFrameEx2* frame = GetFocusedFrame();
    auto link = frame ? frame->LinkElement() : com::ComPtr<IMenuLinkElement>();
    com::ComPtr<IMediaSrc> source;
    if (!link || link->GetSource(source.Out()) < 0 || !source) return nullptr;
    // Sources are matched by interface pointer; the record stays owned by m_chapterData.
    for (auto& data : m_chapterData)
        if (data->Source() == source.Get()) return data.get();
    return nullptr;
}

bool TMenuEditor::UpdateFocusedTitleSet()
{
    TMediaSrcX* data = GetFocusedTitleSource();
    _tagMediaSrcType type{};
    if (!data || !data->Source() || data->Source()->GetMediaSrcType(&type) < 0 || static_cast<int>(type) != 3)
        return false;
    auto set = QueryAs<ITitleSet>(data->Source(), IID_ITitleSet);
    if (!set || set->UpdateTitleSet(1) < 0) return false;
    AddChapterData(data->Source());
    return true;
}

// ---------------------------------------------------------------- labels

bool TMenuEditor::CanCopy() const
{
    if (!m_page) return false;
    // Looks at the page's own items rather than m_items, and accepts a selected item of any class.
    for (int i = 0; i < m_page->Items()->Count(); ++i)
        if (m_page->Items()->Items(i)->HasState(isSelected)) return true;
    return false;
}

// Prepares a label with default font and text, puts it on the page and then asks BindNewLabel for
// a model element. The raw pointer must not be used after that call, because a refused label is
// removed again.
void TMenuEditor::AddLabel()
{
    if (!m_page || !m_currentPage) return;
    auto label = std::make_unique<TDVDMenuLabelEx2>();
    label->ModelWritesOn = false;
    label->Font()->SetName(u"arial");
    label->Font()->SetColor(LastTextColor);
    label->SetFontSizeEx(static_cast<float>(shell::SnapFontSize(50)));
    label->SetText(lx::Translate(u"NewTextItemName"));
    label->SetAutoSize(true);
    label->SetOption(ioResizable, false);
    label->SetOption(ioRotatable, true);
    label->Tag = 0;
    label->FontFromModel = false;
    label->SavedFont()->Assign(label->Font());
    label->SetBounds(50, 50, label->Width(), label->Height());
    label->SetEditor(this);
    label->ModelWritesOn = true;
    TDVDMenuLabelEx2* raw = label.release();
    m_page->Items()->Add(raw);
    raw->BringToFront();
    raw->SetState(isHot, true);
    BindNewLabel(raw);
}

// Creates the model element behind a label that is already on the page and writes position, size,
// colour, font and text to it. Returns false, with element and label taken back, if one of these
// fails.
bool TMenuEditor::BindNewLabel(TDVDMenuLabelEx2* label)
{
    auto layout = CurrentLayout();
    com::ComPtr<IUnknown> unknown;
    // When there is no layout, unknown stays empty and the lookups below give empty pointers as
    // well.
    bool bound = layout && layout->AddTextElement(unknown.Out()) >= 0 && unknown;
    auto element = VisionOf(unknown.Get());
    auto text = QueryAs<IMenuTextElement>(unknown.Get(), IID_IMenuTextElement);
    if (bound) {
        const LOGFONTW lf = FontToLogFont(label->Font(), label->NegativeFontSize);
        bound = element && text && element->SetPos(kDesignState, Round(label->Left()), Round(label->Top())) >= 0 &&
                element->SetSize(Round(label->Width()), Round(label->Height())) >= 0 &&
                text->SetColor(FontRgb(label->Font()->Color())) >= 0 && text->SetFont(&lf) >= 0 &&
                text->SetText(base::Bstr(label->GetText()).Get()) >= 0;
        // A half-written element would otherwise stay in the model's layout with no label on the
        // page to edit it.
        if (!bound) layout->RemoveElement(unknown.Get());
    }
    if (!bound) {
        // Nothing may stay on the page that the model will never save.
        Forget(label);
        m_page->Items()->Remove(label);
        return false;
    }
    // Binding, hooks and the entry in m_items follow once the element holds the label's values, so
    // a refused label never enters the list.
    label->Bind(element.Get());
    HookItem(label, false);
    m_items.push_back(label);
    PageChanged = true;
    StructureChanged = true;
    ItemChanged(nullptr, mcMoved);
    return true;
}

void TMenuEditor::CopySelectedLabels()
{
    // Copying replaces the former clipboard, and an empty selection clears it. The clones are
    // independent of the page, so they outlast deletion or a page change.
    m_clipboard.clear();
    for (int i = 0; m_page && i < m_page->Items()->Count(); ++i)
        if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(m_page->Items()->Items(i));
            label && label->HasState(isSelected))
            m_clipboard.push_back(label->CloneLabel());
}

void TMenuEditor::CutSelectedLabels()
{
    // The clones are taken before the originals are deleted.
    CopySelectedLabels();
    DeleteSelected();
    PageChanged = true;
}

void TMenuEditor::PasteLabels()
{
    if (m_clipboard.empty() || !m_page || !m_currentPage) return;
    m_page->DeselectAll();
    bool pasted = false;
    for (const auto& clip : m_clipboard) {
        // A second clone is placed on the page, so the clipboard keeps its own and can be pasted
        // repeatedly. The copy lands at the original's position.
        std::unique_ptr<TDVDMenuLabelEx2> copy = clip->CloneLabel();
        copy->SetBounds(clip->Left(), clip->Top(), copy->Width(), copy->Height());
        copy->SetEditor(this);
        TDVDMenuLabelEx2* raw = copy.release();
        m_page->Items()->Add(raw);
        raw->BringToFront();
        raw->SetState(isHot, true);
        // BindNewLabel stands on the left of || so that it runs for each label, even after one has
        // succeeded.
        pasted = BindNewLabel(raw) || pasted;
    }
    if (!pasted) return;
    PageChanged = true;
    StructureChanged = true;
    ItemChanged(nullptr, mcMoved);
}

void TMenuEditor::DeleteSelected()
{
    if (!m_page) return;
    auto layout = CurrentLayout();
    // The page gets the layout so that the model's elements can go along with the items; the
    // pointer is null when there is no current layout.
    m_page->DeleteSelected(layout.Get());
    CloseFontBar();
}

// ---------------------------------------------------------------- applying to everything

void TMenuEditor::ApplyFontToAll(vcl::TFont* font)
{
    auto layout = CurrentLayout();
    if (!layout || !font) return;
    // Converted once, so the same LOGFONTW is written to each text element.
    const LOGFONTW lf = FontToLogFont(font, false);
    auto write = [&](IUnknown* element) {
        auto vision = VisionOf(element);
        auto text = QueryAs<IMenuTextElement>(element, IID_IMenuTextElement);
        INT visible = 0;
        // Elements that are hidden, not text or unreadable are passed over, just as the group
        // builders do.
        if (!vision || !text || vision->GetVisible(&visible) < 0 || visible != 1) return;
        text->SetFont(&lf);
        text->SetColor(FontRgb(font->Color()));
    };
    INT groups = 0, size = 0, count = 0, action = 0;
    if (layout->GetFrameGroupCount(&groups) >= 0)
        for (int g = 0; g < groups; ++g)
            for (int i = 0; layout->GetFrameGroupSize(g, &size) >= 0 && i < size; ++i) {
                com::ComPtr<IUnknown> e;
                if (layout->GetFrameGroupElement(g, i, e.Out()) >= 0) write(e.Get());
            }
    if (layout->GetButtonGroupCount(&groups) >= 0)
        for (int g = 0; g < groups; ++g)
            for (int i = 0; layout->GetButtonGroup(g, &action, &size) >= 0 && i < size; ++i) {
                com::ComPtr<IUnknown> e;
                if (layout->GetButtonGroupElement(g, i, e.Out()) >= 0) write(e.Get());
            }
    if (layout->GetFreeElementCount(&count) >= 0)
        for (int i = 0; i < count; ++i) {
            com::ComPtr<IUnknown> e;
            if (layout->GetFreeElement(i, e.Out()) >= 0) write(e.Get());
        }
    // The model was written directly, so the labels on the page must be given the font as well.
    // One change event then stands for the whole operation.
    for (TDiagramItem* item : m_items)
        if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item)) label->TakeFont(font);
    ItemChanged(nullptr, mcLabelFont);
}

// Collects the main page, then the title pages, then the chapter pages of each source. The number
// of sources is the one given to the last ShowPage; unreadable pages are left out.
std::vector<com::ComPtr<IMenuPage>> TMenuEditor::AllPages() const
{
    std::vector<com::ComPtr<IMenuPage>> pages;
    if (!m_model) return pages;
    INT exists = 0, count = 0;
    com::ComPtr<IMenuPage> main;
    if (m_model->GetMainPage(&exists, main.Out()) >= 0 && exists == 1 && main) pages.push_back(main);
    if (m_model->GetTitlePageCount(&count) >= 0)
        for (int i = 0; i < count; ++i) {
            com::ComPtr<IMenuPage> page;
            if (m_model->GetTitlePage(i, page.Out()) >= 0 && page) pages.push_back(page);
        }
    for (int t = 0; t < m_sourceCount; ++t) {
        if (m_model->GetChapterPageCount(t, &count) < 0) continue;
        for (int i = 0; i < count; ++i) {
            com::ComPtr<IMenuPage> page;
            if (m_model->GetChapterPage(t, i, page.Out()) >= 0 && page) pages.push_back(page);
        }
    }
    return pages;
}

bool TMenuEditor::ApplyAudioToAllPages(const TMenuAudioData& data)
{
    bool complete = true;
    // The listener is silenced while the pages are written, and the former setting is put back
    // rather than simply switched on.
    const bool events = ChangeEventsOn;
    ChangeEventsOn = false;
    int pageIndex = 0;
    for (const auto& page : AllPages()) {
        com::ComPtr<IMenuAttachList> list;
        INT count = 0;
        // A page without a readable attach list has nothing to write but still advances pageIndex,
        // so the log counts positions in AllPages.
        if (page->GetAttachList(list.Out()) < 0 || !list || list->GetCount(&count) < 0) count = 0;
        for (int i = 0; i < count; ++i) {
            com::ComPtr<IUnknown> element;
            auto audio = list->GetItem(i, element.Out()) >= 0 ? QueryAs<IMenuAudio>(element.Get(), IID_IMenuAudio)
                                                              : com::ComPtr<IMenuAudio>();
            if (!audio) continue;
            // Each page takes the whole record or keeps what it had.
            TMenuAudio one;
            one.Bind(audio.Get());
            if (!one.Apply(&data)) {
                complete = false;
                shell::LogText(
                    base::WFormat(u"Menu editor: page %d kept its music: it refused the settings", pageIndex));
            }
        }
        ++pageIndex;
    }
    ChangeEventsOn = events;
    // The shown page is applied once more through its own record, which updates the cached data
    // and sends the change event. Apply stands on the left of && so it runs even if another page
    // refused.
    if (TMenuAudio* own = GetPageAudio()) complete = own->Apply(&data) && complete;
    return complete;
}

void TMenuEditor::ApplyFrameResourceToAll(const std::u16string& frameFile, const std::u16string& maskFile,
                                          const std::u16string& highlightFile, const TResLayout* layout)
{
    // Runs over a copy of the list, so a change to m_items while a frame takes its resource cannot
    // upset the loop.
    for (TDiagramItem* item : std::vector<TDiagramItem*>(m_items))
        if (auto* frame = dynamic_cast<TDVDMenuFrameEx2*>(item))
            frame->ApplyFrameResource(frameFile, maskFile, highlightFile, layout);
}

// ---------------------------------------------------------------- floating tools

void TMenuEditor::ShowFontBar(TDVDMenuPageEx2* page, TDiagramItem* item)
{
    // The subtraction is unsigned and survives the tick counter's wrap: from 0xFFFFFF00 to
    // 0x00000100 it gives 512, not a huge value.
    if (!page || !item || m_building || Now() - m_lastBuildTick < 2000) return;
    CloseFontBar();
    UINT interval = 0;
    TDiagramItem* target = item;
    if (auto* picture = dynamic_cast<TDVDMenuImageEx2*>(item)) {
        // A picture that is not replaceable itself stands in for the one linked to it; without a
        // link the target is null and no tool is scheduled.
        if (!picture->IsEditablePicture) target = picture->EditablePicture;
        interval = 3000;
    } else if (dynamic_cast<TDVDMenuFrameEx2*>(item)) {
        interval = 3000;
    } else if (dynamic_cast<TDVDMenuLabelEx2*>(item)) {
        interval = 500;
    }
    if (!target || interval == 0) return;
    m_toolTimer->SetEnabled(false);
    m_toolTimer->SetInterval(interval);
    m_toolTimer->Tag = 0;
    m_toolItem = target;
    const double zoom = page->PageScale();
    const POINT origin = page->Mapping().Origin();
    // Two thirds along the item's top edge, in page pixels. With zoom 0.5, Left 100, Width 90 and
    // origin 20, x is 0.5 * (100 + 60) + 20 = 100. A page with a window then converts this to
    // screen coordinates.
    POINT p{Round(zoom * (target->Left() + target->Width() * 2 / 3) + origin.x),
            Round(zoom * target->Top() + origin.y)};
    if (page->HandleAllocated()) p = page->ClientToScreen(p);
    m_toolPos = p;
    m_toolTimer->SetEnabled(true);
}

void TMenuEditor::ToolTimerTick()
{
    // The timer repeats by nature, so it is stopped first to make each start fire once.
    m_toolTimer->SetEnabled(false);
    if (m_toolTimer->Tag == 1) {
        CloseFontBar();
        return;
    }
    // A label gets the font bar, another remembered item the popup menu. Both appear at the
    // position worked out when the item was selected.
    if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(m_toolItem)) {
        if (!HostControl || !m_fontBar) return;
        m_fontBar->ShowFor(label, m_toolPos, HostControl);
        // Showing the bar can take the keyboard focus, so it is given back to the page, and then
        // to the edit box if a text is being edited.
        if (m_page->HandleAllocated() && m_page->CanFocus()) m_page->SetFocus();
        label->SetState(isHot, true);
        if (m_page->IsEditing() && m_page->EditBox()->CanFocus()) m_page->EditBox()->SetFocus();
    } else if (m_toolItem && Popup) {
        Popup->Popup(m_toolPos.x, m_toolPos.y);
    }
}

void TMenuEditor::CloseFontBar()
{
    if (m_fontBar) m_fontBar->CloseBar();
}

void TMenuEditor::HideFloatingTools()
{
    // Stops a tool that is still waiting as well as closing the one that is open.
    if (m_toolTimer) m_toolTimer->SetEnabled(false);
    CloseFontBar();
}

void TMenuEditor::PageMouseDown(TDVDMenuPageEx2* page)
{
    CloseFontBar();
    // A click on the page cancels a tool scheduled by an earlier selection before the listener is
    // told.
    m_toolTimer->SetEnabled(false);
    if (OnPageMouseDown) OnPageMouseDown(page);
}

// ---------------------------------------------------------------- from the items

void TMenuEditor::ItemActivate(TDiagramItem* item, int)
{
    // With a window the activation is posted, so the item's own mouse handling finishes before the
    // listener runs; without one it is delivered at once.
    if (m_page && m_page->HandleAllocated())
        PostMessageW(m_page->Handle(), CM_MENUITEM_ACTIVATE, reinterpret_cast<WPARAM>(item), 0);
    else
        DeliverItemActivate(item);
}

void TMenuEditor::DeliverItemActivate(TDiagramItem* item)
{
    if (OnItemActivate) OnItemActivate(item);
}

void TMenuEditor::ItemChanged(TObject* sender, TMenuChangeKind kind)
{
    // The meeting point for changes from items, page, audio and chapter records. A sender that is
    // null or not a diagram item reaches the listener as null, and ChangeEventsOn silences them
    // together.
    if (ChangeEventsOn && OnChange) OnChange(dynamic_cast<TDiagramItem*>(sender), kind);
}

} // namespace menudesign
