// Progress bars, the disc capacity bar and the track bars: their clamping
// rules and repaint steps as tables, the capacity bar's rounding, tick
// placement and value-from-position at the edges, and the thumb and cut
// marker events through mouse messages and the scripted user.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LxControls/DVDResRate.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/LxTrackBar.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using namespace lx;
using namespace std::chrono_literals;

namespace {

// Owns the form as a TCustomForm, the type MakeSampleForm's result is handled as here, and deletes
// it through that type.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<TCustomForm, FormDeleter>;

// The sample form "skinbars" (it loads the default skin), shown.
class BarsFormTest : public ::testing::Test {
protected:
    // Shows the form and lets it go idle before the test body starts, so pending start-up work is
    // not mixed with the repaints and events a test counts.
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("skinbars"));
        m_form->Show();
        m_user.WaitIdle();
    }
    template <typename T>
    T& Get(const String& name)
    {
        return m_user.ControlAs<T>(*m_form, name);
    }
    // Makes a control with the form as both owner and parent. A test may delete it early, as the
    // table loops do after each row; otherwise it goes with the form, also when an ASSERT leaves
    // the test in the middle of a row.
    template <typename T>
    T* Add(int width, int height)
    {
        auto* control = new T(m_form.get());
        control->SetBounds(10, 10, width, height);
        control->SetParent(m_form.get());
        return control;
    }
    // The three mouse helpers call Perform on the control directly, so no hit testing takes place
    // and x and y are the control's own coordinates. MAKELPARAM keeps 16 bits of each: an x of -20
    // travels as 0xFFEC, and the control has to read it back as a signed value.
    static void Press(TControl* c, int x, int y) { c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    static void Move(TControl* c, int x, int y) { c->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    static void Release(TControl* c, int x, int y) { c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

    // Declared before m_form: members are destroyed in reverse order, so the form is gone before
    // the scripted user is.
    testsupport::ScriptedUser m_user{2s};
    FormPtr m_form;
};

// ---------------------------------------------------------------- progress bars

// Counts the repaints a position change asks for.
template <class Bar>
class CountingBar : public Bar {
public:
    using Bar::Bar;
    // Counts first and then passes the call on, so the bar behaves as it does without the counter.
    void Invalidate() override
    {
        ++invalidations;
        Bar::Invalidate();
    }
    int invalidations = 0;
};

// Names the setter that a RangeStep row calls.
enum class Op { Min, Max, Position };
// One row: the setter and its argument, then the whole state expected afterwards. `changed` tells
// whether OnChange must fire exactly once or not at all.
struct RangeStep {
    Op op;
    int value;
    int min, max, position;
    bool changed;
};

// Runs the rows in order on a single bar, so a row starts from the state the row above left;
// moving or removing a row changes what the later ones must expect.
template <class Bar>
void RunRangeTable(TCustomForm* form)
{
    // The rule throughout is Min < Max with the position between them. In the Min 30 row, 10..50
    // at 10 becomes 30..50 and the position is pushed to 30. In the last rows the range
    // INT_MIN..31 is wider than an int can hold, and Max INT_MIN still has to stop at INT_MIN + 1
    // and pull the position from 30 down to it.
    const RangeStep steps[] = {
        {Op::Max, 0, 0, 1, 0, true}, // Max not above Min gives Min + 1
        {Op::Max, -10, 0, 1, 0, false},
        {Op::Max, 100, 0, 100, 0, true},
        {Op::Position, 150, 0, 100, 100, true}, // clamped to Max
        {Op::Position, 100, 0, 100, 100, false},
        {Op::Min, 120, 99, 100, 100, true}, // Min at or above Max stops at Max - 1
        {Op::Min, 99, 99, 100, 100, false},
        {Op::Min, 10, 10, 100, 100, true},
        {Op::Position, -5, 10, 100, 10, true}, // clamped to Min
        {Op::Max, 50, 10, 50, 10, true},
        {Op::Min, 30, 30, 50, 30, true}, // the position follows Min up
        {Op::Max, 30, 30, 31, 30, true},
        {Op::Min, INT_MIN, INT_MIN, 31, 30, true},
        {Op::Max, INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1, true},
    };
    auto bar = std::make_unique<Bar>(form);
    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    for (const RangeStep& s : steps) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(s.op) << " value " << s.value);
        const int before = changes;
        switch (s.op) {
        case Op::Min: bar->SetMin(s.value); break;
        case Op::Max: bar->SetMax(s.value); break;
        case Op::Position: bar->SetPosition(s.value); break;
        }
        EXPECT_EQ(bar->Min(), s.min);
        EXPECT_EQ(bar->Max(), s.max);
        EXPECT_EQ(bar->Position(), s.position);
        EXPECT_LT(bar->Min(), bar->Max());
        // A single event is expected even when one call moves both a limit and the position, and
        // none when clamping ends at the values already held.
        EXPECT_EQ(changes - before, s.changed ? 1 : 0);
    }
}

