/*
 * Keeps a project's parts together: writes them into one XML file, reads them back with rollback,
 * and passes undo and redo to each. Loads, saves and auto-saves take m_fileMutex first and the
 * project's m_lock second; new code that needs both must keep that order. m_lock guards the list
 * of parts and their changed flags, and the parts share it. The error list has a lock of its own,
 * so parts can append from other threads.
 */
#include "LedgerlyObj.h"

#include <algorithm>
#include <deque>

#include "Scrivel.h"
#include "base/WString.h"
#include "shared/XMLMake.h"
#include "shared/XMLParse.h"

namespace {

const WCHAR kRoot[] = u"DiscwrightProject";
const WCHAR kVersionAttribute[] = u"Version";
const WCHAR kVersion[] = u"1";
const WCHAR kSnapshot[] = u"Snapshot";

// Null marks a type the project does not know. AddProjectData refuses such a part, so the other
// callers can use the name unchecked.
const WCHAR* PartElement(_tagProjectDataType type)
{
    switch (type) {
    case PDT_WELLSPRING: return u"MediaSources";
    case PDT_OPTION: return u"Options";
    case PDT_MENUMGR: return u"MenuModel";
    }
    return nullptr;
}

// A node handed out by an XMLMake, closed when it goes.
class MadeNode {
public:
    MadeNode(XMLMake& maker, IXMLDOMNode* node) : m_maker(maker), m_node(node) {}
    MadeNode(const MadeNode&) = delete;
    MadeNode& operator=(const MadeNode&) = delete;
    ~MadeNode() { Close(); }
    IXMLDOMNode* Get() const { return m_node; }
    // Also called early, where a node must be finished before the document is taken out. The
    // destructor then calls CloseNode again, so that call has to accept a node already closed.
    void Close() { m_maker.CloseNode(&m_node); }

private:
    XMLMake& m_maker;
    IXMLDOMNode* m_node;
};

// A node handed out by an XMLParse, released when it goes.
class FoundNode {
public:
    FoundNode(XMLParse& parser, IXMLDOMNode* node) : m_parser(parser), m_node(node) {}
    FoundNode(const FoundNode&) = delete;
    FoundNode& operator=(const FoundNode&) = delete;
    ~FoundNode() { m_parser.ReleaseNode(&m_node); }
    IXMLDOMNode* Get() const { return m_node; }

private:
    XMLParse& m_parser;
    IXMLDOMNode* m_node;
};

// A part's state as the text of a small document of its own.
HRESULT CopyPart(IProjectData* part, std::u16string& xml)
{
    XMLMake maker(0, nullptr);
    MadeNode node(maker, maker.AddNode(nullptr, kSnapshot));
    if (!node.Get()) return E_OUTOFMEMORY;
    HRESULT hr = part->Write(&maker, node.Get());
    if (FAILED(hr)) return hr;
    // The node is closed before the text is taken from the maker.
    node.Close();
    return maker.GetXML(xml) ? S_OK : E_FAIL;
}

// The counterpart of CopyPart: finds the Snapshot element that it wrote and lets the part read
// from it.
HRESULT ReadCopy(IProjectData* part, const std::u16string& xml)
{
    XMLParse parser;
    if (!parser.LoadXML(xml.c_str())) return E_FAIL;
    FoundNode node(parser, parser.FindNode(nullptr, kSnapshot, 0));
    if (!node.Get()) return E_FAIL;
    return part->Read(&parser, node.Get());
}

} // namespace

struct LedgerlyObj::Shared {
    ProjectLock lock;
    ProjectErrorList errors;
};

// The locks and error lists of every document made, kept until the module
// goes (see m_lock).
LedgerlyObj::Shared& LedgerlyObj::NewShared()
{
    static std::mutex mutex;
    // A deque, because adding at its end never moves the existing entries: the parts hold raw
    // pointers to them, and a mutex cannot be moved. Entries are not removed, so each document
    // made adds one for the life of the module.
    static std::deque<Shared> all;
    std::lock_guard<std::mutex> hold(mutex);
    return all.emplace_back();
}

