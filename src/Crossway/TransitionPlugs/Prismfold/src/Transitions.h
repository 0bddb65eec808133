// The 23 transition functions of the plug-in, in id order 600 to 622.
#pragma once

#include "TransitionPlugin.h"

namespace prismfold {

#define PRISMFOLD_TRANSITION(name) int name(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)

PRISMFOLD_TRANSITION(Rotate3D);            // 600
PRISMFOLD_TRANSITION(RotateCube3D);        // 601
PRISMFOLD_TRANSITION(Rotate5_3D);          // 602
PRISMFOLD_TRANSITION(OpenDoor3D);          // 603
PRISMFOLD_TRANSITION(OpenTwoDoor3D);       // 604
PRISMFOLD_TRANSITION(Cube3D);              // 605
PRISMFOLD_TRANSITION(CubeFlyOut3D);        // 606
PRISMFOLD_TRANSITION(CubeFlyIn3D);         // 607
PRISMFOLD_TRANSITION(CubeAndDoor3D);       // 608
PRISMFOLD_TRANSITION(CubeFly3D);           // 609
PRISMFOLD_TRANSITION(PlaneFlyOut3D);       // 610
PRISMFOLD_TRANSITION(PlaneFlyIn3D);        // 611
PRISMFOLD_TRANSITION(PlaneFly3D);          // 612
PRISMFOLD_TRANSITION(StaticDissolve3D);    // 613
PRISMFOLD_TRANSITION(Crunch3D);            // 614
PRISMFOLD_TRANSITION(SpeedCrunch3D);       // 615
PRISMFOLD_TRANSITION(Swirl3D);             // 616
PRISMFOLD_TRANSITION(Swarp3D);             // 617
PRISMFOLD_TRANSITION(SwarpDissolve3D);     // 618
PRISMFOLD_TRANSITION(Melt3D);              // 619
PRISMFOLD_TRANSITION(RotateIn3D);          // 620
PRISMFOLD_TRANSITION(FlyIn3D);             // 621
PRISMFOLD_TRANSITION(CellRotate2_3D);      // 622

#undef PRISMFOLD_TRANSITION

} // namespace prismfold