TEST_F(BarsFormTest, ProgressBarRangeNeverTurnsOver)
{
    RunRangeTable<TLxProgressBar>(m_form.get());
    RunRangeTable<TLxProgressBar2>(m_form.get());
}

// Checks that small position changes do not repaint. RepaintStep is the range divided by the
// width, here 10000 / 200 = 50 positions to a pixel.
template <class Bar>
void RunRepaintTable(TCustomForm* form)
{
    auto bar = std::make_unique<CountingBar<Bar>>(form);
    bar->SetWidth(200);
    bar->SetMax(10000); // after sizing: the step follows the range too
    EXPECT_EQ(bar->RepaintStep(), 50);
    // The distance counts from the last position that repainted, not from the previous one: after
    // the repaint at 60, 100 is only 40 away and stays silent, while 110 is 50 away and repaints.
    // 10000 repaints although it is just 10 past 9990, because a full bar must show as full; 9999
    // is then 1 away and does not.
    const struct {
        int position;
        bool repaints;
    } cases[] = {{10, false},  {40, false},   {60, true},    {100, false}, {110, true},
                 {9990, true}, {10000, true}, {9999, false}, {0, true}};
    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        // Cleared for each row, so that repaints asked for by sizing, by the new range or by
        // earlier rows are not counted.
        bar->invalidations = 0;
        const int before = changes;
        bar->SetPosition(c.position);
        EXPECT_EQ(bar->invalidations > 0, c.repaints);
        EXPECT_EQ(changes - before, 1); // every change is told, painted or not
    }
    bar->SetWidth(400);
    EXPECT_EQ(bar->RepaintStep(), 25);
    // A width of 0 must not lead to a division by zero; the step falls back to 1.
    bar->SetWidth(0);
    EXPECT_EQ(bar->RepaintStep(), 1);
    bar->SetWidth(10);
    bar->SetMax(100);
    EXPECT_EQ(bar->RepaintStep(), 10);
}

TEST_F(BarsFormTest, ProgressBarRepaintsOncePerPixel)
{
    RunRepaintTable<TLxProgressBar>(m_form.get());
    RunRepaintTable<TLxProgressBar2>(m_form.get());
}

TEST_F(BarsFormTest, ProgressBarsTakeTransparencyFromTheSkinAndLoadByClassName)
{
    auto& step = Get<TLxProgressBar>(u"StepProgress");
    auto& total = Get<TLxProgressBar2>(u"TotalProgress");
    ASSERT_NE(step.SkinPart(), nullptr);
    EXPECT_TRUE(step.Transparent()); // the default skin's bar is alpha-blended
    EXPECT_TRUE(total.Transparent());
    EXPECT_TRUE(total.DoubleBuffered());
    // The lookup that form loading depends on: a class name that is not registered would give null
    // here.
    for (const char16_t* name :
         {u"TLxProgressBar", u"TLxProgressBar2", u"TDVDResRate", u"TLxVideoTrackBar", u"TLxVolumeTrackBar"})
        EXPECT_NE(FindClass(name), nullptr);
    // Sets the name through the published property, with a part this skin does not have. The bar
    // must keep the name as given and simply have no part, instead of holding on to the old one.
    SetPropValue(&step, u"SkinName", u"ProgressBar(1)");
    EXPECT_EQ(step.SkinName(), u"ProgressBar(1)");
    EXPECT_EQ(step.SkinPart(), nullptr);
}

// ---------------------------------------------------------------- capacity bar