LedgerlyObj::LedgerlyObj() : LedgerlyObj(NewShared()) {}

// The timer's thread starts during construction, but calls AutoSave only once a target is set and
// saving is enabled, which takes a finished object.
LedgerlyObj::LedgerlyObj(Shared& shared)
    : m_lock(shared.lock), m_errors(shared.errors), m_autoSave([this](const std::u16string& path) { AutoSave(path); })
{
}

LedgerlyObj::~LedgerlyObj()
{
    // The list itself outlives the document, so its records are dropped here.
    m_errors.Clear();
}

// Each interface is a separate base with its own address, so the cast must come before the
// conversion to void*.
void* LedgerlyObj::FindInterface(REFIID iid)
{
    if (iid == IID_IProjectDoc) return static_cast<IProjectDoc*>(this);
    if (iid == IID_ILedgerly) return static_cast<ILedgerly*>(this);
    if (iid == IID_IErrorHandler) return static_cast<IErrorHandler*>(this);
    return nullptr;
}

// --- the project file ---

HRESULT LedgerlyObj::SaveProject(BSTR path)
{
    if (base::View(path).empty()) return E_INVALIDARG;
    std::lock_guard<std::mutex> file(m_fileMutex);
    return Write(std::u16string(base::View(path)));
}

HRESULT LedgerlyObj::LoadProject(BSTR path)
{
    if (base::View(path).empty()) return E_INVALIDARG;
    std::lock_guard<std::mutex> file(m_fileMutex);
    return Read(std::u16string(base::View(path)));
}

// The caller holds m_fileMutex. The project's lock is kept until the file is saved, so all
// elements show the project at one moment. A part that fails to write ends the call before Save,
// and the target is not touched.
HRESULT LedgerlyObj::Write(const std::u16string& path)
{
    std::lock_guard<ProjectLock> project(m_lock);
    XMLMake maker(1, u"UTF-8");
    MadeNode root(maker, maker.AddNode(nullptr, kRoot));
    if (!root.Get() || !maker.SetAttribute(root.Get(), kVersionAttribute, kVersion)) return E_FAIL;
    for (const Part& part : m_parts) {
        MadeNode element(maker, maker.AddNode(root.Get(), PartElement(part.type)));
        if (!element.Get()) return E_FAIL;
        HRESULT hr = part.data->Write(&maker, element.Get());
        if (FAILED(hr)) {
            KvLogF(u"[Ledgerly] %s could not be written to %s (0x%08X)", PartElement(part.type), path.c_str(), hr);
            return hr;
        }
    }
    root.Close();
    if (!maker.Save(path.c_str())) {
        KvLogF(u"[Ledgerly] the project could not be saved to %s", path.c_str());
        return E_FAIL;
    }
    return S_OK;
}

void LedgerlyObj::ReportLoadFailure(const std::u16string& path, const std::u16string& text)
{
    KvLogF(u"[Ledgerly] %s was not loaded: %s", path.c_str(), text.c_str());
    m_errors.Append({LEDGERLY_ERROR_LOAD, path, text});
}

