// The 23 transition functions of the plug-in (TransitionFunc), in id order
// 600 to 622.
#pragma once

#include "TransitionPlugin.h"

namespace prismfold {

// Declares one entry point per effect, all with the same signature, so a caller can pick one by id
// and call it the same way. The tests step pos from 0 to total inclusive: pos 0 gives the from
// picture, except for 615, 616 and 621, and pos equal to total gives the to picture.
int Rotate3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);         // 600
// At half time the card is edge-on over transparent black, whereas 602, 609 and 612 leave opaque
// black there.
int RotateCube3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);     // 601
int Rotate5_3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);       // 602
int OpenDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);       // 603
// Directions 0 and 2 give equal frames, as do 1 and 3, so direction picks only the axis.
int OpenTwoDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);    // 604
int Cube3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);           // 605
int CubeFlyOut3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);     // 606
int CubeFlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);      // 607
int CubeAndDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);    // 608
int CubeFly3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);        // 609
int PlaneFlyOut3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);    // 610
int PlaneFlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);     // 611
int PlaneFly3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);       // 612
int StaticDissolve3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total); // 613
// The top-left texel lies on the disc's edge and keeps its alpha even at pos == total.
int Crunch3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);         // 614
int SpeedCrunch3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);    // 615
int Swirl3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);          // 616
int Swarp3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);          // 617
int SwarpDissolve3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);  // 618
int Melt3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);           // 619
// An unknown direction, such as 7, leaves the from picture at every position tested.
int RotateIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);       // 620
int FlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);          // 621
// The wave needs enough steps: with total 12 the last cells are still unfinished at pos 12, with
// total 30 they are done.
int CellRotate2_3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);   // 622

} // namespace prismfold