TEST_F(BarsFormTest, CapacityBarSegmentsAndOverBlock)
{
    // While the total fits, a segment is value * width / capacity: 1000 * 770 / 4483 = 171.8, so
    // 172. Past the capacity the scale becomes the total: with 8966 the mark is at 770 * 4483 /
    // 8966 = 385, and the segments share those 385 pixels, 2000 taking 86. With 4500 the mark
    // would be at 767, but 762 is expected, which keeps the over block 8 wide; on a bar 3 wide
    // that leaves nothing for the segments. A negative capacity counts as 0.
    const struct {
        const char* name;
        std::vector<int64_t> values;
        int64_t capacity;
        int width;
        std::vector<int> segments;
        int overLeft; // -1: no over block
    } cases[] = {
        {"within", {1000, 500, 2000}, 4483, 770, {172, 86, 344}, -1},
        {"twice", {2000, 1000, 5966}, 4483, 770, {86, 43, 256}, 385},
        {"mark near the end", {4500}, 4483, 770, {762}, 762},
        {"halves to even", {1, 3, 5}, 200, 100, {0, 2, 2}, -1},
        {"no capacity", {100, 0}, 0, 300, {0, 0}, 0},
        {"no capacity, no content", {0}, 0, 300, {0}, -1},
        {"negative capacity", {0}, -5, 300, {0}, -1},
        {"negative capacity, content", {10}, -5, 300, {0}, 0},
        {"narrow", {1000}, 500, 3, {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bar = Add<TDVDResRate>(c.width, 22);
        bar->SetHasSample(false);
        bar->SetMaxValue(c.capacity);
        for (int64_t v : c.values) bar->Items()->Add()->SetValue(v);
        bar->LayoutBar();
        // Segments must touch, each starting where the one before ended. Widths are rounded one by
        // one, not edges: in "within" the third is 343.5, so 344, and ends at 602, though its
        // exact edge is 601.2. The "halves" row gives 0.5, 1.5 and 2.5, which round to 0, 2 and 2.
        int x = 0;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            const RECT r = bar->Items()->Items(static_cast<int>(i))->SegmentRect;
            EXPECT_EQ(r.left, x) << "segment " << i;
            EXPECT_EQ(r.right - r.left, c.segments[i]) << "segment " << i;
            EXPECT_EQ(r.bottom - r.top, 22);
            x = r.right;
        }
        const RECT over = bar->OverRect();
        if (c.overLeft < 0) {
            // Without an over block only the empty width counts; where the empty rectangle lies is
            // left open.
            EXPECT_EQ(over.right - over.left, 0);
        } else {
            EXPECT_EQ(over.left, c.overLeft);
            EXPECT_EQ(over.right, c.width);
        }
        bar->Repaint(); // painting the same layouts must not fault either
        // Removed before the next row puts its own bar at the same place on the form.
        delete bar;
    }
}

TEST_F(BarsFormTest, CapacityBarSetItemValueMatchesIgnoringCase)
{
    auto& disc = Get<TDVDResRate>(u"DiscCapacity");
    // OverRect is read right after the setter with no LayoutBar between, so SetItemValue has to
    // bring the layout up to date itself.
    disc.SetItemValue(u"VIDEO", 4000);
    EXPECT_EQ(disc.Items()->Items(2)->Value(), 4000);
    EXPECT_GT(disc.OverRect().right, disc.OverRect().left); // 300 + 900 + 4000 > 4483
    // No item has this name. The loop runs up to the current Count, so it would also catch an item
    // added for the unknown name.
    disc.SetItemValue(u"Audio", 1);
    for (int i = 0; i < disc.Items()->Count(); ++i) EXPECT_NE(disc.Items()->Items(i)->Value(), 1);
    // 300 + 900 + 2100 = 3300 is below 4483 again, so the over block must disappear.
    disc.SetItemValue(u"video", 2100);
    EXPECT_EQ(disc.OverRect().right, disc.OverRect().left);
}

// ---------------------------------------------------------------- track bars

struct TrackEvents {
    // Plain events are counted; the cut range events also keep which marker they named, in the
    // order they came.
    int changing = 0, change = 0, trackDown = 0, trackUp = 0, cutDown = 0, cutUp = 0;
    std::vector<TCutPointer> cutChanging, cutChange;
};

// Puts counting handlers in place of the ones the bar had. They hold e by reference, so e has to
// live as long as the bar can still fire events.
void Record(TLxVideoTrackBar* bar, TrackEvents& e)
{
    bar->OnChanging = [&e](TObject*) { ++e.changing; };
    bar->OnChange = [&e](TObject*) { ++e.change; };
    bar->OnTrackButtonDown = [&e](TObject*) { ++e.trackDown; };
    bar->OnTrackButtonUp = [&e](TObject*) { ++e.trackUp; };
    bar->OnCutButtonDown = [&e](TObject*) { ++e.cutDown; };
    bar->OnCutButtonUp = [&e](TObject*) { ++e.cutUp; };
    bar->OnCutRangeChanging = [&e](TLxVideoTrackBar*, TCutPointer p) { e.cutChanging.push_back(p); };
    bar->OnCutRangeChange = [&e](TLxVideoTrackBar*, TCutPointer p) { e.cutChange.push_back(p); };
}

TEST_F(BarsFormTest, TrackBarSettersKeepRangesInOrder)
{
    enum Field { Min, Max, Pos, CutStart, CutEnd, Slide, Step };
    // The rows run in order on one bar, and the columns give its full state after each. `changing`
    // is the number of OnChanging calls in that step. Unlike the progress bars, Min may equal Max
    // here, and a limit on the wrong side of the other is dropped, not clamped. With the slide on,
    // the position is held within 20..80, so 5 becomes 20 and 95 becomes 80. Max 60 moves the cut
    // end and the position together and still raises one event.
    const struct {
        Field field;
        int value;
        int min, max, pos, cutStart, cutEnd, step;
        int changing;
    } steps[] = {
        {CutEnd, 80, 0, 100, 0, 0, 80, 1, 0},
        {CutStart, 90, 0, 100, 0, 80, 80, 1, 0}, // above CutEndPos: stores CutEndPos
        {CutStart, 20, 0, 100, 0, 20, 80, 1, 0},
        {CutEnd, 10, 0, 100, 0, 20, 20, 1, 0},  // below CutStartPos: stores CutStartPos
        {CutEnd, 200, 0, 100, 0, 20, 20, 1, 0}, // above Max: ignored
        {CutEnd, 80, 0, 100, 0, 20, 80, 1, 0},
        {Pos, 50, 0, 100, 50, 20, 80, 1, 1}, // programmatic: OnChanging only
        {Pos, 50, 0, 100, 50, 20, 80, 1, 0},
        {Slide, 1, 0, 100, 50, 20, 80, 1, 0},
        {Pos, 5, 0, 100, 20, 20, 80, 1, 1}, // kept at the nearer cut bound
        {Pos, 95, 0, 100, 80, 20, 80, 1, 1},
        {Slide, 0, 0, 100, 80, 20, 80, 1, 0},
        {Min, 150, 0, 100, 80, 20, 80, 1, 0}, // above Max: ignored
        {Max, 60, 0, 60, 60, 20, 60, 1, 1},   // cut end and position follow Max down
        {Max, 10, 0, 10, 10, 10, 10, 1, 1},   // the whole cut range follows
        {Min, 10, 10, 10, 10, 10, 10, 1, 0},
        {Max, 5, 10, 10, 10, 10, 10, 1, 0},  // below Min: ignored
        {Step, 0, 10, 10, 10, 10, 10, 1, 0}, // steps below 1 keep the previous step
        {Step, 5, 10, 10, 10, 10, 10, 5, 0},
        {Step, -3, 10, 10, 10, 10, 10, 5, 0},
    };
    auto* bar = Add<TLxVideoTrackBar>(360, 24);
    TrackEvents e;
    Record(bar, e);
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "field " << s.field << " value " << s.value);
        const int before = e.changing;
        switch (s.field) {
        case Min: bar->SetMin(s.value); break;
        case Max: bar->SetMax(s.value); break;
        case Pos: bar->SetPosition(s.value); break;
        case CutStart: bar->SetCutStartPos(s.value); break;
        case CutEnd: bar->SetCutEndPos(s.value); break;
        case Slide: bar->SetCutRangeSlide(s.value != 0); break;
        case Step: bar->SetTickStep(s.value); break;
        }
        EXPECT_EQ(bar->Min(), s.min);
        EXPECT_EQ(bar->Max(), s.max);
        EXPECT_EQ(bar->Position(), s.pos);
        EXPECT_EQ(bar->CutStartPos(), s.cutStart);
        EXPECT_EQ(bar->CutEndPos(), s.cutEnd);
        EXPECT_EQ(bar->TickStep(), s.step);
        EXPECT_EQ(e.changing - before, s.changing);
    }
    // OnChange is kept for the user's own moves; no setter in the table may raise it.
    EXPECT_EQ(e.change, 0);
}

