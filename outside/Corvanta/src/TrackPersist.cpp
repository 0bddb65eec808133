// A track's clips in the project file: one "Clip" element per clip, in time
// order, with the clip's place, section, sound settings and source, and a
// "Processor" or "Caption" child for video and photo settings that differ
// from the defaults.
#include <cmath>
#include <cstdlib>

#include "Timeline.h"
#include "base/File.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace corvanta {

namespace {

std::u16string Number(long long v)
{
    return base::IntToWStr(v);
}

// Accepts only text that is a number as a whole, such as "12" or "-5". On failure `out` stays as
// it was, which NumberAttribute relies on to keep its fallback. A value too large for long long is
// clamped by strtoll and still accepted.
bool ParseNumber(const std::u16string& text, long long& out)
{
    std::string s = base::Utf16ToUtf8(text);
    // For empty text strtoll converts nothing and leaves `end` at the terminator, so without this
    // test the check below would let it pass as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // `end` is where the digits stopped: for "12px" it points at "p", so the text is refused
    // rather than read as 12.
    if (!end || *end != '\0') return false;
    out = v;
    return true;
}

// Reads a whole-number attribute; `fallback` when absent or not a number.
long long NumberAttribute(XMLParse* parser, IXMLDOMNode* node, const WCHAR* name, long long fallback)
{
    std::u16string text;
    long long v = fallback;
    // ParseNumber writes `v` only on success, so both a missing attribute and a malformed one
    // leave the fallback in place.
    if (parser->GetAttribute(node, name, text)) ParseNumber(text, v);
    return v;
}

bool SetNumber(XMLMake* maker, IXMLDOMNode* node, const WCHAR* name, long long v)
{
    return maker->SetAttribute(node, name, Number(v).c_str());
}

// Fractions and positions are kept as whole millionths.
long long Millionths(double v)
{
    // Rounds to the nearest whole number instead of cutting off, so a product that lands just
    // below an integer does not lose a millionth. 0.25 is stored as 250000.
    return std::llround(v * 1e6);
}
double FromMillionths(long long v)
{
    return double(v) / 1e6;
}

// Once the child element exists every setting is written, defaults included. False means that the
// element could not be added or an attribute could not be set.
bool WriteProcessor(XMLMake* maker, IXMLDOMNode* clip, const VideoSettings& v)
{
    IXMLDOMNode* e = maker->AddNode(clip, u"Processor");
    if (!e) return false;
    // These names are the file format: ReadProcessor looks up the same strings, so a rename on one
    // side alone makes the setting fall back to its default on load.
    const std::pair<const WCHAR*, long long> numbers[] = {{u"Zoom", v.zoom},
                                                          {u"CropLeft", v.cropLeft},
                                                          {u"CropTop", v.cropTop},
                                                          {u"CropRight", v.cropRight},
                                                          {u"CropBottom", v.cropBottom},
                                                          {u"Effect", v.effect},
                                                          {u"Interlacing", v.interlacing},
                                                          {u"Brightness", v.brightness},
                                                          {u"Contrast", v.contrast},
                                                          {u"Saturation", v.saturation},
                                                          {u"Mirror", v.mirror},
                                                          {u"Angle", v.angle},
                                                          {u"AngleA", v.angleA},
                                                          {u"AngleB", v.angleB},
                                                          {u"Watermark", v.watermark},
                                                          {u"Colour", v.colour},
                                                          {u"Size", v.size},
                                                          {u"Style", v.style},
                                                          {u"Left", Millionths(v.rect[0])},
                                                          {u"Top", Millionths(v.rect[1])},
                                                          {u"Right", Millionths(v.rect[2])},
                                                          {u"Bottom", Millionths(v.rect[3])},
                                                          {u"Opacity", v.opacity}};
    bool ok = true;
    // After the first failure `ok` stays false and the short circuit skips every later attribute,
    // though the loop itself runs to its end.
    for (const auto& [name, value] : numbers) ok = ok && SetNumber(maker, e, name, value);
    ok = ok && maker->SetAttribute(e, u"Image", v.imagePath.c_str()) &&
         maker->SetAttribute(e, u"Face", v.face.c_str()) && maker->SetAttribute(e, u"Text", v.text.c_str());
    // Reached on success and failure alike, so the element is closed whatever `ok` says.
    maker->CloseNode(&e);
    return ok;
}

// Follows the same pattern as WriteProcessor, with ReadCaption as the reader of these names. X and
// Y go through Millionths, the other numbers are stored as they are.
bool WriteCaption(XMLMake* maker, IXMLDOMNode* clip, const CaptionSettings& c)
{
    IXMLDOMNode* e = maker->AddNode(clip, u"Caption");
    if (!e) return false;
    bool ok = SetNumber(maker, e, u"Rotation", c.rotation) && SetNumber(maker, e, u"X", Millionths(c.x)) &&
              SetNumber(maker, e, u"Y", Millionths(c.y)) && SetNumber(maker, e, u"Colour", c.colour) &&
              SetNumber(maker, e, u"Size", c.size) && SetNumber(maker, e, u"Style", c.style) &&
              maker->SetAttribute(e, u"Text", c.text.c_str()) && maker->SetAttribute(e, u"Font", c.font.c_str());
    maker->CloseNode(&e);
    return ok;
}

// Saved settings go through the clip's own setters, so values a file holds
// outside their ranges are refused and the defaults stay.
void ReadProcessor(XMLParse* parser, IXMLDOMNode* e, IVideoClipProcessor* p)
{
    // Narrows to INT, which is enough for the watermark rectangle too: in millionths an INT
    // reaches to about 2147.
    auto n = [&](const WCHAR* name, long long fallback) { return INT(NumberAttribute(parser, e, name, fallback)); };
    // The string is returned by value and lives until the end of the calling expression, so the
    // pointer from Get() is good for that one setter call and must not be kept.
    auto text = [&](const WCHAR* name) {
        std::u16string t;
        parser->GetAttribute(e, name, t);
        return base::Bstr(t);
    };
    // The results of the setters are ignored from here on, so a refused value costs that one
    // setting and does not stop the rest from loading.
    p->SetZoomMode(n(u"Zoom", ZOOM_FIT));
    p->SetCropRect(n(u"CropLeft", 0), n(u"CropTop", 0), n(u"CropRight", 0), n(u"CropBottom", 0));
    p->SetEffect(n(u"Effect", 0));
    p->SetInterlacing(n(u"Interlacing", 0));
    p->SetBrightness(n(u"Brightness", 0));
    p->SetContrast(n(u"Contrast", 0));
    p->SetSaturation(n(u"Saturation", 0));
    p->SetMirror(n(u"Mirror", 0));
    p->SetRotation(n(u"Angle", 0), n(u"AngleA", 1), n(u"AngleB", 1));
    // Both kinds' values are kept, the chosen kind set last.
    auto setText = [&] {
        p->SetTextWatermark(text(u"Face").Get(), n(u"Colour", 0xFFFFFF), n(u"Size", 24), n(u"Style", 0),
                            text(u"Text").Get());
    };
    auto setImage = [&] { p->SetImageWatermark(text(u"Image").Get()); };
    const INT kind = n(u"Watermark", WATERMARK_NONE);
    if (kind == WATERMARK_TEXT) {
        setImage();
        setText();
    } else {
        // Also taken when no watermark was chosen; the test below then clears the choice that
        // these two calls made.
        setText();
        setImage();
    }
    // Must come after both setters, since either of them selects a watermark kind.
    if (kind != WATERMARK_TEXT && kind != WATERMARK_IMAGE) p->ClearWatermark();
    // Undoes Millionths: a saved Left of 250000 becomes 0.25.
    p->SetWatermarkRect(FLOAT(FromMillionths(n(u"Left", 0))), FLOAT(FromMillionths(n(u"Top", 0))),
                        FLOAT(FromMillionths(n(u"Right", 0))), FLOAT(FromMillionths(n(u"Bottom", 0))));
    p->SetWatermarkOpacity(n(u"Opacity", 100));
}

void ReadCaption(XMLParse* parser, IXMLDOMNode* e, IClipText* t)
{
    auto text = [&](const WCHAR* name) {
        std::u16string v;
        parser->GetAttribute(e, name, v);
        return base::Bstr(v);
    };
    t->SetRotation(INT(NumberAttribute(parser, e, u"Rotation", 0)));
    // The fallbacks are in stored form, so 10000000 means position 10.0. Unlike the watermark
    // rectangle, these values are not narrowed to INT before the division.
    t->SetCaptionPos(FromMillionths(NumberAttribute(parser, e, u"X", 10000000)),
                     FromMillionths(NumberAttribute(parser, e, u"Y", 10000000)));
    t->SetColor(INT(NumberAttribute(parser, e, u"Colour", 0x00FF00)));
    t->SetFontSize(INT(NumberAttribute(parser, e, u"Size", 12)));
    t->SetFontStyle(INT(NumberAttribute(parser, e, u"Style", 0)));
    t->SetText(text(u"Text").Get());
    t->SetFontName(text(u"Font").Get());
}

// The resource a saved clip names: opened again, or kept offline (and
// reported) when its file is missing or no longer opens.
HRESULT ResourceFor(const SessionPtr& session, INT kind, bool audio, const std::u16string& source, double seconds,
                    IMediaResource** out)
{
    // A transition is looked up by name and has no file behind it, so a failed lookup is returned
    // as it is and no offline resource takes its place.
    if (kind == CLIP_KIND_TRANSITION) {
        ITransitionResource* t = nullptr;
        HRESULT hr = FindTransitionResource(source, &t);
        *out = t;
        return hr;
    }
    // Refused before any attempt to open, so a clip without a source is neither reported as a
    // missing file nor given an offline resource.
    if (source.empty()) return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    if (kind == CLIP_KIND_PHOTO) {
        hr = OpenPhotoResource(source, out, TPictureCheck::Probe);
    } else {
        // A local of the exact type is needed because an IAVResource** does not convert to an
        // IMediaResource**; the pointer is handed on through `out` afterwards.
        IAVResource* av = nullptr;
        hr = OpenAVResource(source, &av);
        *out = av;
    }
    if (SUCCEEDED(hr)) return hr;
    // Only a path with no file is reported. A file that exists but fails to open goes offline
    // without a report.
    if (!base::FileExists(base::Utf16ToUtf8(source))) session->ReportMissingFile(source);
    INT type = kind == CLIP_KIND_PHOTO ? RESOURCE_TYPE_PHOTO : RESOURCE_TYPE_AV;
    // `seconds` comes from the clip's saved full length, as the file itself cannot be asked for it
    // here.
    return CreateOfflineResource(type, source, !audio, audio, seconds, out);
}

// A saved clip's named values.
std::map<std::u16string, INT> UserValuesOf(XMLParse* parser, IXMLDOMNode* element)
{
    // An entry without a name is skipped, one with an unreadable value counts as 0, and of two
    // entries with the same name the later one wins.
    std::map<std::u16string, INT> values;
    for (const com::ComPtr<IXMLDOMNode>& entry : parser->FindNodes(element, u"UserValue")) {
        std::u16string name;
        if (parser->GetAttribute(entry.Get(), u"Name", name))
            values[name] = INT(NumberAttribute(parser, entry.Get(), u"Value", 0));
    }
    return values;
}

} // namespace

