// The transition manager: the process's transition list, the transition
// plug-ins of the TransitionPlugs folder beside this library, the list's
// cache file "TransitionConfig.dat" and the computation of transition frames.
//
// Init/DeInit are counted: the manager lives from the first InitCrossway until
// the matching last DeInitCrossway. An InitCrossway while it lives reuses it
// and keeps its list, so pointers from GetTransitionInfo stay valid. Every
// export takes the manager's one lock, so calls from several threads are
// serialised.
#pragma once

#include "TransitionPlugin.h"

extern "C" {

// Creates the manager (first user) or reuses it. `log` replaces the log
// callback (NULL: nothing is logged). 1, or 0 when it cannot be created.
DW_EXPORT int InitCrossway(TransitionLogFunc log);
// Ends one user's hold; the last one frees the manager. Always 1.
DW_EXPORT int DeInitCrossway();

// Computes frames->out at pos / total. Refuses (0, with a log line) a NULL
// set, parameter or pixel pointer, total 0 and pos above total. Id -1 copies
// `from` while pos < total / 2, then `to`.
DW_EXPORT int CalcTransitionEffect(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos,
                                   unsigned total);

// The list; entry 0 is "None" (id -1).
DW_EXPORT int GetTransitionCount();
DW_EXPORT int GetTransitionID(int index);
// *out = the manager's own entry (valid until the list changes), NULL when
// index is out of range.
DW_EXPORT void GetTransitionInfo(int index, TransitionInfo** out);
// Zero-fills cch units of buf, then copies the name cut to cch - 1 units.
DW_EXPORT void GetTransitionNameByIndex(int index, WCHAR* buf, int cch);
DW_EXPORT void GetTransitionNameByID(int id, WCHAR* buf, int cch);
DW_EXPORT void GetTransitionParameterByIndex(int index, int* rotate, int* tile);
DW_EXPORT void GetTransitionParameterByID(int id, int* rotate, int* tile);
DW_EXPORT void RemoveTransitionByIndex(int index);
DW_EXPORT void RemoveTransitionById(int id);

// The type list (one type per plug-in).
DW_EXPORT int GetTransitionTypeCount();
DW_EXPORT int GetTransitionTypeBaseID(int typeIndex);
// id / 300 on the id taken as unsigned; -1 while no manager exists.
DW_EXPORT int GetTransitionTypeIndexByID(int id);
DW_EXPORT void GetTransitionTypeName(int typeIndex, WCHAR* buf, int cch);

// Writes the cache file; 1 when written.
DW_EXPORT int SaveTransitionConfig();
// Rebuilds the list from the plug-ins and writes the cache file; the write's result.
DW_EXPORT int RestoreTransitionConfig();

} // extern "C"