TEST_F(BarsFormTest, TrackBarValueFromPositionAtTheEdges)
{
    // The default skin's thumb is 16 wide without margins: on a 360-pixel bar
    // its centre travels from 8 to 352.
    const struct {
        const char16_t* skin;
        int width;
        int x;
        int value;
    } cases[] = {
        {u"VideoTrackBar", 360, 8, 0},      {u"VideoTrackBar", 360, 352, 1000},
        {u"VideoTrackBar", 360, 180, 500},  {u"VideoTrackBar", 360, -1, 0},
        {u"VideoTrackBar", 360, 361, 1000}, {u"VideoTrackBar", 360, 359, 1000},
        {u"VideoTrackBar", 16, 8, 0}, // as narrow as the thumb: no travel
        {u"VideoTrackBar", 10, 5, 0},       {u"VideoTrackBar", 10, 11, 1000},
        {u"NoSuchTrackBar", 2, 1, 0}, // without a thumb part: x - 1 over width - 2
        {u"NoSuchTrackBar", 102, 51, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " x " << c.x);
        auto* bar = Add<TLxVideoTrackBar>(c.width, 24);
        bar->SetSkinName(c.skin);
        bar->SetMax(1000);
        EXPECT_EQ(bar->ThumbValueAt(c.x), c.value);
        // A press on the thumb grabs it; anywhere else the thumb jumps there.
        const RECT thumb = bar->ThumbRect();
        // PtInRect takes in the left and top edges but not the right and bottom ones. The position
        // is still 0, so the thumb stands at the left end, and a press that grabs it without
        // moving leaves 0.
        const bool onThumb = PtInRect(&thumb, POINT{c.x, 12}) != 0;
        Press(bar, c.x, 12);
        Release(bar, c.x, 12);
        EXPECT_EQ(bar->Position(), onThumb ? 0 : c.value);
        delete bar;
    }
}