HRESULT Track::WriteTrack(XMLMake* maker, IXMLDOMNode* node)
{
    if (!maker || !node) return E_POINTER;
    for (const Placement& p : Snapshot()) {
        IXMLDOMNode* clip = maker->AddNode(node, u"Clip");
        if (!clip) return E_FAIL;
        const ClipState& s = p.state;
        // "Start" is the place on the track, while "In" and "Out" bound the used section in source
        // time. A clip with Start 50, In 20 and Out 80 covers 50 to 110 on the track.
        bool ok = SetNumber(maker, clip, u"Kind", s.kind) && SetNumber(maker, clip, u"Audio", s.audio ? 1 : 0) &&
                  SetNumber(maker, clip, u"Start", p.start) && SetNumber(maker, clip, u"In", s.start) &&
                  SetNumber(maker, clip, u"Out", s.end) && SetNumber(maker, clip, u"Full", p.clip->GetFullLength()) &&
                  SetNumber(maker, clip, u"FadeIn", s.fadeIn) && SetNumber(maker, clip, u"FadeOut", s.fadeOut) &&
                  SetNumber(maker, clip, u"Volume", s.volume);
        const ResourceData& data = p.clip->Data();
        // ReadClip chooses between the two attribute names by the same test on the kind, so both
        // places must change together.
        if (s.kind == CLIP_KIND_TRANSITION)
            ok = ok && maker->SetAttribute(clip, u"Transition", data.name.c_str());
        else
            ok = ok && maker->SetAttribute(clip, u"Path", data.path.c_str());
        // Settings equal to a default-constructed object are left out; on load no child is found
        // and the new clip keeps its own defaults.
        if (s.video && !(*s.video == VideoSettings{})) ok = ok && WriteProcessor(maker, clip, *s.video);
        if (s.caption && !(*s.caption == CaptionSettings{})) ok = ok && WriteCaption(maker, clip, *s.caption);
        for (const auto& [name, value] : p.clip->UserValues()) {
            IXMLDOMNode* entry = maker->AddNode(clip, u"UserValue");
            ok = ok && entry && maker->SetAttribute(entry, u"Name", name.c_str()) &&
                 SetNumber(maker, entry, u"Value", value);
            maker->CloseNode(&entry);
        }
        maker->CloseNode(&clip);
        // Checked only after the clip element is closed. Clips written before the failing one stay
        // in the document.
        if (!ok) return E_FAIL;
    }
    return S_OK;
}

