/*
 * Wraps the element interfaces so that a failed query or call comes back as false or a fallback
 * level. The composer functions ask an element for ILayerloomItem and then read its play-state
 * position, size or picture. TModelWrites changes geometry through IMenuVisionElement instead:
 * each setter reads the old value, writes the new one and records a closure that Undo can run
 * later.
 */
#include "MenuModelCalls.h"

#include <cmath>

#include "base/WString.h"

namespace menudesign {

bool ComposerPos(IUnknown* element, int& x, int& y)
{
    auto item = QueryAs<ILayerloomItem>(element, IID_ILayerloomItem);
    INT ix = 0, iy = 0;
    // x and y are assigned after the call succeeds, so on false the caller's values stay as they
    // were.
    if (!item || item->GetOutputPos(MST_PLAY, 0, &ix, &iy) < 0) return false;
    x = ix;
    y = iy;
    return true;
}

bool ComposerSize(IUnknown* element, int& width, int& height)
{
    auto item = QueryAs<ILayerloomItem>(element, IID_ILayerloomItem);
    INT w = 0, h = 0;
    if (!item || item->GetOutputSize(MST_PLAY, 0, &w, &h) < 0) return false;
    width = w;
    height = h;
    return true;
}

int OutputLevel(IUnknown* element)
{
    auto item = QueryAs<ILayerloomItem>(element, IID_ILayerloomItem);
    INT level = 0;
    return item && item->GetOutputLevel(&level) >= 0 ? level : kUnknownLevel;
}

bool RenderElement(IUnknown* element, const TPictureSink& show)
{
    auto item = QueryAs<ILayerloomItem>(element, IID_ILayerloomItem);
    LONG* header = nullptr;
    BYTE* bits = nullptr;
    // A success code with a null header or null bits also counts as failure, so show can rely on
    // both pointers.
    if (!item || item->GetOutputImage(MST_PLAY, 0, &header, &bits) < 0 || !header || !bits) return false;
    return show(reinterpret_cast<const BITMAPINFOHEADER*>(header), bits);
}

LOGFONTW FontToLogFont(vcl::TFont* font, bool negativeSize)
{
    LOGFONTW lf;
    // The sign is forced whatever the font reports: with negativeSize a height of 16 or -16 gives
    // 16, without it both give -16.
    const int height = font->Height();
    // A negative point size is a positive LOGFONT height.
    lf.lfHeight = negativeSize ? (height < 0 ? -height : height) : (height > 0 ? -height : height);
    const vcl::TFontStyles style = font->Style();
    lf.lfWeight = (style & (1u << vcl::fsBold)) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & (1u << vcl::fsItalic)) ? 1 : 0;
    lf.lfUnderline = (style & (1u << vcl::fsUnderline)) ? 1 : 0;
    lf.lfStrikeOut = (style & (1u << vcl::fsStrikeOut)) ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(font->Charset());
    base::WStrCopy(lf.lfFaceName, LF_FACESIZE, font->Name());
    return lf;
}

void LogFontToFont(const LOGFONTW& lf, vcl::TFont* font)
{
    font->SetName(vcl::String(base::View(lf.lfFaceName)));
    font->SetHeight(lf.lfHeight);
    // Weights from FW_BOLD (700) up count as bold, so a weight of 600 comes back as regular.
    font->SetStyle((lf.lfWeight >= FW_BOLD ? 1u << vcl::fsBold : 0) | (lf.lfItalic ? 1u << vcl::fsItalic : 0) |
                   (lf.lfUnderline ? 1u << vcl::fsUnderline : 0) | (lf.lfStrikeOut ? 1u << vcl::fsStrikeOut : 0));
    font->SetCharset(lf.lfCharSet);
}

SizeLimits ProportionalLimits(const TDiagramItem* item, int minH, int maxH)
{
    // A 200 by 100 item has ratio 2, so minH 50 gives a minimum width of 100. A height of zero or
    // less falls back to ratio 1 and avoids the division.
    const double ratio = item->Height() > 0 ? item->Width() / item->Height() : 1.0;
    return {static_cast<float>(std::lround(ratio * minH)), static_cast<float>(minH),
            static_cast<float>(std::lround(ratio * maxH)), static_cast<float>(maxH)};
}

bool TModelWrites::SetPos(IMenuVisionElement* element, int x, int y, bool alsoAlt)
{
    INT oldX = 0, oldY = 0;
    if (!element || element->GetPos(kDesignState, &oldX, &oldY) < 0) return false;
    // The closure holds its own reference, which keeps the element alive until Undo or Keep drops
    // the record.
    com::ComPtr<IMenuVisionElement> keep(element);
    if (element->SetPos(kDesignState, x, y) < 0) return false;
    m_undo.push_back([keep, oldX, oldY] { keep->SetPos(kDesignState, oldX, oldY); });
    if (!alsoAlt) return true;
    // If this write fails, the main position has already changed, but its undo entry is recorded
    // and Undo can still put it back.
    if (element->SetAltPos(kDesignState, x, y) < 0) return false;
    m_undo.push_back([keep, oldX, oldY] { keep->SetAltPos(kDesignState, oldX, oldY); });
    return true;
}

bool TModelWrites::SetSize(IMenuVisionElement* element, int width, int height)
{
    INT oldW = 0, oldH = 0;
    if (!element || element->GetSize(&oldW, &oldH) < 0) return false;
    com::ComPtr<IMenuVisionElement> keep(element);
    if (element->SetSize(width, height) < 0) return false;
    m_undo.push_back([keep, oldW, oldH] { keep->SetSize(oldW, oldH); });
    return true;
}

bool TModelWrites::SetAngle(IMenuVisionElement* element, double degrees)
{
    DOUBLE old = 0;
    if (!element || element->GetAngle(&old) < 0) return false;
    com::ComPtr<IMenuVisionElement> keep(element);
    if (element->SetAngle(degrees) < 0) return false;
    m_undo.push_back([keep, old] { keep->SetAngle(old); });
    return true;
}

void TModelWrites::Undo()
{
    // The backward order matters for repeated writes: x moved from 10 to 20 to 30 records 10, then
    // 20, and replaying 20, then 10 ends at the first value.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) (*it)();
    m_undo.clear();
}

} // namespace menudesign
