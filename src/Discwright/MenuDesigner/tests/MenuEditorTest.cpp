// The menu editor on the real menu model, media sources and composer: a
// template applied to a project of short ffmpeg clips builds the design
// page; the scripted user moves, resizes, turns and nudges items and works
// the labels; the model's elements and the composer's picture of the page
// follow. Where the model cannot be made to refuse a write, a small double of
// one element refuses it.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "Layerloom.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuEditing.h"
#include "MenuComposed.h"
#include "MenuProject.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

// Drives the menu editor with scripted mouse and keyboard input and compares what results in three
// places: the items on the design page, the values held by the model's elements, and the composed
// picture of the page. The fixture lets TMenuMgr create the editor, records its changes and
// supplies its clock. A test applies a template, enters the page it needs, fetches items and acts
// on them; items are fetched again after a page was rebuilt. The COM doubles pass calls on to real
// objects and refuse single writes, to reach the failure paths. Pos carries positions and sizes
// alike.
struct Pos {
    int x = 0, y = 0;
    bool operator==(const Pos&) const = default;
};

// Lets a failed comparison print the two numbers instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Pos& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

// The result is in page units, the same as an item's Left() and Top(), so the two can be compared
// after rounding. A failing call is reported but does not stop the test.
Pos PosOf(IMenuVisionElement* e)
{
    INT x = 0, y = 0;
    EXPECT_EQ(e->GetPos(1, &x, &y), S_OK);
    return {x, y};
}

// Width goes into x and height into y, so sizes share the comparison and printing of positions.
Pos SizeOf(IMenuVisionElement* e)
{
    INT w = 0, h = 0;
    EXPECT_EQ(e->GetSize(&w, &h), S_OK);
    return {w, h};
}

double AngleOf(IMenuVisionElement* e)
{
    DOUBLE a = 0;
    EXPECT_EQ(e->GetAngle(&a), S_OK);
    return a;
}