// One bad clip does not end the load: the others are still added and E_FAIL is returned at the
// end. Clips already on the track are not removed first.
HRESULT Track::ReadTrack(XMLParse* parser, IXMLDOMNode* node)
{
    if (!parser || !node) return E_POINTER;
    HRESULT result = S_OK;
    // One selection per list: a query per index would take time growing with
    // the square of the clip count.
    for (const com::ComPtr<IXMLDOMNode>& element : parser->FindNodes(node, u"Clip")) {
        if (FAILED(ReadClip(parser, element.Get()))) result = E_FAIL;
    }
    return result;
}

HRESULT Track::ReadClip(XMLParse* parser, IXMLDOMNode* element)
{
    ClipState s;
    s.kind = INT(NumberAttribute(parser, element, u"Kind", 0));
    s.audio = NumberAttribute(parser, element, u"Audio", 0) != 0;
    s.start = NumberAttribute(parser, element, u"In", 0);
    s.end = NumberAttribute(parser, element, u"Out", 0);
    s.fadeIn = INT(NumberAttribute(parser, element, u"FadeIn", 0));
    s.fadeOut = INT(NumberAttribute(parser, element, u"FadeOut", 0));
    s.volume = INT(NumberAttribute(parser, element, u"Volume", 100));
    LONGLONG start = NumberAttribute(parser, element, u"Start", 0);
    // Without a "Full" attribute the end of the used section serves as the full length.
    double full = UnitsToSeconds(NumberAttribute(parser, element, u"Full", s.end));
    std::u16string source;
    parser->GetAttribute(element, s.kind == CLIP_KIND_TRANSITION ? u"Transition" : u"Path", source);

    // Unknown kinds have to be stopped here, because ResourceFor would open anything that is
    // neither a transition nor a photo as an audio or video file.
    bool known = s.kind == CLIP_KIND_MEDIA || s.kind == CLIP_KIND_PHOTO || s.kind == CLIP_KIND_TRANSITION;
    com::ComPtr<IMediaResource> resource;
    com::ComPtr<IClip> clip;
    // The steps depend on each other and the short circuit keeps their order: resource, then clip,
    // then insertion. The first failure skips the rest.
    if (!known || FAILED(ResourceFor(m_session, s.kind, s.audio, source, full, resource.Out())) ||
        FAILED(CreateClipOf(m_session, s.kind, resource.Get(), s.audio, clip.Out())) ||
        FAILED(InsertClip(clip.Get(), start, nullptr)))
        return E_FAIL;
    Clip* restored = ClipOf(clip.Get());
    // `s` holds the section, fades and volume but no video or caption settings; those come from
    // the child elements read below.
    restored->Restore(s, UserValuesOf(parser, element));
    // Sound clips are left out, as the processor settings apply to the picture only.
    if (s.kind == CLIP_KIND_MEDIA && !s.audio) {
        for (const com::ComPtr<IXMLDOMNode>& e : parser->FindNodes(element, u"Processor"))
            ReadProcessor(parser, e.Get(), restored);
    }
    if (s.kind == CLIP_KIND_PHOTO) {
        for (const com::ComPtr<IXMLDOMNode>& e : parser->FindNodes(element, u"Caption"))
            ReadCaption(parser, e.Get(), restored);
    }
    return S_OK;
}

} // namespace corvanta
