// A part of the project document: the project manager hands each part its
// lock and error list, drives its undo snapshots and has it write and read its
// element of the project XML.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "com/Unknwn.h"

class XMLMake;
class XMLParse;

// The project's parts. The type is the interface's 32-bit value, so that a
// part answering a value the project does not know is refused rather than
// undefined.
enum _tagProjectDataType : LONG {
    PDT_WELLSPRING = 0,
    PDT_OPTION = 1,
    PDT_MENUMGR = 2,
};

// Code of the error record of a media file that is missing: the path names it.
inline constexpr LONG PROJECT_ERROR_FILE_MISSING = 0x10000001;
// Code of a source of the project that could not be read and was left out:
// the path names its file or its alias, the text the reason.
inline constexpr LONG PROJECT_ERROR_SOURCE_UNREADABLE = 0x10000002;
// Code of a value of the menu part that could not be used, so that an element
// was left out or a value brought into range while the rest loaded: the path
// names the page and element, the text what was done.
inline constexpr LONG PROJECT_ERROR_MENU_VALUE = 0x10000003;

struct ProjectErrorRecord {
    LONG code = 0;
    std::u16string path;
    std::u16string text;
};

// The project's error list. Parts append to it from any thread (the editing
// platform reports missing files from its own), so every call takes its lock.
class ProjectErrorList {
public:
    void Append(ProjectErrorRecord record)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_records.push_back(std::move(record));
    }
    // Appends unless an equal record is there already (one missing file may
    // be reported by the platform and by the project reader); true when added.
    bool AppendOnce(ProjectErrorRecord record)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& r : m_records) {
            if (r.code == record.code && r.path == record.path && r.text == record.text) return false;
        }
        m_records.push_back(std::move(record));
        return true;
    }
    std::vector<ProjectErrorRecord> Records() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_records;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_records.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<ProjectErrorRecord> m_records;
};

// The project's critical section: recursive, as a critical section is.
using ProjectLock = std::recursive_mutex;

inline constexpr IID IID_IProjectData = MakeGuid("{EC854821-3F95-47A6-A01C-147B52C3CC0C}");

struct IProjectData : IUnknown {
    // The project's lock, held by the part around its undo operations and the
    // changes named by its owner; null → E_INVALIDARG.
    virtual HRESULT SetCriticalSection(ProjectLock* lock) = 0;
    virtual HRESULT GetProjectDataType(_tagProjectDataType* type) = 0;
    // Snapshot of the state after operation nOPID; snapshots below
    // nMinOPIDInStack are dropped.
    virtual HRESULT PushOperation(INT nOPID, INT nMinOPIDInStack) = 0;
    // Undo of nOPID; *pChanged is 1 when the state changed.
    virtual HRESULT PopOperation(INT nOPID, LONG* pChanged) = 0;
    // Redo of nOPID.
    virtual HRESULT RepopOperation(INT nOPID, LONG* pChanged) = 0;
    // The part's element of the project document (an IXMLDOMNode).
    virtual HRESULT Read(XMLParse* parser, IUnknown* node) = 0;
    virtual HRESULT Write(XMLMake* maker, IUnknown* node) = 0;
    virtual HRESULT SetErrorHandle(ProjectErrorList* errors) = 0;
    // Drops every snapshot but the base one.
    virtual HRESULT ResetOperation() = 0;

protected:
    ~IProjectData() = default;
};