// The box of the pixels of the text colour `ink` inside `area` of a picture.
QRect InkBox(const QImage& picture, const QRect& area, QRgb ink)
{
    QRect box;
    // Clipping to the picture keeps pixel() within its bounds. QRect's right() and bottom() are
    // the last pixels inside, hence the <= in both loops; an empty intersection runs neither loop
    // and leaves the box null.
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int distance = std::abs(qRed(p) - qRed(ink)) + std::abs(qGreen(p) - qGreen(ink)) +
                                 std::abs(qBlue(p) - qBlue(ink));
            // The three channel differences are added, which gives 0 to 765. For white ink a pixel
            // of 210, 210, 210 is 135 away and counts, one of 200, 200, 200 is 165 away and does
            // not, so the stronger part of an anti-aliased edge belongs to the box.
            if (distance < 150) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Counts in the model's layout and not among the page's items, so a label that exists on only one
// of the two sides is noticed.
int FreeCount(IMenuPage* page)
{
    ComPtr<IMenuLayout> layout;
    EXPECT_EQ(page->GetLayout(layout.Out()), S_OK);
    INT n = 0;
    layout->GetFreeElementCount(&n);
    return n;
}

// An element that forwards everything to a real one but refuses to move.
class TStuckElement : public IMenuVisionElement {
public:
    explicit TStuckElement(IMenuVisionElement* real) : m_real(real) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // Only these two interfaces lead to the double. Any other, such as the text or picture
        // interface, comes from the real element, and calls made through it are not refused.
        if (iid == IID_IMenuVisionElement || iid == IID_IUnknown) {
            AddRef();
            *out = static_cast<IMenuVisionElement*>(this);
            return S_OK;
        }
        return m_real->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied first because the member is gone once the object has deleted itself.
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetKind(INT* v) override { return m_real->GetKind(v); }
    HRESULT GetVisible(INT* v) override { return m_real->GetVisible(v); }
    HRESULT GetLevel(INT* v) override { return m_real->GetLevel(v); }
    HRESULT GetSize(INT* w, INT* h) override { return m_real->GetSize(w, h); }
    HRESULT GetGrouped(INT* v) override { return m_real->GetGrouped(v); }
    HRESULT GetPos(INT s, INT* x, INT* y) override { return m_real->GetPos(s, x, y); }
    HRESULT SetLevel(INT v) override { return m_real->SetLevel(v); }
    HRESULT SetSize(INT w, INT h) override { return m_real->SetSize(w, h); }
    // Both position setters refuse, while reading, sizing and turning still work. A move therefore
    // fails at the write itself and not earlier, when the old values are read.
    HRESULT SetPos(INT, INT, INT) override { return E_FAIL; }
    HRESULT SetAltPos(INT, INT, INT) override { return E_FAIL; }
    HRESULT SetAngle(DOUBLE a) override { return m_real->SetAngle(a); }
    HRESULT GetAngle(DOUBLE* a) override { return m_real->GetAngle(a); }
    HRESULT SetAngleAround(DOUBLE a, INT dx, INT dy, INT w, INT h) override
    {
        return m_real->SetAngleAround(a, dx, dy, w, h);
    }
    HRESULT GetLayoutSize(INT* w, INT* h) override { return m_real->GetLayoutSize(w, h); }
    HRESULT GetLayoutPos(INT* x, INT* y) override { return m_real->GetLayoutPos(x, y); }
    HRESULT SetLayoutSize(INT w, INT h) override { return m_real->SetLayoutSize(w, h); }
    HRESULT SetLayoutPos(INT x, INT y) override { return m_real->SetLayoutPos(x, y); }

private:
    // Private, so that only Release can destroy the object; it cannot live on the stack or be
    // deleted by a test.
    virtual ~TStuckElement() = default;
    ComPtr<IMenuVisionElement> m_real;
    // Starts at 1 for whoever calls new, who must give that reference up with one Release.
    ULONG m_refs = 1;
};

// Forwards to a real COM object of type I; the derived double overrides what it refuses.
template <class I>
class TForwarding : public I {
public:
    // The class stays abstract: a derived double must supply QueryInterface and every other method
    // of I, and decides there which calls it answers itself.
    explicit TForwarding(I* real) : m_real(real) {}
    // Release deletes through this base, so the destructor must be virtual for the derived double
    // to be destroyed properly.
    virtual ~TForwarding() = default;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    ComPtr<I> m_real;
    ULONG m_refs = 1;
};

// A layout that cannot add a text element.
class TFullLayout : public TForwarding<IMenuLayout> {
public:
    using TForwarding::TForwarding;
    // Queries are answered by the real layout, even for the layout's own interface. The refusal
    // below therefore holds only for calls made directly on the pointer that TFullPage::GetLayout
    // returned.
    HRESULT QueryInterface(REFIID iid, void** out) override { return m_real->QueryInterface(iid, out); }
    HRESULT GetFrameGroupCount(INT* n) override { return m_real->GetFrameGroupCount(n); }
    HRESULT GetFrameGroupSize(INT g, INT* n) override { return m_real->GetFrameGroupSize(g, n); }
    HRESULT GetFrameGroupElement(INT g, INT i, IUnknown** e) override { return m_real->GetFrameGroupElement(g, i, e); }
    HRESULT GetButtonGroupCount(INT* n) override { return m_real->GetButtonGroupCount(n); }
    HRESULT GetButtonGroup(INT g, INT* a, INT* n) override { return m_real->GetButtonGroup(g, a, n); }
    HRESULT GetButtonGroupElement(INT g, INT i, IUnknown** e) override
    {
        return m_real->GetButtonGroupElement(g, i, e);
    }
    HRESULT GetFreeElementCount(INT* n) override { return m_real->GetFreeElementCount(n); }
    HRESULT GetFreeElement(INT i, IUnknown** e) override { return m_real->GetFreeElement(i, e); }
    // The out pointer is cleared before failing, so a caller cannot go on with a stale element.
    HRESULT AddTextElement(IUnknown** e) override
    {
        *e = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT RemoveElement(IUnknown* e) override { return m_real->RemoveElement(e); }
};

// A page whose layout cannot add a text element.
class TFullPage : public TForwarding<IMenuPage> {
public:
    using TForwarding::TForwarding;
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The double answers for the page interface itself. If this went to the real page, a
        // caller that queried for it would get a layout that does accept new text elements.
        if (iid == IID_IMenuPage || iid == IID_IUnknown) {
            AddRef();
            *out = static_cast<IMenuPage*>(this);
            return S_OK;
        }
        return m_real->QueryInterface(iid, out);
    }
    HRESULT GetPageType(INT* t) override { return m_real->GetPageType(t); }
    HRESULT GetStateDuration(MenuStateType s, LONGLONG* ms) override { return m_real->GetStateDuration(s, ms); }
    HRESULT GetTransition(BSTR* id, INT* n, INT* p) override { return m_real->GetTransition(id, n, p); }
    HRESULT GetHighlightColors(ARGB* a, ARGB* b) override { return m_real->GetHighlightColors(a, b); }
    // Wraps the real layout on each call; the wrapper's first reference passes to the caller, who
    // releases it. Two calls give two different pointers, so layouts of this page cannot be told
    // apart or matched by address. On failure the result is null and the real error code is
    // returned.
    HRESULT GetLayout(IMenuLayout** layout) override
    {
        ComPtr<IMenuLayout> real;
        const HRESULT hr = m_real->GetLayout(real.Out());
        *layout = hr < 0 ? nullptr : new TFullLayout(real.Get());
        return hr;
    }
    HRESULT GetElementObject(IUnknown* e, IUnknown** o) override { return m_real->GetElementObject(e, o); }
    HRESULT FindAttachElement(INT k, IUnknown** e) override { return m_real->FindAttachElement(k, e); }
    HRESULT GetAttachList(IMenuAttachList** l) override { return m_real->GetAttachList(l); }
    HRESULT GetPageRange(INT* a, INT* b, INT* c, INT* d) override { return m_real->GetPageRange(a, b, c, d); }
    HRESULT GetPageNumber(INT* i) override { return m_real->GetPageNumber(i); }
    HRESULT GetFrameHighlightCount(INT* n) override { return m_real->GetFrameHighlightCount(n); }
    HRESULT GetFrameHighlight(INT i, IUnknown** e) override { return m_real->GetFrameHighlight(i, e); }
    HRESULT GetButtonHighlightCount(INT* n) override { return m_real->GetButtonHighlightCount(n); }
    HRESULT GetButtonHighlight(INT i, IUnknown** e, INT* a) override { return m_real->GetButtonHighlight(i, e, a); }
    HRESULT BeginPlayback() override { return m_real->BeginPlayback(); }
    HRESULT EndPlayback() override { return m_real->EndPlayback(); }
};

// The manager owns the editor, and editor is only a plain pointer into it, valid until mgr is
// reset. The tree and the host panel are created with the form as their owner and have no deletion
// of their own here; the form goes through FormDeleter.
struct MenuEditorTest : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    lx::TLxPanel* host = new lx::TLxPanel(form.get());
    TMenuEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    testsupport::ScriptedUser user{3s};
    std::vector<std::pair<TDiagramItem*, int>> changes;
    // The editor's clock reads this value, which moves only when a test adds to it. Waits that
    // depend on the time since a page was built can so be tested without real delays.
    DWORD now = 100000;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        form->SetBounds(10, 10, 960, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 220, 480);
        host->SetParent(form.get());
        host->SetBounds(230, 0, 720, 480);
        // The factory runs inside the manager, which receives the editor as a unique_ptr. The
        // plain pointer has to be taken before the return moves it away.
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            editor = e.get();
            editor->Clock = [this] { return now; };
            return e;
        });
        // The manager has already put its own handler on the editor. It is kept and called after
        // recording, because replacing it would cut the manager off from the changes.
        auto managerChange = editor->OnChange;
        editor->OnChange = [this, managerChange](TDiagramItem* item, int kind) {
            changes.emplace_back(item, kind);
            managerChange(item, kind);
        };
        form->Show();
        user.WaitIdle();
    }
    // Ends the manager, and the editor with it, while the form, the tree and the recorded changes
    // still exist for any callback made on the way.
    void TearDown() override { mgr.reset(); }

    // A failed ASSERT inside ApplyOcean leaves only that function, not the test, so the test goes
    // on from here. Waiting for idle lets messages posted during the build be served before a test
    // acts.
    void Apply(Project& project)
    {
        ApplyOcean(*mgr, project.sources.Get());
        user.WaitIdle();
    }

    TDVDMenuPageEx2& Page() const { return *editor->GetPage(); }
    template <class T>
    std::vector<T*> ItemsOf() const
    {
        return menutest::ItemsOf<T>(*editor);
    }
    // Turns page units into client pixels of the design page, rounded to the nearest pixel, which
    // is what the scripted mouse needs.
    POINT At(float x, float y) const
    {
        const PointF p = Page().PageToClient({x, y});
        return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    }
    // A point on a label's border band: a click there selects it without starting an edit.
    POINT OnBorder(TDiagramItem* item) const { return At(item->Left() + 3, item->Top() + item->Height() / 2); }
    POINT Centre(TDiagramItem* item) const
    {
        const RectF r = item->GetBoundsRect();
        return At(r.left + r.width / 2, r.top + r.height / 2);
    }
    void Drag(POINT from, POINT to) { user.Drag(Page(), Page(), from, to, 6); }
    // Composes at the page's own size, so that one pixel of the picture is one page unit and item
    // coordinates can be used to index it directly.
    Composed ComposeShown() const
    {
        return ComposePage(editor->CurrentPage(), std::lround(Page().PageWidth()), std::lround(Page().PageHeight()));
    }
};

