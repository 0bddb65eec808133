// Registration glue of the "D3D" transition plug-in: the table of its 23
// transitions, the module descriptor and the plug-in's one export.
#include "TransitionPlugin.h"
#include "TransitionRenderer.h"
#include "Transitions.h"

namespace prismfold {
namespace {

// Publishes the plug-in's transitions to a host. RegisterTransition fills the caller's descriptor
// with two function pointers: one walks this table through a callback, the other finds a row's
// function by its id. In the box, door and flip rows the third value is 1 exactly where the
// builder reads the direction.
constexpr TransitionInfo kTransitions[] = {
    {u"3D Rotate", 600, 1, 0, Rotate3D},
    {u"3D Rotate Cube", 601, 1, 0, RotateCube3D},
    {u"3D Rotate 5", 602, 1, 0, Rotate5_3D},
    {u"3D Open Door", 603, 1, 0, OpenDoor3D},
    {u"3D Open Two Door", 604, 1, 0, OpenTwoDoor3D},
    {u"3D Cube", 605, 1, 0, Cube3D},
    {u"3D Cube Fly Out", 606, 0, 0, CubeFlyOut3D},
    {u"3D Cube Fly In", 607, 0, 0, CubeFlyIn3D},
    {u"3D Cube And Door", 608, 1, 0, CubeAndDoor3D},
    {u"3D Cube Fly", 609, 0, 0, CubeFly3D},
    {u"3D Plane Fly Out", 610, 0, 0, PlaneFlyOut3D},
    {u"3D Plane Fly In", 611, 0, 0, PlaneFlyIn3D},
    {u"3D Plane Fly", 612, 0, 0, PlaneFly3D},
    {u"3D Static Disslove", 613, 0, 0, StaticDissolve3D},
    {u"3D Crunch", 614, 0, 0, Crunch3D},
    {u"3D Speed Crunch", 615, 0, 0, SpeedCrunch3D},
    {u"3D Swirl", 616, 0, 0, Swirl3D},
    {u"3D Swarp", 617, 0, 0, Swarp3D},
    {u"3D Swarp Disslove", 618, 0, 0, SwarpDissolve3D},
    {u"3D Melt", 619, 0, 0, Melt3D},
    {u"3D Rotate In", 620, 1, 0, RotateIn3D},
    {u"3D Fly In", 621, 1, 0, FlyIn3D},
    {u"3D Cell Rotate2", 622, 1, 0, CellRotate2_3D},
};

// Taken from the array itself, so a new row is enumerated and found without further changes here.
int TransitionCount()
{
    return static_cast<int>(sizeof kTransitions / sizeof kTransitions[0]);
}

void EnumD3dTransitions(TransitionEnumProc proc, void* user)
{
    if (!proc) return;
    // The callback gets pointers into the static table, not copies, and ends the walk by returning
    // false.
    for (int i = 0; i < TransitionCount(); ++i)
        if (!proc(&kTransitions[i], user)) return;
}

// Linear search; an id without a row gives null, which the caller has to check.
TransitionFunc FindD3dTransition(int id)
{
    for (int i = 0; i < TransitionCount(); ++i)
        if (kTransitions[i].id == id) return kTransitions[i].function;
    return nullptr;
}

constexpr TransitionModule kModule = {u"D3D", EnumD3dTransitions, FindD3dTransition};

} // namespace
} // namespace prismfold

extern "C" DW_EXPORT int RegisterTransition(TransitionModule* module, TransitionPrintfFunc log)
{
    // The log function is set before the null test, so it takes effect even when the call returns
    // 0.
    prismfold::SetLogFunction(log);
    if (!module) return 0;
    *module = prismfold::kModule;
    return 1;
}
