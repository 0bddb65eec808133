// The records and function types shared by the transition manager, its
// transition plug-ins and the modules that ask for transition frames.
//
// Layout: the field order and the 64-unit UTF-16 names are fixed; integers
// are 32-bit. Pointers are the machine's (64-bit here), so the records are
// larger than on a 32-bit build: TransitionFrame 32 bytes, TransitionFrameSet
// 96, TransitionParam 12, TransitionInfo 152, TransitionModule 144. The
// static_asserts below hold every offset.
#pragma once

#include <cstddef>

#include "base/Types.h"

extern "C" {

// One 32-bit ARGB picture in caller memory (bytes blue, green, red, alpha).
// Row i begins at pixels + i * stride; stride may be negative (bottom-up
// storage). A copy of one row moves |stride| bytes.
struct TransitionFrame {
    BYTE* pixels;
    INT width;
    INT height;
    INT stride;
    INT reserved1;
    INT reserved2;
};

// Callers zero the set and give all three frames the same width and height.
struct TransitionFrameSet {
    TransitionFrame from; // read only
    TransitionFrame to;   // read only
    TransitionFrame out;  // written
};

struct TransitionParam {
    INT id;        // -1: "None", the cut the manager performs itself
    INT direction; // 0 to 3, used when the transition's rotate flag is set
    INT tiles;     // tiles along each side; below 2 means one tile
};

struct TransitionInfo;

// Computes the picture at progress pos / total (0 <= pos <= total, total > 0)
// from frames->from and frames->to into frames->out. 1 on success, 0 on failure.
typedef int (*TransitionFunc)(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);
// Called once per transition; 0 asks the plug-in to end the enumeration.
typedef int (*TransitionEnumProc)(const TransitionInfo* info, void* user);
// Calls proc for each transition in table order; nothing when proc is NULL.
typedef void (*EnumTransitions)(TransitionEnumProc proc, void* user);
// The function of one transition by id; NULL when the plug-in has none.
typedef TransitionFunc (*FindTransitionFunc)(int id);
// The host's printf-style log function as handed to plug-ins (wide printf
// directives: "%ls" wide string, "%u", "%d"); output is cut at 1023 units.
typedef void (*TransitionPrintfFunc)(const WCHAR* format, ...);
// The log callback a host gives the manager; NULL means no logging.
typedef void (*TransitionLogFunc)(const WCHAR* text);

inline constexpr int kTransitionNameLength = 64;

struct TransitionInfo {
    WCHAR name[kTransitionNameLength]; // NUL-terminated display name
    INT id;                            // unique in the system
    INT rotate;                        // non-zero: honours TransitionParam::direction
    INT tile;                          // non-zero: honours TransitionParam::tiles
    TransitionFunc function;           // NULL for list entries read from the cache file
};

struct TransitionModule {
    WCHAR name[kTransitionNameLength]; // type name: "Alpha", "Slide", "D3D"
    EnumTransitions enumTransitions;
    FindTransitionFunc findTransitionFunc;
};

// The one export of a plug-in, under the plain name "RegisterTransition":
// copies the plug-in's TransitionModule into *module and returns 1; returns 0
// and copies nothing when module is NULL.
typedef int (*RegisterTransitionFunc)(TransitionModule* module, TransitionPrintfFunc log);
DW_EXPORT int RegisterTransition(TransitionModule* module, TransitionPrintfFunc log);

} // extern "C"

// Id ranges: each type of the manager's type list owns BaseId .. BaseId + 299;
// the type index of an id is id / 300 taken as unsigned.
inline constexpr int kTransitionIdNone = -1;
inline constexpr unsigned kTransitionIdsPerType = 300;

static_assert(offsetof(TransitionFrame, width) == sizeof(void*));
static_assert(offsetof(TransitionFrame, reserved2) == sizeof(void*) + 16);
static_assert(sizeof(TransitionFrame) == 32);
static_assert(offsetof(TransitionFrameSet, to) == sizeof(TransitionFrame));
static_assert(offsetof(TransitionFrameSet, out) == 2 * sizeof(TransitionFrame));
static_assert(sizeof(TransitionParam) == 12);
static_assert(offsetof(TransitionInfo, id) == 128);
static_assert(offsetof(TransitionInfo, rotate) == 132);
static_assert(offsetof(TransitionInfo, tile) == 136);
static_assert(offsetof(TransitionInfo, function) == 144);
static_assert(sizeof(TransitionInfo) == 152);
static_assert(offsetof(TransitionModule, enumTransitions) == 128);
static_assert(offsetof(TransitionModule, findTransitionFunc) == 136);
static_assert(sizeof(TransitionModule) == 144);