TEST_F(MenuEditorTest, ATemplateAppliedToThreeTitlesBuildsItsPages)
{
    Project project({2, 3, 2});
    Apply(project);
    ASSERT_EQ(editor->PageKind(), MENU_PAGE_MAIN);
    EXPECT_GT(Page().PageWidth(), 0);
    EXPECT_TRUE(Page().BackgroundImage());
    EXPECT_TRUE(Page().BackgroundElement());
    EXPECT_FALSE(ItemsOf<TDVDMenuLabelEx2>().empty());

    mgr->EnterTitlePage();
    user.WaitIdle();
    ASSERT_EQ(editor->PageKind(), MENU_PAGE_TITLE);
    const auto frames = ItemsOf<TDVDMenuFrameEx2>();
    // The count has to be right before the loop indexes the vector, hence ASSERT and not EXPECT.
    ASSERT_EQ(frames.size(), 3u);
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(frames[t]->LinkTitle, t);
        EXPECT_TRUE(frames[t]->FrameElement());
        EXPECT_TRUE(frames[t]->ContentImage());
        EXPECT_TRUE(editor->FindLabel(t, -1));
        EXPECT_EQ(editor->FindFrameOfTitle(t), frames[t]);
    }
    EXPECT_EQ(editor->ChapterData().size(), 3u);
    // The first frame group was asked to be focused.
    EXPECT_EQ(Page().GetFocusedItem(), frames[0]);
    EXPECT_TRUE(frames[0]->HasState(isSelected));
    EXPECT_EQ(editor->GetPageRange(), (std::pair<int, int>{0, 2}));
    ASSERT_TRUE(editor->GetFocusedTitleSource());
    EXPECT_EQ(editor->GetFocusedTitleSource()->Source(), project.Source(0).Get());

    // The same page built again gets the same background and the same order.
    std::vector<RectF> order;
    for (TDiagramItem* item : editor->Items()) order.push_back(item->GetBoundsRect());
    // Compared by address further down: after leaving the page and coming back, the editor must be
    // bound to the very same background element.
    IMenuVisionElement* background = Page().BackgroundElement();
    mgr->EnterMainPage();
    mgr->EnterTitlePage();
    std::vector<RectF> again;
    for (TDiagramItem* item : editor->Items()) again.push_back(item->GetBoundsRect());
    EXPECT_EQ(Page().BackgroundElement(), background);
    // Guards the loop below, which would read past the end of again if the second build made fewer
    // items.
    ASSERT_EQ(order.size(), again.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(order[i].left == again[i].left && order[i].top == again[i].top) << i;
}

// Each template's texts show in the designer where the composed page (the
// preview's and the disc's picture) has them: the pixels of every label in
// the designer's picture cover the box they cover in the composed page,
// scaled to the designer. A label made longer than its template's box grows
// with it, so that its text stays on one line and no glyph is cut.
TEST_F(MenuEditorTest, EveryTemplatesTextsShowInTheDesignerAsOnTheDisc)
{
    Project project({1, 1});
    // A title name longer than its frame's caption box.
    ASSERT_EQ(project.Source(0)->SetAlias(Text("Our summer holiday by the sea").Get()), S_OK);
    ASSERT_EQ(mgr->AttachMediaSources(project.sources.Get()), 0);
    int templates = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TemplatesFolder())) {
        const std::string ini = entry.path().string() + "/Template.ini";
        // Entries of the folder that hold no template are passed over.
        if (!std::filesystem::exists(ini)) continue;
        auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
        ASSERT_EQ(t->LoadFromFile(Text(ini).Get()), S_OK);
        ASSERT_EQ(mgr->CreateFromTemplate(t.Get(), 0, 1), 0);
        for (bool main : {true, false}) {
            // A template need not offer both pages; only those the manager can enter are compared.
            if (main ? !mgr->CanEnterMainPage() : !mgr->CanEnterTitlePage()) continue;
            main ? mgr->EnterMainPage() : mgr->EnterTitlePage();
            user.WaitIdle();
            const auto labels = ItemsOf<TDVDMenuLabelEx2>();
            if (labels.empty()) continue;
            // Counted once per page with labels, so one template with a main and a title page
            // already gives 2. The check at the end keeps the test from passing when the loops
            // found nothing to compare.
            ++templates;
            // This text is longer than a caption such as "Play", so the last label of each page
            // has to grow beyond the box it came with.
            labels.back()->SetText(u"Watch the whole film now");
            // Selection marks would otherwise be in the designer's picture and could be taken for
            // ink.
            Page().DeselectAll();
            user.WaitIdle();
            const QImage shown = user.Pixels(Page());
            const Composed composed = ComposeShown();
            // The image uses the pixels of composed without copying them, so composed must live as
            // long as disc does.
            const QImage disc(reinterpret_cast<const uchar*>(composed.pixels.data()), composed.width, composed.height,
                              QImage::Format_ARGB32);
            for (TDVDMenuLabelEx2* label : labels) {
                SCOPED_TRACE(entry.path().filename().string() + (main ? " main: " : " titles: ") +
                             base::Utf16ToUtf8(label->GetText()));
                auto text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
                // The element gives the colour as a font's, 0x00BBGGRR; the pictures hold 0x00RRGGBB.
                DWORD bgr = 0;
                ASSERT_EQ(text->GetColor(&bgr), S_OK);
                // Swaps red and blue and drops the alpha that qRgb sets: 0x0000FF, a font's red,
                // becomes 0xFF0000.
                const DWORD rgb = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF;
                const Pos at = PosOf(label->GetElement()), size = SizeOf(label->GetElement());
                const QRect element(at.x, at.y, size.x, size.y);
                // Element boxes can be used here unscaled because the page was composed at its own
                // size.
                const QRect onDisc = InkBox(disc, element, rgb);
                ASSERT_FALSE(onDisc.isEmpty());
                // Cut glyphs reach the edge of the element's box.
                EXPECT_TRUE(element.adjusted(1, 1, -1, -1).contains(onDisc));
                const RectF client = Page().Mapping().RectToClient({static_cast<float>(at.x), static_cast<float>(at.y),
                                                                    static_cast<float>(size.x),
                                                                    static_cast<float>(size.y)});
                // Widened by 2 pixels on each side, which is why the sizes grow by 4, so that ink
                // just outside the scaled box is still found.
                const QRect area(std::lround(client.left) - 2, std::lround(client.top) - 2,
                                 std::lround(client.width) + 4, std::lround(client.height) + 4);
                const QRect designed = InkBox(shown, area, rgb);
                const PointF topLeft = Page().PageToClient(
                    {static_cast<float>(onDisc.left()), static_cast<float>(onDisc.top())});
                // right() is the last column inside the box, so the edge is one further: ink in
                // columns 10 to 14 ends at 15. The designer's box gets the same +1 below.
                const PointF bottomRight = Page().PageToClient(
                    {static_cast<float>(onDisc.right() + 1), static_cast<float>(onDisc.bottom() + 1)});
                // Within the faint edge a glyph's anti-aliasing leaves at the designer's scale.
                constexpr double kEdge = 4;
                EXPECT_NEAR(designed.left(), topLeft.x, kEdge);
                EXPECT_NEAR(designed.top(), topLeft.y, kEdge);
                EXPECT_NEAR(designed.right() + 1, bottomRight.x, kEdge);
                EXPECT_NEAR(designed.bottom() + 1, bottomRight.y, kEdge);
            }
        }
    }
    EXPECT_GE(templates, 2);
}

