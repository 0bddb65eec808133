// The menu part of the project file: the template id, the aspect and every
// page with its elements and audio. Files inside the program folder are
// written relative to it, so a project never names where the program lives.
#pragma once

#include <string>

#include "MenuMgr.h"

class XMLMake;
class XMLParse;

namespace vistaboard {

HRESULT WriteMenuState(const MenuState& state, XMLMake* maker, IUnknown* node, const std::string& programFolder);
// Reads everything before it answers; a malformed element fails the whole
// read and leaves `state` to be dropped.
HRESULT ReadMenuState(XMLParse* parser, IUnknown* node, const std::string& programFolder, MenuState& state);

} // namespace vistaboard
