// The menu part of the project file: the template id, the aspect and every
// page with its elements and audio. Files inside the program folder are
// written relative to it, so a project never names where the program lives.
#pragma once

#include <string>
#include <vector>

#include "MenuMgr.h"

class XMLMake;
class XMLParse;

namespace vistaboard {

// What the reader left out or corrected so that the rest of the menu loads:
// where (the page and element) and what was wrong.
struct ReadNote {
    std::u16string where, what;
};

HRESULT WriteMenuState(const MenuState& state, XMLMake* maker, IUnknown* node, const std::string& programFolder);
// Reads everything before it answers. An element whose rectangle, font or
// layout cannot be used is left out (a group left with no element goes with
// it), a phase length beyond 0 .. kLongestPhase is brought into it, each with
// a note; anything else malformed fails the whole read and leaves `state` to
// be dropped.
HRESULT ReadMenuState(XMLParse* parser, IUnknown* node, const std::string& programFolder, MenuState& state,
                      std::vector<ReadNote>& notes);

} // namespace vistaboard