TEST_F(MenuEditorTest, MovingAFrameWritesItsElementsAndTheComposerShowsIt)
{
    Project project({2, 2, 2});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    IMenuVisionElement* thumb = frame->FrameElement();
    const Pos thumbBefore = PosOf(thumb);
    // Not every frame has a border element. Without one the zero position is a filler that the
    // matching check later skips.
    const Pos borderBefore = frame->BorderElement() ? PosOf(frame->BorderElement()) : Pos{};
    const RectF before = frame->GetBoundsRect();
    const Composed composedBefore = ComposeShown();
    changes.clear();

    const POINT from = Centre(frame);
    Drag(from, {from.x + 40, from.y + 30});
    const RectF after = frame->GetBoundsRect();
    // The drag is given in client pixels, while the model counts page units, so 40 pixels need not
    // be 40 units. The distance is measured from the frame itself, in whole units as the elements
    // store it.
    const int dx = std::lround(after.left - before.left), dy = std::lround(after.top - before.top);
    ASSERT_NE(dx, 0);
    ASSERT_NE(dy, 0);
    EXPECT_EQ(PosOf(thumb), (Pos{thumbBefore.x + dx, thumbBefore.y + dy}));
    if (frame->BorderElement()) {
        EXPECT_EQ(PosOf(frame->BorderElement()), (Pos{borderBefore.x + dx, borderBefore.y + dy}));
    }
    // A group picture is optional. When there is one, its element must stand where its item is
    // shown, rounded to whole units.
    if (auto* deco = dynamic_cast<TDVDMenuImageEx2*>(frame->GroupPicture)) {
        EXPECT_EQ(PosOf(deco->GetElement()),
                  (Pos{static_cast<int>(std::lround(deco->Left())), static_cast<int>(std::lround(deco->Top()))}));
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), (std::pair<TDiagramItem*, int>{frame, mcMoved}));
    EXPECT_TRUE(editor->PageChanged);

    // The thumbnail's middle is drawn where the frame went, not where it was.
    const Composed composed = ComposeShown();
    // The content rectangle is relative to the frame, so the frame's position is added to get a
    // point on the page. Taking dx and dy off again gives the place where the same spot of the
    // thumbnail was drawn before the move.
    const RECT content = frame->GetContentRect();
    const int cx = std::lround(after.left) + (content.left + content.right) / 2;
    const int cy = std::lround(after.top) + (content.top + content.bottom) / 2;
    const int ox = cx - dx, oy = cy - dy;
    EXPECT_EQ(composed.At(cx, cy), composedBefore.At(ox, oy));
    // Equal pixels at one spot could also come from an even colour, so the picture as a whole must
    // have changed too.
    EXPECT_NE(composed.pixels, composedBefore.pixels);

    // Ctrl+arrow nudges by one unit, in the model too.
    const Pos nudgedFrom = PosOf(thumb);
    // No click comes first: the nudge relies on the drag having left the frame selected and
    // focused.
    user.Key(Qt::Key_Right, Qt::ControlModifier);
    user.WaitIdle();
    EXPECT_EQ(PosOf(thumb), (Pos{nudgedFrom.x + 1, nudgedFrom.y}));
}

TEST_F(MenuEditorTest, ResizingAndTurningAFrameWriteSizeAndAngle)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    // The border, where there is one, carries the outer size of the frame, so it is the element to
    // compare with the item's bounds.
    IMenuVisionElement* sized = frame->BorderElement() ? frame->BorderElement() : frame->FrameElement();
    const Pos sizeBefore = SizeOf(sized);
    // Selects the frame first, so that the next drag takes hold of the grip instead of the frame.
    user.Click(Page(), Centre(frame));
    const RectF r = frame->GetBoundsRect();
    // The bottom-right grip, dragged outwards.
    Drag(At(r.left + r.width, r.top + r.height), At(r.left + r.width + 30, r.top + r.height + 30));
    const RectF grown = frame->GetBoundsRect();
    ASSERT_GT(grown.width, r.width);
    // The layout's proportion may round the height by a pixel.
    EXPECT_EQ(SizeOf(sized).x, std::lround(grown.width));
    EXPECT_NEAR(SizeOf(sized).y, grown.height, 1.0);
    EXPECT_NE(SizeOf(sized), sizeBefore);

    // The handle above the top edge turns the frame; both elements take the angle.
    const RectF g = frame->GetBoundsRect();
    const POINT top = At(g.left + g.width / 2, g.top);
    const POINT centre = Centre(frame);
    // The pointer goes from straight above the centre to straight right of it, about a quarter
    // turn. The test asks only for a clear turn and for elements that agree with the item, not for
    // exactly 90 degrees.
    Drag({top.x, top.y - 20}, {centre.x + 200, centre.y});
    ASSERT_GT(frame->Angle(), 1.0);
    EXPECT_NEAR(AngleOf(frame->FrameElement()), frame->Angle(), 0.01);
    if (frame->BorderElement()) {
        EXPECT_NEAR(AngleOf(frame->BorderElement()), frame->Angle(), 0.01);
    }
}

