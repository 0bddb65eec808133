/*
 * Turns a template's page record into a PageState. BuildPage takes the look of the page from the
 * PageSpec, and its type, index, aspect and frame contents from the PagePlan. Rectangles go
 * through PlaceRect and text heights through Scale, so both shrink alike on a 16:9 page. One
 * counter deals out the levels in the order the elements are made: background, pictures, texts,
 * frames with their labels, buttons.
 */
#include "PageBuilder.h"

#include <algorithm>

#include "MenuTemplateFormat.h"

namespace vistaboard {
namespace {

// Cuts the name to 31 units so that the terminator still has a place: a face of 40 units keeps its
// first 31 and gets its zero at index 31.
void SetFace(FontRecord& font, std::u16string_view face)
{
    size_t n = std::min<size_t>(face.size(), 31);
    std::copy_n(face.begin(), n, font.face);
    font.face[n] = 0;
}

INT Scale(INT v, INT aspect)
{
    return aspect == 1 ? INT(v * 3 / 4) : v;
}

ElementData TextElement(const Rect& rect, DWORD argb, INT height, INT weight, std::u16string_view face,
                        std::u16string text, INT aspect)
{
    ElementData e;
    e.kind = MENU_ELEMENT_TEXT;
    e.rect = rect;
    e.argb = argb;
    // The height is stored negative. The lower bound matters at 16:9, where a height of 1 scales
    // to 3 / 4 = 0.
    e.font.height = -std::max<INT>(1, Scale(height, aspect));
    e.font.weight = weight;
    SetFace(e.font, face.empty() ? std::u16string_view(u"DejaVu Sans") : face);
    e.text = std::move(text);
    return e;
}

} // namespace

Rect PlaceRect(const Rect& d, INT aspect)
{
    if (aspect != 1) return d;
    // 16:9 keeps the proportions: three quarters of the size, centred.
    const INT side = (MENU_DESIGN_WIDTH - MENU_DESIGN_WIDTH * 3 / 4) / 2;
    // On a page 1024 wide, side is (1024 - 768) / 2 = 128, so 100,40,200,150 becomes
    // 203,30,150,112. A size of 1, which the loader accepts, would divide down to 0 without the
    // lower bound.
    return {side + d.x * 3 / 4, d.y * 3 / 4, std::max<INT>(1, d.w * 3 / 4), std::max<INT>(1, d.h * 3 / 4)};
}

PageState BuildPage(const TemplateData& data, const PageSpec& spec, const PagePlan& plan)
{
    PageState page;
    page.type = plan.type;
    page.index = plan.index;
    std::copy(std::begin(plan.range), std::end(plan.range), page.range);
    std::copy(std::begin(spec.durations), std::end(spec.durations), page.durations);
    page.transition = spec.transition;
    page.selected = spec.selected;
    page.activated = spec.activated;
    INT level = 0;

    ElementData back;
    back.kind = MENU_ELEMENT_PICTURE;
    back.background = true;
    back.level = level++;
    back.rect = {0, 0, MENU_DESIGN_WIDTH, plan.aspect == 1 ? MENU_DESIGN_HEIGHT_16X9 : MENU_DESIGN_HEIGHT_4X3};
    if (!spec.video.empty()) {
        back.fileKind = 1;
        back.file = spec.video;
        back.start = spec.videoStart;
        back.end = spec.videoEnd;
    } else {
        back.file = spec.background[plan.aspect == 1 ? 1 : 0];
    }
    page.free.push_back(back);

    for (const PictureSpec& p : spec.pictures) {
        ElementData e;
        e.kind = MENU_ELEMENT_PICTURE;
        e.level = level++;
        e.rect = PlaceRect(p.rect, plan.aspect);
        e.file = p.file;
        page.free.push_back(e);
    }
    for (const TextSpec& t : spec.texts) {
        ElementData e = TextElement(PlaceRect(t.rect, plan.aspect), t.argb, t.height, t.weight, t.face, t.text,
                                    plan.aspect);
        e.level = level++;
        page.free.push_back(e);
    }

    const auto& frameRes = data.resources[0];
    // The shorter list decides: six frames in the template and four slots in the plan give four
    // groups.
    for (size_t i = 0; i < plan.frameSlots.size() && i < spec.frames.size(); ++i) {
        const FrameSlot& slot = plan.frameSlots[i];
        ElementData frame;
        frame.kind = MENU_ELEMENT_FRAME;
        frame.level = level++;
        frame.rect = PlaceRect(spec.frames[i], plan.aspect);
        frame.title = slot.title;
        frame.chapter = slot.chapter;
        if (frameRes) {
            frame.file = frameRes->picture;
            frame.mask = frameRes->mask;
            frame.highlight = frameRes->highlight;
            frame.layout = frameRes->layout;
            frame.hasLayout = frameRes->hasLayout;
        }
        GroupState group;
        group.elements.push_back(frame);
        if (spec.frameLabels) {
            // The label is laid out from the unscaled frame and placed once; starting from
            // frame.rect would shrink it twice at 16:9. Frame 10,10,200,150 with height 24 gives
            // the label -10,164,240,36.
            const Rect& f = spec.frames[i];
            Rect label{f.x - 20, f.y + f.h + 4, f.w + 40, spec.labelHeight * 3 / 2};
            ElementData text = TextElement(PlaceRect(label, plan.aspect), spec.labelArgb, spec.labelHeight, 400, u"",
                                           slot.label, plan.aspect);
            text.level = level++;
            group.elements.push_back(text);
        }
        page.frames.push_back(std::move(group));
    }

    for (const ButtonSpec& b : spec.buttons) {
        ElementData button;
        button.kind = MENU_ELEMENT_PICTURE;
        button.level = level++;
        button.rect = PlaceRect(b.rect, plan.aspect);
        button.file = b.picture;
        button.highlight = b.highlight;
        // Each button is a group of one element that carries the template's action number.
        page.buttons.push_back(GroupState{b.action, {button}});
    }

    page.audio.file = spec.audio;
    page.audio.start = spec.audioStart;
    page.audio.end = spec.audioEnd;
    page.audio.repeat = spec.audioRepeat;
    page.audio.fadeIn = spec.fadeIn;
    page.audio.fadeOut = spec.fadeOut;
    page.audio.volume = spec.audioVolume;
    page.audio.enabled = spec.audio.empty() ? 0 : 1;
    return page;
}

} // namespace vistaboard