TEST_F(BarsFormTest, TrackBarTicksFallOnMultiplesOfTheStepAtMostOnePerPixel)
{
    // The default groove has 8-pixel margins: on 360 pixels ticks spread over 343.
    const struct {
        int min, max, step, width;
        std::vector<int> values; // empty: too many to list
    } cases[] = {
        {0, 100, 10, 360, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {-25, 25, 10, 360, {-20, -10, 0, 10, 20}},
        {3, 9, 5, 360, {5}},
        {5, 5, 5, 360, {5}},
        {0, 100, 10, 10, {0}}, // narrower than the groove's margins
        {0, 10000, 1, 360, {}},
        {0, 2000000000, 7, 360, {}},
        {-2000000000, 2000000000, 1000, 360, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step << " width " << c.width);
        auto* bar = Add<TLxVideoTrackBar>(c.width, 24);
        // Max goes first because a Min above the current Max would be ignored; no Max in the table
        // is below the Min of 0 that a new bar has.
        bar->SetMax(c.max);
        bar->SetMin(c.min);
        bar->SetTickStep(c.step);
        const std::vector<TTrackTick> ticks = bar->Ticks();
        ASSERT_FALSE(ticks.empty());
        if (!c.values.empty()) {
            std::vector<int> values;
            for (const TTrackTick& t : ticks) values.push_back(t.Value);
            EXPECT_EQ(values, c.values);
        } else {
            // Offsets 0 to 343 give 344 pixel places at the most. The lower bound makes sure that
            // thinning still leaves the groove densely filled.
            EXPECT_GE(ticks.size(), 300u);
            EXPECT_LE(ticks.size(), 344u);
        }
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].Value % c.step, 0);
            EXPECT_GE(ticks[i].Value, c.min);
            EXPECT_LE(ticks[i].Value, c.max);
            if (i > 0) {
                // Strictly rising X is what proves that no two ticks share a pixel.
                EXPECT_GT(ticks[i].X, ticks[i - 1].X);
            }
        }
        delete bar;
    }
}