TEST_F(MenuEditorTest, AGroupPictureFollowsItsFrameAndAButtonMovesInTheModel)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    auto* button = ItemsOf<TDVDMenuImageEx2>().at(0);
    ASSERT_EQ(button->Role, TDVDMenuImageEx2::roButton);
    EXPECT_TRUE(button->HasTarget);
    // Makes the page's button the frame's group picture by hand, so the test does not depend on
    // what the template groups.
    frame->SetGroupPicture(button);
    const RectF pictureBefore = button->GetBoundsRect();
    const RectF frameBefore = frame->GetBoundsRect();

    const POINT from = Centre(frame);
    Drag(from, {from.x + 30, from.y + 20});
    const float dx = frame->Left() - frameBefore.left, dy = frame->Top() - frameBefore.top;
    ASSERT_NE(dx, 0);
    // The picture follows by whole units: if the frame moved by 42.4, the picture moves by 42 and
    // keeps its own fraction.
    EXPECT_FLOAT_EQ(button->Left(), pictureBefore.left + std::round(dx));
    EXPECT_FLOAT_EQ(button->Top(), pictureBefore.top + std::round(dy));
    EXPECT_EQ(PosOf(button->GetElement()),
              (Pos{static_cast<int>(std::lround(button->Left())), static_cast<int>(std::lround(button->Top()))}));

    // The button on its own, nudged by the keyboard.
    frame->SetGroupPicture(nullptr);
    const Pos buttonAt = PosOf(button->GetElement());
    // Selection, focused item and keyboard focus are separate settings. All are made here because
    // no click does it, and the key has to reach the page and act on the button.
    Page().DeselectAll();
    Page().SelectItem(button);
    Page().SetFocusedItem(button);
    Page().SetFocus();
    user.Key(Qt::Key_Up, Qt::ControlModifier);
    user.WaitIdle();
    // Up lowers y, as page coordinates grow downwards.
    EXPECT_EQ(PosOf(button->GetElement()), (Pos{buttonAt.x, buttonAt.y - 1}));
}

TEST_F(MenuEditorTest, AFailingDependentWriteRollsTheMoveBack)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    // A decoration whose element refuses every move goes with the frame.
    auto* picture = ItemsOf<TDVDMenuImageEx2>().at(0);
    auto* stuck = new TStuckElement(picture->GetElement());
    picture->Bind(stuck);
    // Gives up the reference that came with new. From here the double lives on the reference that
    // Bind is relied on to have taken.
    stuck->Release();
    frame->SetGroupPicture(picture);
    const Pos thumbBefore = PosOf(frame->FrameElement());
    const Pos borderBefore = frame->BorderElement() ? PosOf(frame->BorderElement()) : Pos{};
    changes.clear();

    const POINT from = Centre(frame);
    Drag(from, {from.x + 40, from.y + 30});
    EXPECT_NE(frame->Left(), 0);
    // The drag itself is valid; only the decoration's write fails. Both elements of the frame must
    // then be back at their old places, whichever of them had been written before the refusal.
    EXPECT_EQ(PosOf(frame->FrameElement()), thumbBefore);
    if (frame->BorderElement()) {
        EXPECT_EQ(PosOf(frame->BorderElement()), borderBefore);
    }
    // A move that was rolled back must not be reported as one; reports of other kinds are allowed.
    for (const auto& change : changes) EXPECT_NE(change.second, mcMoved);
}

TEST_F(MenuEditorTest, LabelsAreAddedCopiedPastedCutAndDeleted)
{
    Project project({1});
    Apply(project);
    IMenuPage* page = editor->CurrentPage();
    // The page already has free elements from the template, so the checks below count from this
    // number and not from zero.
    const int free = FreeCount(page);

    editor->AddLabel();
    user.WaitIdle();
    ASSERT_EQ(FreeCount(page), free + 1);
    // A new label is appended, so it is the last item of the page.
    auto* added = dynamic_cast<TDVDMenuLabelEx2*>(Page().Items()->Items(Page().Items()->Count() - 1));
    ASSERT_TRUE(added && added->GetElement());
    EXPECT_FALSE(added->FontFromModel);
    EXPECT_EQ(added->GetText(), u"New text");
    EXPECT_EQ(Page().PlaceholderText(), u"Enter text here");
    EXPECT_EQ(PosOf(added->GetElement()), (Pos{50, 50}));

    // Selected by a click, copied and pasted by keys: a second element 30 further on.
    user.Click(Page(), OnBorder(added));
    ASSERT_TRUE(added->HasState(isSelected));
    user.Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); // not exactly Ctrl: nothing
    EXPECT_FALSE(editor->CanPaste());
    user.Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(editor->CanPaste());
    user.Key(Qt::Key_V, Qt::ControlModifier);
    user.WaitIdle();
    ASSERT_EQ(FreeCount(page), free + 2);
    auto* pasted = dynamic_cast<TDVDMenuLabelEx2*>(Page().Items()->Items(Page().Items()->Count() - 1));
    ASSERT_TRUE(pasted && pasted != added && pasted->GetElement());
    // The copy is offset from its original at 50, 50 by 30 in each direction.
    EXPECT_EQ(PosOf(pasted->GetElement()), (Pos{80, 80}));
    auto text = As<IMenuTextElement>(pasted->GetElement(), IID_IMenuTextElement);
    base::Bstr caption;
    ASSERT_EQ(text->GetText(caption.Out()), S_OK);
    EXPECT_EQ(caption.Str(), added->GetText());

    // Cut takes the pasted label off the page and out of the model.
    user.Click(Page(), OnBorder(pasted));
    ASSERT_TRUE(pasted->HasState(isSelected));
    user.Key(Qt::Key_X, Qt::ControlModifier);
    user.WaitIdle();
    EXPECT_EQ(FreeCount(page), free + 1);

    // Delete removes the first one; a template's frame labels cannot be deleted.
    user.Click(Page(), OnBorder(added));
    user.Key(Qt::Key_Delete);
    user.WaitIdle();
    EXPECT_EQ(FreeCount(page), free);
    // The label may be destroyed by now, so added serves only as an address to look for.
    EXPECT_EQ(Page().Items()->IndexOf(added), -1);

    // A label nudged by Ctrl+arrow writes its new position.
    auto* label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    // A label with an OnActivate handler must not be deletable; one without it meets the check
    // either way.
    EXPECT_FALSE(Page().CanDeleteItem(label) && label->OnActivate);
    const Pos before = PosOf(label->GetElement());
    Page().DeselectAll();
    Page().SelectItem(label);
    Page().SetFocusedItem(label);
    Page().SetFocus();
    user.Key(Qt::Key_Down, Qt::ControlModifier);
    user.WaitIdle();
    EXPECT_EQ(PosOf(label->GetElement()), (Pos{before.x, before.y + 1}));
}

