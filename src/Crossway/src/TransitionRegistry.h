// The manager's transition list, its type list (one type per plug-in), the
// plug-ins themselves and the list's cache file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TransitionPlugin.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "msxml/MsXml.h"

namespace crossway {

// One type of the type list: a plug-in library and its id range.
struct TransitionType {
    com::Module library;       // not loaded until needed
    std::u16string dllname;    // file name of the plug-in, "X.dll"
    INT baseId = 0;            // first id of BaseId .. BaseId + 299
    TransitionModule module{}; // the type list's name until the plug-in registers
};

class TransitionRegistry {
public:
    static constexpr size_t kMaxEntries = 10000;
    static constexpr size_t kMaxTypes = 50;
    static constexpr size_t kDllNameLength = 127;

    // `folder`: the folder of the manager's library, holding the cache file
    // and the plug-in folder "TransitionPlugs". Starts with the entry "None".
    explicit TransitionRegistry(std::string folder);
    ~TransitionRegistry();
    TransitionRegistry(const TransitionRegistry&) = delete;
    TransitionRegistry& operator=(const TransitionRegistry&) = delete;

    // The list.
    int Count() const { return static_cast<int>(m_entries.size()); }
    TransitionInfo* EntryAt(int index) const;
    int IndexOfId(int id) const;             // first entry holding id, -1 when none
    void ClearToFirst();                     // the list becomes "None" alone
    bool HeadIsNone() const;                 // entry 0 is still "None"
    bool Append(const TransitionInfo& info); // false when the list is full
    void RemoveAt(int index);

    // The type list, read once from the built-in type strings.
    int TypeCount() const { return m_typeCount; }
    TransitionType* TypeAt(int index) const;
    void ReadTypeList();

    // Loads the type's plug-in from the plug-in folder and lets it register.
    bool LoadPlugin(TransitionType& type);
    // Clears the list and fills it from every plug-in that loads.
    void RebuildFromPlugins();
    // The function computing id, asking the owning plug-in when the list
    // entry holds none; logs why there is none.
    TransitionFunc LookupTransitionFunc(int id);

    // The cache file "TransitionConfig.dat" in the folder.
    std::string ConfigPath() const;
    bool SaveConfig();
    // Reads the list entries from the cache file after the list has been
    // cleared. Returns false when the file cannot be loaded as XML or has no
    // root element; entries read before any later stop stay.
    bool LoadConfig();

private:
    // Replaces the one document slot with a new DOM document.
    IXMLDOMDocument* NewDocument();

    std::string m_folder;
    std::vector<std::unique_ptr<TransitionInfo>> m_entries;
    std::vector<std::unique_ptr<TransitionType>> m_types;
    int m_typeCount = -1;
    com::ComPtr<IXMLDOMDocument> m_document;
};

// The host's log function as the manager and the plug-ins use it.
void TransitionLogPrintf(const WCHAR* format, ...);

// Copies a wide text into a fixed field of `capacity` units, cut to
// capacity - 1 and terminated.
void CopyName(WCHAR* field, size_t capacity, std::u16string_view text);

// A decimal integer as the C library's wcstol reads it: leading white space
// and a sign allowed, ending at the first other character; no digits give 0.
long long LeadingInteger(std::u16string_view text);

} // namespace crossway