TEST_F(BarsFormTest, TrackBarOwnerDrawAsksPerTick)
{
    auto& bar = Get<TLxVideoTrackBar>(u"ChapterBar");
    bar.SetTickStyle(tkOwnerDraw);
    bar.Repaint(); // no handler: every tick is drawn
    std::vector<int> asked;
    // The handler's result decides whether its tick is drawn. It says yes to 300 alone, and the
    // comparison below shows that a refusal does not end the round: one repaint asks once for each
    // tick, in rising order.
    bar.OnDrawTick = [&](TLxVideoTrackBar*, POINT, int, int value) {
        asked.push_back(value);
        return value == 300;
    };
    bar.Repaint();
    EXPECT_EQ(asked, (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420, 480, 540, 600}));
}

TEST_F(BarsFormTest, TrackBarCutDragEvents)
{
    // 0..1000 on 400 pixels with 16-pixel markers: a marker's value is its
    // left x 1000 / 384, and it follows the mouse's x. The cut range starts at
    // 250..800 (the start marker's left at 96).
    const struct {
        const char* name;
        TCutPointer pointer;
        int toX;
        int cutStart, cutEnd;
        bool changed;
    } cases[] = {
        {"start moved", cpCutStart, 192, 500, 800, true},
        {"start back to where it was", cpCutStart, 96, 250, 800, false},
        {"start past the end", cpCutStart, 390, 800, 800, true},
        {"end beyond the right edge", cpCutEnd, 500, 250, 1000, true},
        {"end before the start", cpCutEnd, -20, 250, 250, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bar = Add<TLxVideoTrackBar>(400, 24);
        bar->SetMax(1000);
        bar->SetShowCuts(true);
        // The end is set first, because a start above the current end would be cut down to it.
        bar->SetCutEndPos(800);
        bar->SetCutStartPos(250);
        TrackEvents e;
        Record(bar, e);
        const RECT r = bar->CutRect(c.pointer);
        const int grabX = (r.left + r.right) / 2;
        const int grabY = (r.top + r.bottom) / 2;
        Press(bar, grabX, grabY);
        // A first move away from the start makes sure OnCutRangeChanging fires in each row, also
        // in the one that ends where it began: 104 + 40 = 144 gives 375 before the marker returns
        // to 250.
        Move(bar, grabX + 40, grabY);
        Move(bar, c.toX, grabY);
        Release(bar, c.toX, grabY);
        EXPECT_EQ(e.cutDown, 1);
        EXPECT_EQ(e.cutUp, 1);
        EXPECT_EQ(e.trackDown, 0);
        EXPECT_EQ(e.change, 0);
        EXPECT_EQ(e.changing, 0);
        EXPECT_EQ(bar->CutStartPos(), c.cutStart);
        EXPECT_EQ(bar->CutEndPos(), c.cutEnd);
        EXPECT_FALSE(e.cutChanging.empty());
        for (TCutPointer p : e.cutChanging) EXPECT_EQ(p, c.pointer);
        // The final event comes at most once for a drag, and only when the value at release
        // differs from the one at the press.
        EXPECT_EQ(e.cutChange, c.changed ? std::vector<TCutPointer>{c.pointer} : std::vector<TCutPointer>{});
        delete bar;
    }
}

TEST_F(BarsFormTest, ScriptedUserDragsTheSeekThumb)
{
    auto& seek = Get<TLxVideoTrackBar>(u"SeekBar");
    auto& volume = Get<TLxVolumeTrackBar>(u"VolumeBar");
    TrackEvents e;
    Record(&seek, e);
    const RECT thumb = seek.ThumbRect();
    const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // x 8 is half the thumb's width, the left end of its centre's travel, so the drag ends at 0.
    m_user.Drag(seek, seek, from, POINT{8, from.y});
    EXPECT_EQ(seek.Position(), 0);
    EXPECT_EQ(e.trackDown, 1);
    EXPECT_EQ(e.trackUp, 1);
    // A drag raises one OnChange, at its end. How many OnChanging calls come before depends on the
    // moves in between, so only a lower bound is checked.
    EXPECT_EQ(e.change, 1);
    EXPECT_GE(e.changing, 1);
    m_user.Click(seek, POINT{392, 12}); // on the groove: the thumb jumps there
    EXPECT_EQ(seek.Position(), 1000);
    EXPECT_EQ(e.change, 2);
    m_user.Click(volume, POINT{7, 7});
    EXPECT_EQ(volume.Position(), 0);
    m_user.MoveTo(seek, from);
    m_user.MoveTo(volume);
    EXPECT_FALSE(seek.ThumbHot());
}

} // namespace