TEST_F(MenuEditorTest, ALabelWhoseElementCannotBeRemovedStaysOnThePage)
{
    Project project({1});
    Apply(project);
    editor->AddLabel();
    auto* label = dynamic_cast<TDVDMenuLabelEx2*>(Page().Items()->Items(Page().Items()->Count() - 1));
    ASSERT_TRUE(label && label->GetElement());
    // Bound to an element of another page: this page's layout cannot remove it.
    mgr->EnterTitlePage();
    mgr->EnterMainPage();
    editor->AddLabel();
    auto* fresh = dynamic_cast<TDVDMenuLabelEx2*>(Page().Items()->Items(Page().Items()->Count() - 1));
    ASSERT_TRUE(fresh);
    ComPtr<IMenuPage> title;
    // Fetched from the model without being shown, so the main page stays the editor's current
    // page.
    ASSERT_EQ(editor->Model()->GetTitlePage(0, title.Out()), S_OK);
    ComPtr<IMenuLayout> otherLayout;
    ASSERT_EQ(title->GetLayout(otherLayout.Out()), S_OK);
    ComPtr<IUnknown> foreign;
    ASSERT_EQ(otherLayout->AddTextElement(foreign.Out()), S_OK);
    // The item stays on the main page but now stands for an element in the title page's layout.
    fresh->Bind(As<IMenuVisionElement>(foreign.Get(), IID_IMenuVisionElement).Get());
    Page().DeselectAll();
    Page().SelectItem(fresh);
    editor->DeleteSelected();
    // The item must survive the refused removal; otherwise the page would no longer show a label
    // whose element still exists in the model.
    EXPECT_NE(Page().Items()->IndexOf(fresh), -1);
}

TEST_F(MenuEditorTest, ResourcesWithoutSizesAndLayoutsWithoutWidthsChangeNothing)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    const Pos pos = PosOf(frame->FrameElement());
    const Pos size = SizeOf(frame->FrameElement());
    // A frame's height is worked out as MskHeight * width / MskWidth, so a layout with a zero mask
    // size gives no proportion to work with.
    TResLayout zero;
    struct Case {
        const char* name;
        const TResLayout* layout;
    } cases[] = {{"no layout", nullptr}, {"zero mask size", &zero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(frame->ApplyFrameResource(u"/nonexistent/Frame.png", u"/nonexistent/Mask.png",
                                               u"/nonexistent/HighLight.png", c.layout));
        // ApplyLayout takes a reference, so the case without a layout passes the zero one here.
        frame->ApplyLayout(c.layout ? *c.layout : zero);
        EXPECT_EQ(PosOf(frame->FrameElement()), pos);
        EXPECT_EQ(SizeOf(frame->FrameElement()), size);
    }
    // A frame without elements: the composer knows nothing of it.
    TDVDMenuFrameEx2 bare;
    // A usable layout of 100 by 80, so that the refusals below come from the missing elements and
    // not from the numbers.
    TResLayout some;
    some.MskWidth = 100;
    some.MskHeight = 80;
    EXPECT_FALSE(bare.ApplyFrameResource(u"a", u"b", u"c", &some));
    bare.ApplyLayout(some);
    TDVDMenuImageEx2 picture;
    EXPECT_FALSE(picture.ApplyButtonResource(u"a", u"b", &some));
    EXPECT_FALSE(picture.ApplyLayout(some));
}

TEST_F(MenuEditorTest, TheFocusTheEditorPostsBringsUpNoToolsWhenServedLate)
{
    Project project({1});
    Apply(project);
    auto* label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    // Moves the clock past the wait after a build, so that this wait cannot be the reason why no
    // tool comes up.
    now += 2500;
    // Delivers the message directly, as if it had been served this late. The label becomes a
    // TObject pointer before it becomes a number, because a base class pointer may hold another
    // address than the derived one.
    Page().Perform(CM_MENUITEM_FOCUS, reinterpret_cast<WPARAM>(static_cast<vcl::TObject*>(label)), 0);
    EXPECT_FALSE(editor->ToolTimer()->Enabled());
    // The counterpart at the same clock time: a direct request does start the timer, so it was the
    // message that brought up no tool.
    editor->ShowFontBar(&Page(), label);
    EXPECT_TRUE(editor->ToolTimer()->Enabled());
    editor->HideFloatingTools();
}

TEST_F(MenuEditorTest, ShowingAToolRightAfterABuildWaits)
{
    Project project({1});
    Apply(project);
    auto* label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    // The clock has not moved since the page was built, so this request is dropped. The same call
    // 2500 later is accepted.
    editor->ShowFontBar(&Page(), label);
    EXPECT_FALSE(editor->ToolTimer()->Enabled());
    now += 2500;
    editor->ShowFontBar(&Page(), label);
    EXPECT_TRUE(editor->ToolTimer()->Enabled());
    EXPECT_EQ(editor->ToolItem(), label);
    editor->HideFloatingTools();
    EXPECT_FALSE(editor->ToolTimer()->Enabled());
    // Pasting with an empty clipboard changes nothing.
    changes.clear();
    const int count = Page().Items()->Count();
    editor->PasteLabels();
    EXPECT_EQ(Page().Items()->Count(), count);
    EXPECT_TRUE(changes.empty());
}

