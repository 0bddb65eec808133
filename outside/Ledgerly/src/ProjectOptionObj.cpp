/*
 * Keeps one set of disc options behind get and set calls and acts as a project part that records
 * them in an undo history and moves them to and from XML. Setters change only the live values. A
 * push later compares nothing and simply stores the settled values and the live ones as one step,
 * which undo and redo put back. The part calls take the project's lock first, where one was given,
 * and then the object's own mutex. Keep that order in new code, since two threads taking them in
 * opposite orders would deadlock.
 */
#include "ProjectOptionObj.h"

#include <algorithm>
#include <charconv>

#include "base/WString.h"
#include "com/ComPtr.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace {

// Ties an XML element to an option and its inclusive range, so that Write and Read go through the
// same rows and cannot disagree on a name.
struct NumberField {
    const WCHAR* element;
    INT OptionValues::*field;
    INT low;
    INT high;
};

// The ranges repeat those passed by the setters below, so change both together: a value the setter
// takes but this table refuses would be saved and then fail to load.
const NumberField kNumberFields[] = {
    {u"Aspect", &OptionValues::aspect, 0, 1},
    {u"Quality", &OptionValues::quality, 0, 2},
    {u"VideoStandard", &OptionValues::videoStandard, 1, 2},
    {u"PlayMode", &OptionValues::playMode, 0, 2},
    {u"DiscType", &OptionValues::discType, 1, 2},
};
const WCHAR kVolumeLabel[] = u"VolumeLabel";

bool InRange(INT value, INT low, INT high)
{
    return value >= low && value <= high;
}

// XML 1.0 carries no control character other than tab, line feed and
// carriage return; a label holding one would make the project file unreadable.
bool CarriableLabel(std::u16string_view label)
{
    return std::none_of(label.begin(), label.end(),
                        [](char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
}

// Takes the whole text or nothing: "2" gives 2, while "", "2x", " 2" and a number too large for
// INT are refused.
bool ParseInt(const std::u16string& text, INT& value)
{
    std::string digits = base::Utf16ToUtf8(text);
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    return ec == std::errc() && ptr == end && !digits.empty();
}

com::ComPtr<IXMLDOMNode> AsNode(IUnknown* node)
{
    com::ComPtr<IXMLDOMNode> out;
    if (node) node->QueryInterface(IID_IXMLDOMNode, out.OutVoid());
    return out;
}

} // namespace

// The casts matter because the result travels as void*: each interface has its own base subobject,
// and the pointer must be that of the one asked for.
void* ProjectOptionObj::FindInterface(REFIID iid)
{
    if (iid == IID_IProjectOption) return static_cast<IProjectOption*>(this);
    if (iid == IID_IProjectData) return static_cast<IProjectData*>(this);
    return nullptr;
}

// Leaves the settled values and the steps alone, so the next push records the reset as a step that
// can be undone.
HRESULT ProjectOptionObj::ResetOptions()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values = OptionValues{};
    return S_OK;
}

HRESULT ProjectOptionObj::Get(INT OptionValues::*field, INT* out)
{
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_mutex);
    *out = m_values.*field;
    return S_OK;
}

// A value out of range is refused before the lock is taken and leaves the option as it was.
HRESULT ProjectOptionObj::Set(INT OptionValues::*field, INT value, INT low, INT high)
{
    if (!InRange(value, low, high)) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values.*field = value;
    return S_OK;
}

HRESULT ProjectOptionObj::GetAspect(INT* aspect)
{
    return Get(&OptionValues::aspect, aspect);
}
HRESULT ProjectOptionObj::GetQuality(INT* quality)
{
    return Get(&OptionValues::quality, quality);
}
HRESULT ProjectOptionObj::GetVideoStandard(INT* standard)
{
    return Get(&OptionValues::videoStandard, standard);
}
HRESULT ProjectOptionObj::GetPlayMode(INT* mode)
{
    return Get(&OptionValues::playMode, mode);
}
HRESULT ProjectOptionObj::GetDiscType(INT* type)
{
    return Get(&OptionValues::discType, type);
}