HRESULT LedgerlyObj::Read(const std::u16string& path)
{
    // Parsing and the header checks come before the project's lock is taken, so a bad file neither
    // holds up the parts nor changes them.
    XMLParse parser;
    if (!parser.Load(path.c_str())) {
        ReportLoadFailure(path, u"not a readable XML document");
        return E_FAIL;
    }
    FoundNode root(parser, parser.FindNode(nullptr, kRoot, 0));
    if (!root.Get()) {
        ReportLoadFailure(path, u"not a project file");
        return E_FAIL;
    }
    std::u16string version;
    // The version is compared as text, so "01" or "1.0" is refused as well.
    if (!parser.GetAttribute(root.Get(), kVersionAttribute, version) || version != kVersion) {
        ReportLoadFailure(path, u"unknown format version");
        return E_FAIL;
    }

    std::lock_guard<ProjectLock> project(m_lock);
    // What the parts hold now, to put back should one of them fail to read.
    std::vector<std::u16string> copies(m_parts.size());
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // All copies are made before the first part reads; if one cannot be made, the load stops
        // with every part as it was.
        HRESULT hr = CopyPart(m_parts[i].data.Get(), copies[i]);
        if (FAILED(hr)) {
            ReportLoadFailure(path, std::u16string(PartElement(m_parts[i].type)) + u" could not be kept");
            return hr;
        }
    }
    // Parts may append records while they read. After a failed load those would describe content
    // that was rolled back, so the earlier list is put back and only the load failure added.
    const std::vector<ProjectErrorRecord> errorsBefore = m_errors.Records();

    for (size_t i = 0; i < m_parts.size(); ++i) {
        Part& part = m_parts[i];
        // The flag tells of the last undo or redo, which no longer applies once a load reaches the
        // part.
        part.changed = 0;
        FoundNode element(parser, parser.FindNode(root.Get(), PartElement(part.type), 0));
        if (!element.Get()) continue;
        HRESULT hr = part.data->Read(&parser, element.Get());
        if (SUCCEEDED(hr)) continue;
        // Includes part i itself, which may have changed before it failed. With three parts and a
        // failure in the second, i is 1: parts 0 and 1 are checked and the third, not yet read, is
        // skipped.
        for (size_t k = 0; k <= i; ++k) RestorePart(m_parts[k], copies[k]);
        m_errors.Clear();
        for (const ProjectErrorRecord& record : errorsBefore) m_errors.Append(record);
        ReportLoadFailure(path, PartElement(part.type));
        return hr;
    }
    return S_OK;
}

void LedgerlyObj::RestorePart(const Part& part, const std::u16string& copy)
{
    // A part that the load did not change is left alone: reading its copy
    // again would add to what it holds when its Read adds rather than replaces.
    std::u16string now;
    // If the present state cannot be written out for comparison, the copy is read back anyway.
    if (SUCCEEDED(CopyPart(part.data.Get(), now)) && now == copy) return;
    if (FAILED(ReadCopy(part.data.Get(), copy)))
        KvLogF(u"[Ledgerly] %s could not be put back after a failed load", PartElement(part.type));
}

// --- auto-save ---

void LedgerlyObj::AutoSave(const std::u16string& path)
{
    // Tries the lock instead of waiting, so a tick that meets a load or save is dropped, not
    // queued behind it. Write can still wait for the project's lock, for instance during an undo.
    std::unique_lock<std::mutex> file(m_fileMutex, std::try_to_lock);
    if (!file.owns_lock()) {
        KvLogF(u"[Ledgerly] auto-save to %s waits for the next tick: the project is being loaded or saved",
               path.c_str());
        return;
    }
    if (FAILED(Write(path))) KvLogF(u"[Ledgerly] auto-save to %s failed; trying again at the next tick", path.c_str());
}

HRESULT LedgerlyObj::EnableAutoSave(LONG on)
{
    m_autoSave.Enable(on != 0);
    return S_OK;
}

// Reports true as -1, the COM convention (VARIANT_TRUE), so callers should test for nonzero and
// not for 1.
HRESULT LedgerlyObj::IsAutoSaveEnabled(LONG* on)
{
    if (!on) return E_POINTER;
    *on = m_autoSave.Enabled() ? -1 : 0;
    return S_OK;
}

HRESULT LedgerlyObj::SetAutoSave(BSTR path, LONG seconds)
{
    // A period of 0 would be due at once each time, and the timer would save without pause.
    if (base::View(path).empty() || seconds < 1) return E_INVALIDARG;
    m_autoSave.Set(std::u16string(base::View(path)), seconds);
    return S_OK;
}

HRESULT LedgerlyObj::GetAutoSave(BSTR* path, LONG* seconds)
{
    if (!path || !seconds) return E_POINTER;
    std::u16string target = m_autoSave.Path();
    *path = target.empty() ? nullptr : base::AllocBstr(target);
    *seconds = m_autoSave.Seconds();
    return S_OK;
}

// --- the parts and their undo history ---