TEST_F(MenuEditorTest, ALabelWhoseElementCannotBeAddedLeavesThePage)
{
    Project project({1});
    Apply(project);
    ComPtr<IMenuPage> real(editor->CurrentPage());
    auto* full = new TFullPage(real.Get());
    // The double passes on everything needed to build the page, so the usual items appear; only
    // adding a text element fails.
    ASSERT_TRUE(editor->ShowPage(1, MENU_PAGE_MAIN, full, -1));
    // Drops the test's own reference; the page shown must be kept alive by the editor from here
    // on.
    full->Release();
    // Counted after ShowPage, because that call builds the items anew.
    const int count = Page().Items()->Count();
    const int free = FreeCount(real.Get());
    changes.clear();
    editor->AddLabel();
    // The item must be gone again, with no change reported, or the page would show a label that
    // the model does not have.
    EXPECT_EQ(Page().Items()->Count(), count);
    EXPECT_EQ(FreeCount(real.Get()), free);
    EXPECT_TRUE(changes.empty());
    // Pasted copies of a label go the same way.
    auto* label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    Page().DeselectAll();
    Page().SelectItem(label);
    // Copying needs no new element and works as usual; it is the paste that meets the refusing
    // layout.
    editor->CopySelectedLabels();
    editor->PasteLabels();
    EXPECT_EQ(Page().Items()->Count(), count);
    EXPECT_TRUE(changes.empty());
}

TEST_F(MenuEditorTest, MusicForAllPagesIsWrittenWholeOrReported)
{
    Project project({1, 2});
    Apply(project);
    auto audioOfAllPages = [this] {
        std::vector<TMenuAudioData> all;
        // -1 stands for the main page, 0 and 1 for the title pages. The order is the same on each
        // call, so two results can be compared as whole vectors.
        for (int t = -1; t < 2; ++t) {
            ComPtr<IMenuPage> page;
            if (t < 0) {
                INT exists = 0;
                editor->Model()->GetMainPage(&exists, page.Out());
            } else {
                editor->Model()->GetTitlePage(t, page.Out());
            }
            if (!page) continue;
            ComPtr<IUnknown> element;
            EXPECT_EQ(page->FindAttachElement(MENU_ATTACH_AUDIO, element.Out()), S_OK);
            TMenuAudioData data;
            EXPECT_TRUE(ReadAudio(As<IMenuAudio>(element.Get(), IID_IMenuAudio).Get(), data));
            all.push_back(data);
        }
        return all;
    };
    TMenuAudioData music;
    music.Enabled = 1;
    music.File = u"/music/theme.mp3";
    music.End = 20000;
    music.Volume = 80;
    changes.clear();
    EXPECT_TRUE(editor->ApplyAudioToAllPages(music));
    const auto written = audioOfAllPages();
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(written.empty());
    for (const auto& data : written) {
        EXPECT_EQ(data.File, music.File);
        EXPECT_EQ(data.Volume, 80);
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().second, mcPageAudio);

    // A volume the model refuses: every page keeps what it had, and the caller hears of it.
    TMenuAudioData loud = music;
    loud.File = u"/music/other.mp3";
    loud.Volume = 150;
    EXPECT_FALSE(editor->ApplyAudioToAllPages(loud));
    // Compared with all the pages as first written, so a single page left with the file other.mp3
    // would be found.
    EXPECT_EQ(audioOfAllPages(), written);
}

TEST_F(MenuEditorTest, LabelTextAndFontsGoToTheirElements)
{
    Project project({1});
    Apply(project);
    auto* label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    auto text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
    ASSERT_TRUE(text);
    auto elementText = [&] {
        base::Bstr t;
        EXPECT_EQ(text->GetText(t.Out()), S_OK);
        return t.Str();
    };

    // Cleared, the label shows the placeholder and the element holds a single blank.
    Page().DeselectAll();
    Page().SelectItem(label);
    label->ClearCaption();
    EXPECT_TRUE(label->ShowsPlaceholder());
    EXPECT_EQ(elementText(), u" ");

    // A font with a positive LOGFONT height shows at its positive size and goes back positive.
    LOGFONTW lf;
    ASSERT_EQ(text->GetFont(&lf), S_OK);
    lf.lfHeight = 40;
    ASSERT_EQ(text->SetFont(&lf), S_OK);
    // Leaving the page and coming back builds the labels anew, which makes the editor read the
    // changed font from the element. Pointers to the old labels must not be used after this.
    mgr->EnterTitlePage();
    mgr->EnterMainPage();
    label = ItemsOf<TDVDMenuLabelEx2>().at(0);
    EXPECT_TRUE(label->NegativeFontSize);
    EXPECT_GT(label->Font()->Size(), 0);
    EXPECT_TRUE(label->ShowsPlaceholder()); // the blank text shows the placeholder again
    vcl::TFont font;
    font.SetName(u"DejaVu Serif");
    font.SetSize(30);
    // Red in a font's colour order. It comes back from the element unchanged, so no swap of red
    // and blue may happen on the way.
    font.SetColor(0x0000FF);
    label->ApplyFont(&font);
    text = As<IMenuTextElement>(label->GetElement(), IID_IMenuTextElement);
    ASSERT_EQ(text->GetFont(&lf), S_OK);
    // The sign is part of the setting, as LOGFONT gives a positive and a negative height different
    // meanings. The element had 40, so a new size of 30 must also be written as a positive height.
    EXPECT_GT(lf.lfHeight, 0);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Serif");
    DWORD rgb = 0;
    ASSERT_EQ(text->GetColor(&rgb), S_OK);
    EXPECT_EQ(rgb, 0x0000FFu);

    // One font for every text of the page.
    font.SetName(u"DejaVu Sans Mono");
    changes.clear();
    editor->ApplyFontToAll(&font);
    for (auto* each : ItemsOf<TDVDMenuLabelEx2>()) {
        EXPECT_EQ(each->Font()->Name(), u"DejaVu Sans Mono");
        auto t = As<IMenuTextElement>(each->GetElement(), IID_IMenuTextElement);
        ASSERT_EQ(t->GetFont(&lf), S_OK);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans Mono");
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().second, mcLabelFont);
}

