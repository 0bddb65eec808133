/*
 * Prints a control through the handler the caller passes in, then lays the flat border over the
 * result in the same DC.
 */
#include "FlatBorder.h"

#include "LxControls/LxCommon.h"

using namespace vcl;

namespace lx {

void PrintWithFlatBorder(TWinControl& control, TMessage& m, const std::function<void(TMessage&)>& inherited, bool flat,
                         const RECT& rect, TColor inner, TColor outer)
{
    const bool buffered = control.DoubleBuffered();
    control.SetDoubleBuffered(false);
    try {
        inherited(m);
    } catch (...) {
        control.SetDoubleBuffered(buffered);
        throw;
    }
    control.SetDoubleBuffered(buffered);
    // WM_PRINT carries the target DC in WParam and the PRF_ option flags in LParam.
    auto dc = reinterpret_cast<HDC>(m.WParam);
    const bool visible = control.Visible() || !(m.LParam & PRF_CHECKVISIBLE);
    if (dc && visible && (m.LParam & PRF_NONCLIENT) && flat) DrawBorderFrame(dc, rect, inner, outer, false);
}

} // namespace lx
