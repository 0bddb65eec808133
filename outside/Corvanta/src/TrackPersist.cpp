// A track's clips in the project file: one "Clip" element per clip, in time
// order, with the clip's place, section, sound settings and source.
#include <cstdlib>

#include "Timeline.h"
#include "base/File.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace corvanta {

namespace {

std::u16string Number(long long v) { return base::IntToWStr(v); }

bool ParseNumber(const std::u16string& text, long long& out)
{
    std::string s = base::Utf16ToUtf8(text);
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != '\0') return false;
    out = v;
    return true;
}

// Reads a whole-number attribute; `fallback` when absent or not a number.
long long NumberAttribute(XMLParse* parser, IXMLDOMNode* node, const WCHAR* name, long long fallback)
{
    std::u16string text;
    long long v = fallback;
    if (parser->GetAttribute(node, name, text)) ParseNumber(text, v);
    return v;
}

bool SetNumber(XMLMake* maker, IXMLDOMNode* node, const WCHAR* name, long long v)
{
    return maker->SetAttribute(node, name, Number(v).c_str());
}

// The resource a saved clip names: opened again, or kept offline (and
// reported) when its file is missing or no longer opens.
HRESULT ResourceFor(const SessionPtr& session, INT kind, bool audio, const std::u16string& source, double seconds,
                    IMediaResource** out)
{
    if (kind == CLIP_KIND_TRANSITION) {
        ITransitionResource* t = nullptr;
        HRESULT hr = FindTransitionResource(source, &t);
        *out = t;
        return hr;
    }
    if (source.empty()) return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    if (kind == CLIP_KIND_PHOTO) {
        hr = OpenPhotoResource(source, out);
    } else {
        IAVResource* av = nullptr;
        hr = OpenAVResource(source, &av);
        *out = av;
    }
    if (SUCCEEDED(hr)) return hr;
    if (!base::FileExists(base::Utf16ToUtf8(source))) session->ReportMissingFile(source);
    INT type = kind == CLIP_KIND_PHOTO ? RESOURCE_TYPE_PHOTO : RESOURCE_TYPE_AV;
    return CreateOfflineResource(type, source, !audio, audio, seconds, out);
}

// A saved clip's named values.
std::map<std::u16string, INT> UserValuesOf(XMLParse* parser, IXMLDOMNode* element)
{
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
        bool ok = SetNumber(maker, clip, u"Kind", s.kind) && SetNumber(maker, clip, u"Audio", s.audio ? 1 : 0) &&
                  SetNumber(maker, clip, u"Start", p.start) && SetNumber(maker, clip, u"In", s.start) &&
                  SetNumber(maker, clip, u"Out", s.end) && SetNumber(maker, clip, u"Full", p.clip->GetFullLength()) &&
                  SetNumber(maker, clip, u"FadeIn", s.fadeIn) && SetNumber(maker, clip, u"FadeOut", s.fadeOut) &&
                  SetNumber(maker, clip, u"Volume", s.volume);
        const ResourceData& data = p.clip->Data();
        if (s.kind == CLIP_KIND_TRANSITION) ok = ok && maker->SetAttribute(clip, u"Transition", data.name.c_str());
        else ok = ok && maker->SetAttribute(clip, u"Path", data.path.c_str());
        for (const auto& [name, value] : p.clip->UserValues()) {
            IXMLDOMNode* entry = maker->AddNode(clip, u"UserValue");
            ok = ok && entry && maker->SetAttribute(entry, u"Name", name.c_str()) && SetNumber(maker, entry, u"Value", value);
            maker->CloseNode(&entry);
        }
        maker->CloseNode(&clip);
        if (!ok) return E_FAIL;
    }
    return S_OK;
}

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
    double full = UnitsToSeconds(NumberAttribute(parser, element, u"Full", s.end));
    std::u16string source;
    parser->GetAttribute(element, s.kind == CLIP_KIND_TRANSITION ? u"Transition" : u"Path", source);

    bool known = s.kind == CLIP_KIND_MEDIA || s.kind == CLIP_KIND_PHOTO || s.kind == CLIP_KIND_TRANSITION;
    com::ComPtr<IMediaResource> resource;
    com::ComPtr<IClip> clip;
    if (!known || FAILED(ResourceFor(m_session, s.kind, s.audio, source, full, resource.Out())) ||
        FAILED(CreateClipOf(m_session, s.kind, resource.Get(), s.audio, clip.Out())) ||
        FAILED(InsertClip(clip.Get(), start, nullptr)))
        return E_FAIL;
    ClipOf(clip.Get())->Restore(s, UserValuesOf(parser, element));
    return S_OK;
}

} // namespace corvanta
