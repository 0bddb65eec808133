/*
 * Helpers that controls share for drawing text, glyphs and skin states, and for reading captions
 * and skin items. They keep no state of their own: the caller passes in the canvas, picture or
 * skin part. GlyphSize tells how much room a glyph needs, and the drawing functions then paint at
 * the place the caller worked out.
 */
#include "ControlDraw.h"

#include <QChar>
#include <algorithm>

#include "LxControls/BitmapConvert.h"
#include "LxControls/LxButtons.h"
#include "base/WString.h"

using namespace vcl;

namespace lx {

// Font, background mode and text colour are put back afterwards, so the canvas's device context
// leaves as it came. The rect is not const because DrawTextW changes it when the flags hold
// DT_CALCRECT.
int CanvasDrawText(TCanvas* canvas, const String& text, RECT& rect, UINT flags)
{
    HDC dc = canvas->Handle();
    HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
    const int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
    return height;
}

// The first single ampersand decides, ignoring case; a double one is a literal "&" and is skipped.
// In "A&&B&C" the key is C. An ampersand at the very end marks nothing.
bool IsAccel(WCHAR key, const String& caption)
{
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return QChar(caption[i + 1]).toUpper() == QChar(key).toUpper();
    }
    return false;
}

UINT AlignmentFlag(TAlignment alignment)
{
    switch (alignment) {
    case taLeftJustify: return DT_LEFT;
    case taRightJustify: return DT_RIGHT;
    default: return DT_CENTER;
    }
}

// The picture comes first, then state 0 of the skin part. With neither, the size is 0 x 0.
SIZE GlyphSize(TPicture* picture, TControlSkinPart& glyphSkin)
{
    if (picture && picture->Graphic() && picture->Width() > 0) return SIZE{picture->Width(), picture->Height()};
    if (TSkinItemPart* part = glyphSkin.Part())
        if (TSkinItemState* state = part->GetState(0)) return SIZE{state->GetWidth(), state->GetHeight()};
    return SIZE{0, 0};
}

void DrawGlyphPicture(TCanvas* canvas, TPicture* picture, int x, int y, bool enabled)
{
    TGraphic* graphic = picture->Graphic();
    const RECT r{x, y, x + picture->Width(), y + picture->Height()};
    if (enabled) {
        canvas->Draw(x, y, graphic);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
        // A 32-bit bitmap keeps its alpha; others keep their transparent colour.
        auto grey = CreateGrayBitmap(bitmap, RECT{0, 0, bitmap->Width(), bitmap->Height()},
                                     bitmap->PixelFormat == pf32bit ? 2 : 1);
        canvas->Draw(x, y, grey.get());
        return;
    }
    DrawGraphicGrayscale(canvas, graphic, r);
}

void DrawSkinState(TCanvas* canvas, TControlSkinPart& skin, TSkinItemState* state, const RECT& rect)
{
    // Runs for a null state too, and before drawing, so that the frame read below belongs to this
    // state.
    skin.UpdateAnimator(state, true);
    if (state) state->Draw(canvas, rect, skin.Animator() ? skin.Animator()->Frame() : 0);
}

TFrameLayout FrameLayoutOf(TSkinItem* item)
{
    TFrameLayout layout;
    if (!item) return layout;
    TSkinItemPart* first = item->FindPart(0);
    // Part 2 is used just when part 0 is a "BUTTON" with at least three states and the item has at
    // least three parts. Otherwise part 0 applies, which may be null.
    if (item->PartCount() > 2 && first && first->StateCount() > 2 && base::ToUpper(first->Name) == u"BUTTON") {
        layout.applied = item->FindPart(2);
        layout.frameIsPart2 = layout.applied &&
                              (layout.applied->StateCount() < 3 || base::ToUpper(layout.applied->Name) == u"FRAME");
    } else {
        layout.applied = first;
    }
    return layout;
}

void DrawStateCentred(TCanvas* canvas, TSkinItemState* state, const RECT& rect)
{
    if (!state) return;
    const int w = state->GetWidth(), h = state->GetHeight();
    // The left edge is held at 0: a state 40 wide in a rect from 0 to 20 would start at -10. The
    // top has no such limit.
    const int x = std::max<int>(0, rect.left + (rect.right - rect.left - w) / 2);
    const int y = rect.top + (rect.bottom - rect.top - h) / 2;
    state->Draw(canvas, RECT{x, y, x + w, y + h});
}

} // namespace lx