TEST_F(MenuEditorTest, AFrameResourceOfTheTemplateGoesToEveryFrame)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    auto t = MakeModel<IMenuTemplate>(CLSID_MenuTemplate, IID_IMenuTemplate);
    ASSERT_EQ(t->LoadFromFile(Text(TemplatesFolder() + "/Amber/Template.ini").Get()), S_OK);
    base::Bstr picture, mask, highlight;
    TResLayout layout;
    // The call gets the address of MskLeft and fills the fields from there on, MskWidth among
    // them. Their order and type in TResLayout must therefore stay as the server writes them.
    ASSERT_EQ(t->GetResourceEx(0, picture.Out(), mask.Out(), highlight.Out(), &layout.MskLeft), S_OK);
    // The width is the divisor in the check of the frame's height below.
    ASSERT_GT(layout.MskWidth, 0);
    changes.clear();
    editor->ApplyFrameResourceToAll(picture.Str(), mask.Str(), highlight.Str(), &layout);
    const auto frames = ItemsOf<TDVDMenuFrameEx2>();
    ASSERT_EQ(frames.size(), 2u);
    for (auto* frame : frames) {
        auto link = frame->LinkElement();
        INT kind = -1;
        base::Bstr file;
        ASSERT_EQ(link->GetFrameFile(1, &kind, file.Out()), S_OK);
        EXPECT_EQ(file.Str(), mask.Str());
        const Pos size = SizeOf(frame->FrameElement());
        // The frame keeps its width and takes its height from the mask's proportion: a mask of 100
        // by 80 on a frame 150 wide gives 120.
        EXPECT_EQ(size.y, std::lround(static_cast<double>(layout.MskHeight) * size.x / layout.MskWidth));
        EXPECT_TRUE(frame->ContentImage());
    }
    // One report for each frame, with none for the page as a whole.
    EXPECT_EQ(changes.size(), frames.size());
    EXPECT_TRUE(editor->PageChanged);
}

TEST_F(MenuEditorTest, AFramesThumbnailIsReadAndSetForTheCustomizeDialog)
{
    Project project({1, 1});
    Apply(project);
    mgr->EnterTitlePage();
    // Entering the title page focuses the first frame, which belongs to title 0, so its file is
    // that of source 0.
    TDVDMenuFrameEx2* frame = editor->GetFocusedFrame();
    ASSERT_TRUE(frame);
    base::Bstr clip;
    ASSERT_EQ(As<IFileSrc>(project.Source(0).Get(), IID_IFileSrc)->GetFilePath(clip.Out()), S_OK);
    EXPECT_EQ(frame->GetThumbFile(), clip.Str());
    EXPECT_FALSE(frame->HasCustomThumbnail());

    // Without a target the picture goes nowhere, and the old portion comes back.
    LONGLONG start = -1, end = -1;
    int value = -1;
    ASSERT_TRUE(frame->GetLinkPortion(start, end, value));
    // Refused until SetThumbTarget has been called. The portion read next must equal the one from
    // before the attempt; after the target is set, the same call succeeds.
    EXPECT_FALSE(frame->SetLinkPortion(0, 1000, 2000));
    LONGLONG s2 = -1, e2 = -1;
    int v2 = -1;
    ASSERT_TRUE(frame->ReadThumbPortion(s2, e2, v2));
    EXPECT_EQ((std::vector<LONGLONG>{s2, e2}), (std::vector<LONGLONG>{start, end}));

    frame->SetThumbTarget(2);
    ASSERT_TRUE(frame->SetLinkPortion(0, 1000, 2000));
    ASSERT_TRUE(frame->ReadThumbPortion(s2, e2, v2));
    EXPECT_EQ((std::vector<LONGLONG>{s2, e2}), (std::vector<LONGLONG>{1000, 2000}));

    // A picture of the user's choice.
    const std::u16string png = base::Utf8ToUtf16(TemplatesFolder() + "/Amber/Frame.png");
    ASSERT_TRUE(frame->SetThumbSourceEx(png, 0, 0, 0, 1, 0));
    EXPECT_TRUE(frame->HasCustomThumbnail());
    EXPECT_FALSE(frame->CustomThumbIsVideo());
    EXPECT_EQ(frame->GetThumbFile(), png);
}

TEST_F(MenuEditorTest, ThePageBackgroundPictureGoesToEveryStateAndIsShown)
{
    Project project({1});
    Apply(project);
    int kind = -1;
    std::u16string before;
    ASSERT_TRUE(Page().GetBackgroundSource(1, kind, before));
    // Asks the page for its image on each call, because setting a picture may replace the image
    // object.
    auto shownPixel = [this] {
        ARGB colour = 0;
        GdipBitmapGetPixel(Page().BackgroundImage()->Bitmap()->NativeBitmap(), 40, 40, &colour);
        return colour;
    };
    const ARGB shownBefore = shownPixel();

    const std::u16string png = base::Utf8ToUtf16(TemplatesFolder() + "/Midnight/Background43.png");
    ASSERT_TRUE(Page().SetBackgroundPicture(png));
    std::u16string file;
    // One call sets the picture, yet each of the three states must name the new file.
    for (int state : {0, 1, 2}) {
        ASSERT_TRUE(Page().GetBackgroundSource(state, kind, file));
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(file, png);
    }
    EXPECT_NE(shownPixel(), shownBefore); // the blue of another template
}

TEST_F(MenuEditorTest, ADragHidesThePendingToolAndADoubleClickFollowsTheFramesTarget)
{
    Project project({2, 2});
    Apply(project);
    mgr->EnterTitlePage();
    user.WaitIdle();
    auto* frame = ItemsOf<TDVDMenuFrameEx2>().at(0);
    ASSERT_TRUE(frame->HasTarget);
    // Without this the request for the font bar would fall into the wait after the build, and
    // there would be no pending tool for the drag to cancel.
    now += 2500;
    editor->ShowFontBar(&Page(), frame);
    ASSERT_TRUE(editor->ToolTimer()->Enabled());
    const POINT from = Centre(frame);
    Drag(from, {from.x + 20, from.y + 10});
    EXPECT_FALSE(editor->ToolTimer()->Enabled());

    // The frame leads to the chapter page of its title.
    user.DoubleClick(Page(), Centre(frame));
    // Centre is worked out again in the click above because the drag has moved the frame.
    user.WaitIdle();
    EXPECT_EQ(editor->PageKind(), MENU_PAGE_CHAPTER);
    EXPECT_EQ(mgr->TitleIndex(), 0);
}

} // namespace
