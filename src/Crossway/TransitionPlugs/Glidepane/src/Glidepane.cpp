// The "Slide" transition type: 38 transitions that move, squeeze, turn, fold
// or scatter the two pictures instead of blending them. Ids 300 to 337.
//
// The drawn transitions need GDI+ to have been started in the process; when a
// drawing call fails they return 0 rather than a half-drawn frame.
#include <atomic>

#include "SlideCommon.h"

namespace {

using namespace glidepane;

struct Entry {
    const char16_t* name;
    int id;
    int rotate;
    int tile;
    TransitionFunc function;
};

// Table order is enumeration order (320 stands before 319).
const Entry kEntries[] = {
    {u"Slide", 300, 1, 1, Slide},
    {u"Slide Zoom Out & Fade", 301, 0, 1, SlideZoomOutFade},
    {u"Slide Zoom In", 302, 0, 1, SlideZoomIn},
    {u"Slide Crush In", 303, 1, 1, SlideCrushIn},
    {u"Slide Corner Crush In", 304, 1, 1, SlideCornerCrushIn},
    {u"Slide Corner", 305, 1, 1, SlideCorner},
    {u"Slide 1", 306, 1, 1, Slide1},
    {u"Slide Zoom In & Fade", 307, 0, 1, SlideZoomInFade},
    {u"Slide Zoom Out 1", 308, 0, 1, SlideZoomOut1},
    {u"Slide Crush In 1", 309, 1, 1, SlideCrushIn1},
    {u"Slide Corner Crush In 1", 310, 1, 1, SlideCornerCrushIn1},
    {u"Slide Corner 1", 311, 1, 1, SlideCorner1},
    {u"Push", 312, 1, 0, Push},
    {u"SlideInterlace", 313, 1, 1, SlideInterlace},
    {u"Page", 314, 1, 1, Page},
    {u"Rotate In", 315, 0, 1, RotateIn},
    {u"Rotate Out", 316, 0, 1, RotateOut},
    {u"Rotate In 2", 317, 0, 1, RotateIn2},
    {u"Rotate Out 2", 318, 0, 1, RotateOut2},
    {u"Roll Rect Out", 320, 0, 1, RollRectOut},
    {u"Roll Rect In", 319, 0, 1, RollRectIn},
    {u"Roll Star In", 321, 0, 1, RollStarIn},
    {u"Roll Star Out", 322, 0, 1, RollStarOut},
    {u"Rotate Zoom In", 323, 0, 1, RotateZoomIn},
    {u"Rotate Zoom Out", 324, 0, 1, RotateZoomOut},
    {u"Open Door", 325, 1, 1, OpenDoor},
    {u"Close Door", 326, 1, 1, CloseDoor},
    {u"Open Two Door", 327, 1, 1, OpenTwoDoor},
    {u"Close Two Door", 328, 1, 1, CloseTwoDoor},
    {u"Rotate Door", 329, 1, 1, RotateDoor},
    {u"Overturn", 330, 1, 1, Overturn},
    {u"Bar 2", 331, 1, 0, Bar2},
    {u"Fly In", 332, 1, 0, FlyIn},
    {u"Canvas", 333, 0, 0, Canvas},
    {u"Four Cross", 334, 0, 1, FourCross},
    {u"Blur", 335, 0, 0, Blur},
    {u"Bar", 336, 1, 0, Bar},
    {u"Barn Door", 337, 1, 1, BarnDoor},
};
constexpr size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);

TransitionInfo MakeInfo(const Entry& e)
{
    TransitionInfo info{};
    for (size_t i = 0; e.name[i] && i + 1 < kTransitionNameLength; ++i) info.name[i] = e.name[i];
    info.id = e.id;
    info.rotate = e.rotate;
    info.tile = e.tile;
    info.function = e.function;
    return info;
}

struct Table {
    TransitionInfo records[kCount];
    Table()
    {
        for (size_t i = 0; i < kCount; ++i) records[i] = MakeInfo(kEntries[i]);
    }
};

const Table& Records()
{
    static const Table table;
    return table;
}

// Kept for the host; no transition writes a log line.
std::atomic<TransitionPrintfFunc> g_log{nullptr};

void EnumSlideTransitions(TransitionEnumProc proc, void* user)
{
    if (!proc) return;
    // Every record is offered, whatever the procedure answers.
    for (const TransitionInfo& info : Records().records) proc(&info, user);
}

TransitionFunc FindSlideTransition(int id)
{
    for (const TransitionInfo& info : Records().records)
        if (info.id == id) return info.function;
    return nullptr;
}

TransitionModule MakeModule()
{
    TransitionModule m{};
    const char16_t name[] = u"Slide";
    for (size_t i = 0; name[i]; ++i) m.name[i] = name[i];
    m.enumTransitions = EnumSlideTransitions;
    m.findTransitionFunc = FindSlideTransition;
    return m;
}

} // namespace

extern "C" DW_EXPORT int RegisterTransition(TransitionModule* module, TransitionPrintfFunc log)
{
    g_log = log;
    if (!module) return 0;
    static const TransitionModule descriptor = MakeModule();
    *module = descriptor;
    return 1;
}