HRESULT ProjectOptionObj::GetVolumeLabel(BSTR* label)
{
    if (!label) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_mutex);
    *label = base::AllocBstr(m_values.volumeLabel);
    return S_OK;
}

HRESULT ProjectOptionObj::SetAspect(INT aspect)
{
    return Set(&OptionValues::aspect, aspect, 0, 1);
}
HRESULT ProjectOptionObj::SetQuality(INT quality)
{
    return Set(&OptionValues::quality, quality, 0, 2);
}
HRESULT ProjectOptionObj::SetVideoStandard(INT standard)
{
    return Set(&OptionValues::videoStandard, standard, 1, 2);
}
HRESULT ProjectOptionObj::SetPlayMode(INT mode)
{
    return Set(&OptionValues::playMode, mode, 0, 2);
}
HRESULT ProjectOptionObj::SetDiscType(INT type)
{
    return Set(&OptionValues::discType, type, 1, 2);
}

HRESULT ProjectOptionObj::SetVolumeLabel(BSTR label)
{
    std::u16string text(base::View(label));
    if (!CarriableLabel(text)) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values.volumeLabel = std::move(text);
    return S_OK;
}

// Gathers everything in a local copy first, so a getter that fails halfway leaves this object
// unchanged. The own mutex is taken only after the last call on the source: two objects copying
// from each other while holding theirs would deadlock.
HRESULT ProjectOptionObj::CopyOptions(IProjectOption* from)
{
    if (!from) return E_INVALIDARG;
    if (IsSameObject(from, static_cast<IProjectOption*>(this))) return S_OK;
    OptionValues v;
    base::Bstr label;
    HRESULT hr = S_OK;
    if (SUCCEEDED(hr)) hr = from->GetAspect(&v.aspect);
    if (SUCCEEDED(hr)) hr = from->GetQuality(&v.quality);
    if (SUCCEEDED(hr)) hr = from->GetVideoStandard(&v.videoStandard);
    if (SUCCEEDED(hr)) hr = from->GetPlayMode(&v.playMode);
    if (SUCCEEDED(hr)) hr = from->GetDiscType(&v.discType);
    if (SUCCEEDED(hr)) hr = from->GetVolumeLabel(label.Out());
    if (FAILED(hr)) return hr;
    v.volumeLabel = label.Str();
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values = std::move(v);
    return S_OK;
}

// --- the options as a project part ---

std::unique_lock<ProjectLock> ProjectOptionObj::HoldProject()
{
    ProjectLock* lock;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        lock = m_projectLock;
    }
    return lock ? std::unique_lock<ProjectLock>(*lock) : std::unique_lock<ProjectLock>();
}

// Needs m_mutex held by the caller.
void ProjectOptionObj::Settle(const OptionValues& values)
{
    m_values = values;
    m_settled = values;
}

HRESULT ProjectOptionObj::SetCriticalSection(ProjectLock* lock)
{
    if (!lock) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_projectLock = lock;
    // Joining a project: what was set until now is where its history starts.
    m_settled = m_values;
    return S_OK;
}

HRESULT ProjectOptionObj::GetProjectDataType(_tagProjectDataType* type)
{
    if (!type) return E_INVALIDARG;
    *type = PDT_OPTION;
    return S_OK;
}

// Records the change since the last push. From quality 1, setting 2 and pushing step 1 stores 1 to
// 2; setting 0 and pushing step 2 stores 2 to 0. If step 2 is then undone and step 3 pushed, step
// 2 is dropped because its id is above the current 1. Dropping ids from nOPID up also keeps the
// steps in rising order.
HRESULT ProjectOptionObj::PushOperation(INT nOPID, INT nMinOPIDInStack)
{
    if (nOPID < 0 || nMinOPIDInStack < 0) return E_INVALIDARG;
    auto project = HoldProject();
    std::lock_guard<std::mutex> hold(m_mutex);
    // Steps below the lowest kept go, and so does the redo branch.
    std::erase_if(m_steps, [&](const Step& s) { return s.id < nMinOPIDInStack || s.id > m_current || s.id >= nOPID; });
    m_steps.push_back({nOPID, m_settled, m_values});
    m_settled = m_values;
    m_current = nOPID;
    return S_OK;
}

