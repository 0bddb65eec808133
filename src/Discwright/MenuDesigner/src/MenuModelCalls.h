// Calls on the menu model's elements that the bound items, the design page
// and the menu editor share: queries, the composer's geometry and picture of
// an element, fonts as LOGFONTs, and a record of geometry writes that can
// put every value back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MenuDesigner/DiagramItem.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "vcl/Graphics.h"
#include "win32/WinGdi.h"

namespace menudesign {

// The play state: the state every design item shows and writes.
inline constexpr INT kDesignState = 1;
// The level of an element whose level cannot be read.
inline constexpr int kUnknownLevel = -10000;

template <typename T>
com::ComPtr<T> QueryAs(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> out;
    if (object && object->QueryInterface(iid, out.OutVoid()) < 0) out.Reset();
    return out;
}

// The composer's position and size of an element in the play state, first frame.
bool ComposerPos(IUnknown* element, int& x, int& y);
bool ComposerSize(IUnknown* element, int& width, int& height);
int OutputLevel(IUnknown* element);
// Renders the element's picture and hands it to show; false when either failed.
using TPictureSink = std::function<bool(const BITMAPINFOHEADER* header, const BYTE* bits)>;
bool RenderElement(IUnknown* element, const TPictureSink& show);

LOGFONTW FontToLogFont(vcl::TFont* font, bool negativeSize);
void LogFontToFont(const LOGFONTW& logFont, vcl::TFont* font);
// The font colour as the model's 0x00BBGGRR.
inline DWORD FontRgb(vcl::TColor color)
{
    return static_cast<DWORD>(color) & 0xFFFFFF;
}

// Size limits of a group's main item: heights between minH and maxH, widths in proportion.
SizeLimits ProportionalLimits(const TDiagramItem* item, int minH, int maxH);

// Geometry writes to elements in the design state, each after reading the
// old value; Undo writes the old values back, newest first.
class TModelWrites {
public:
    bool SetPos(IMenuVisionElement* element, int x, int y, bool alsoAlt = false);
    bool SetSize(IMenuVisionElement* element, int width, int height);
    bool SetAngle(IMenuVisionElement* element, double degrees);
    void Undo();
    void Keep() { m_undo.clear(); }

private:
    std::vector<std::function<void()>> m_undo;
};

} // namespace menudesign