HRESULT LedgerlyObj::AddProjectData(IProjectData* part)
{
    if (!part) return E_INVALIDARG;
    _tagProjectDataType type{};
    HRESULT hr = part->GetProjectDataType(&type);
    if (FAILED(hr)) return hr;
    if (!PartElement(type)) return E_INVALIDARG;
    std::lock_guard<ProjectLock> project(m_lock);
    // The file holds one element per data type.
    if (std::any_of(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.type == type; })) return E_INVALIDARG;
    // The part joins the list only after it has accepted both the lock and the error list, so no
    // undo, load or save reaches a part that lacks them.
    if (FAILED(hr = part->SetCriticalSection(&m_lock))) return hr;
    if (FAILED(hr = part->SetErrorHandle(&m_errors))) return hr;
    m_parts.push_back({com::ComPtr<IProjectData>(part), type});
    return S_OK;
}

HRESULT LedgerlyObj::RemoveProjectData(IProjectData* part)
{
    std::lock_guard<ProjectLock> project(m_lock);
    // Compared by COM identity, since the caller's pointer may differ from the stored one for the
    // same object. A null part matches nothing and ends in E_INVALIDARG.
    auto found = std::find_if(m_parts.begin(), m_parts.end(),
                              [&](const Part& p) { return part && IsSameObject(p.data.Get(), part); });
    if (found == m_parts.end()) return E_INVALIDARG;
    // Gives up the document's reference only. The part still has its pointers to the lock and
    // error list, which stay valid because Shared outlives the document.
    m_parts.erase(found);
    return S_OK;
}

// Calls every part even after one fails, and returns the first failure. If three parts give S_OK,
// E_FAIL and E_INVALIDARG, the result is E_FAIL, the last two flags are 0, and what the first part
// did stays done.
HRESULT LedgerlyObj::Step(StepCall call, INT step)
{
    if (step < 0) return E_INVALIDARG;
    std::lock_guard<ProjectLock> project(m_lock);
    HRESULT result = S_OK;
    for (Part& part : m_parts) {
        LONG changed = 0;
        HRESULT hr = (part.data.Get()->*call)(step, &changed);
        part.changed = SUCCEEDED(hr) ? changed : 0;
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

HRESULT LedgerlyObj::UndoOperation(INT step)
{
    return Step(&IProjectData::PopOperation, step);
}

HRESULT LedgerlyObj::RedoOperation(INT step)
{
    return Step(&IProjectData::RepopOperation, step);
}

// Reading does not reset the flag, so it can be asked for repeatedly.
HRESULT LedgerlyObj::GetChangePart(INT type, LONG* changed)
{
    if (!changed) return E_POINTER;
    std::lock_guard<ProjectLock> project(m_lock);
    auto found = std::find_if(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.type == type; });
    if (found == m_parts.end()) return E_INVALIDARG;
    *changed = found->changed;
    return S_OK;
}

// --- the error list ---

HRESULT LedgerlyObj::GetErrorCount(LONG code, LONG* count)
{
    if (!count) return E_POINTER;
    // Works on a copy, so the list is not locked while counting.
    const auto records = m_errors.Records();
    *count = static_cast<LONG>(
        std::count_if(records.begin(), records.end(), [&](const ProjectErrorRecord& r) { return r.code == code; }));
    return S_OK;
}

HRESULT LedgerlyObj::GetErrorText(LONG code, INT index, BSTR* text)
{
    if (!text) return E_POINTER;
    *text = nullptr;
    if (index < 0) return E_INVALIDARG;
    for (const ProjectErrorRecord& record : m_errors.Records()) {
        if (record.code != code) continue;
        // The index counts only records of the wanted code. For codes A, B, A and index 1, the
        // first A lowers it to 0, B is skipped, and the second A matches.
        if (index-- == 0) {
            *text = base::AllocBstr(record.path);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The list has no removal by code, so it is emptied and the records of other codes are appended
// again in their old order.
HRESULT LedgerlyObj::ClearErrors(LONG code)
{
    std::lock_guard<ProjectLock> project(m_lock);
    auto records = m_errors.Records();
    m_errors.Clear();
    for (ProjectErrorRecord& record : records) {
        if (record.code != code) m_errors.Append(std::move(record));
    }
    return S_OK;
}