// Step ids are shared across the project, so an id this part does not have, or is not at, is no
// error: it returns S_OK with *pChanged at 0.
HRESULT ProjectOptionObj::PopOperation(INT nOPID, LONG* pChanged)
{
    if (!pChanged) return S_OK;
    if (nOPID < 0) return E_INVALIDARG;
    *pChanged = 0;
    auto project = HoldProject();
    std::lock_guard<std::mutex> hold(m_mutex);
    auto step = std::find_if(m_steps.begin(), m_steps.end(), [&](const Step& s) { return s.id == nOPID; });
    if (step == m_steps.end() || nOPID != m_current) return S_OK;
    // Options changed after the last push are overwritten too. The step itself stays in the list,
    // for redo.
    Settle(step->before);
    // Relies on the rising order: the neighbour in front is the step before, and -1 means the
    // first step was undone.
    m_current = step == m_steps.begin() ? -1 : std::prev(step)->id;
    *pChanged = 1;
    return S_OK;
}

HRESULT ProjectOptionObj::RepopOperation(INT nOPID, LONG* pChanged)
{
    if (!pChanged) return S_OK;
    if (nOPID < 0) return E_INVALIDARG;
    *pChanged = 0;
    auto project = HoldProject();
    std::lock_guard<std::mutex> hold(m_mutex);
    // Already at this step, so there is nothing to redo.
    if (nOPID == m_current) return S_OK;
    auto step = std::find_if(m_steps.begin(), m_steps.end(), [&](const Step& s) { return s.id == nOPID; });
    if (step == m_steps.end()) return S_OK;
    Settle(step->after);
    m_current = nOPID;
    *pChanged = 1;
    return S_OK;
}

HRESULT ProjectOptionObj::ResetOperation()
{
    auto project = HoldProject();
    std::lock_guard<std::mutex> hold(m_mutex);
    m_steps.clear();
    m_settled = m_values;
    return S_OK;
}

HRESULT ProjectOptionObj::SetErrorHandle(ProjectErrorList* errors)
{
    // The options never report anything into the list.
    return errors ? S_OK : E_INVALIDARG;
}

HRESULT ProjectOptionObj::Write(XMLMake* maker, IUnknown* node)
{
    com::ComPtr<IXMLDOMNode> element = AsNode(node);
    if (!maker || !element) return E_INVALIDARG;
    auto project = HoldProject();
    OptionValues v;
    {
        // The mutex covers only the copy, so getters and setters are not held up while the XML is
        // built.
        std::lock_guard<std::mutex> hold(m_mutex);
        v = m_values;
    }
    for (const NumberField& f : kNumberFields) {
        std::u16string text = base::Utf8ToUtf16(std::to_string(v.*f.field));
        if (!maker->AddTextElement(element.Get(), f.element, text.c_str())) return E_FAIL;
    }
    return maker->AddTextElement(element.Get(), kVolumeLabel, v.volumeLabel.c_str()) ? S_OK : E_FAIL;
}

HRESULT ProjectOptionObj::Read(XMLParse* parser, IUnknown* node)
{
    com::ComPtr<IXMLDOMNode> element = AsNode(node);
    if (!parser || !element) return E_INVALIDARG;
    auto project = HoldProject();
    // Starts from the current options, so an element absent from the file keeps its present value.
    OptionValues v;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        v = m_values;
    }
    // Every value is checked before any is taken: a bad file changes nothing.
    for (const NumberField& f : kNumberFields) {
        std::u16string text;
        if (!parser->GetChildText(element.Get(), f.element, text)) continue;
        INT value = 0;
        if (!ParseInt(text, value) || !InRange(value, f.low, f.high)) return E_FAIL;
        v.*f.field = value;
    }
    std::u16string label;
    if (parser->GetChildText(element.Get(), kVolumeLabel, label)) v.volumeLabel = std::move(label);
    std::lock_guard<std::mutex> hold(m_mutex);
    // The loaded options become the base of the next step, so the load itself is not recorded as
    // an edit.
    Settle(v);
    return S_OK;
}
