// The skin engine: the current skin folder, skin files loaded on demand,
// every loaded item findable by name (without regard to letter case, also
// for file names on this case-sensitive file system), pictures shared by
// name, change notifications on reload, and the language id the parts'
// language maps use. Also the record a skinned control embeds to bind itself
// to a part, and the text form of a part reference ("Name(id)").
//
// GUI thread only; nothing here takes a lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "LxControls/SkinObjects.h"

namespace lx {

class TControlSkinFrameAnimator;

class TSkinFile {
public:
    explicit TSkinFile(TLxSkinEngine* engine) : Engine(engine) {}
    // Removes this file's items from the engine's list (unless the engine is going).
    ~TSkinFile();
    TSkinFile(const TSkinFile&) = delete;
    TSkinFile& operator=(const TSkinFile&) = delete;

    TLxSkinEngine* Engine;
    std::vector<std::unique_ptr<TSkinItem>> Items;
    String FileName;
    String Folder;
    TSkinImageRef Graphic;

    // True when the document had at least one Item element.
    bool LoadFromFile(const String& name);

private:
    void ClearItems();
};

// The source of skins: enumerate, select, open a file's XML, load a picture.
class TLxSkinReader {
public:
    virtual ~TLxSkinReader() = default;
    using TEnumSkinsCallback = std::function<bool(const String& name, const String& folder)>;
    virtual int EnumSkins(const TEnumSkinsCallback& callback) = 0;
    virtual bool SelectSkin(const String& name) = 0;
    virtual IXMLDocument OpenSkinXML(const String& name) = 0;
    virtual std::unique_ptr<vcl::TGraphic> LoadGraphic(const String& name, const String& type, int kind,
                                                       const String& folder) = 0;
};

// Skins as folders of "Skin" in the program folder.
class TLxFileSkinReader : public TLxSkinReader {
public:
    explicit TLxFileSkinReader(TLxSkinEngine* engine) : Engine(engine) {}
    TLxSkinEngine* Engine;
    String BaseFolderName = u"Skin";
    String SkinName;
    String DefaultExt = u"xml";
    const String& SkinFolder() const { return m_skinFolder; }
    // Stores a different folder and reloads the engine.
    void SetSkinFolder(const String& folder);

    int EnumSkins(const TEnumSkinsCallback& callback) override;
    bool SelectSkin(const String& name) override;
    IXMLDocument OpenSkinXML(const String& name) override;
    std::unique_ptr<vcl::TGraphic> LoadGraphic(const String& name, const String& type, int kind,
                                               const String& folder) override;
    // The path a skin file name resolves to (before the existence check).
    String SkinFilePath(const String& name) const;
    // The path a picture name resolves to, given the referring file's folder.
    String GraphicPath(const String& name, const String& folder) const;

private:
    String m_skinFolder;
};

// Phase 0 and then phase 1 after every reload; objects of the old skin are
// still readable during both.
using TSkinChangeHandler = std::function<void(TLxSkinEngine* engine, BYTE phase)>;

class TLxSkinEngine {
public:
    TLxSkinEngine();
    ~TLxSkinEngine();
    TLxSkinEngine(const TLxSkinEngine&) = delete;
    TLxSkinEngine& operator=(const TLxSkinEngine&) = delete;

    TSkinItem* FindItem(const String& name);
    bool LoadSkinFile(const String& name);
    // FindItem, then one attempt to load the file of that name; a name that
    // still finds nothing is remembered until the next reload.
    TSkinItem* GetItem(const String& name);
    TSkinItemPart* GetItemPart(const String& name, int32_t partId);
    // owner identifies the handler for uniqueness and removal.
    bool AddChangeHandler(const void* owner, TSkinChangeHandler handler);
    bool RemoveChangeHandler(const void* owner);
    int Reload();
    void SetSkinPath(const String& folder);
    const String& SkinPath() const { return m_reader->SkinFolder(); }
    void AddSharedImage(const String& name, std::unique_ptr<vcl::TGraphic> picture);
    vcl::TGraphic* FindSharedImage(const String& name) const;
    void DropSharedImage(const String& name);
    // True the first time since the last reload that the picture of this
    // name failed to open (the failure is then worth a log line).
    bool FirstPictureFailure(const String& name);

    TLxFileSkinReader* Reader() const { return m_reader.get(); }
    int32_t LangID = 0;
    std::vector<String> PreloadNames{u"Controls"};
    bool Destroying() const { return m_destroying; }
    // Counts reloads: a holder of a part that was looked up under another
    // generation looks it up again.
    unsigned Generation() const { return m_generation; }
    int FileCount() const { return static_cast<int>(m_files.size()); }
    TSkinFile* Files(int index) const { return m_files.at(static_cast<size_t>(index)).get(); }
    int ItemCount() const { return static_cast<int>(m_items.size()); }

private:
    friend class TSkinFile;
    void RegisterItem(TSkinItem* item);
    void UnregisterItem(TSkinItem* item);
    void Notify(BYTE phase);

    std::vector<std::unique_ptr<TSkinFile>> m_files;
    std::vector<TSkinItem*> m_items;                                 // sorted by lower-cased name
    std::map<String, std::unique_ptr<vcl::TGraphic>> m_sharedImages; // by lower-cased name
    std::vector<std::unique_ptr<vcl::TGraphic>> m_retiredImages;     // dropped, kept until the next reload
    std::set<String> m_failedNames;                                  // lower-cased
    std::set<String> m_failedPictures;                               // lower-cased
    String m_cacheName;
    TSkinItem* m_cacheItem = nullptr;
    std::unique_ptr<TLxFileSkinReader> m_reader;
    std::vector<std::pair<const void*, TSkinChangeHandler>> m_handlers;
    bool m_destroying = false;
    unsigned m_generation = 0;
};

// The program's engine, made on first use.
TLxSkinEngine* SkinEngine();
// Program end: stops the animator thread, then frees the engine.
void FreeSkinEngine();

// "ComboBox(1)" -> ComboBox, 1; "ComboBox" and "ComboBox(x)" -> id 0;
// "(3)" -> empty name, id 0, false.
bool ParseSkinPartName(const String& text, String& name, int32_t& partId);
String MakeSkinPartName(const String& name, int32_t partId);

inline constexpr UINT CM_SKINCHANGED = 0xB3E8;
// CM_SKINCHANGED to control and, depth first, to every control below it.
void BroadcastSkinChanged(vcl::TControl* control);

// What a skinned control embeds to bind itself to a part.
class TControlSkinPart {
public:
    TControlSkinPart();
    ~TControlSkinPart();
    TControlSkinPart(const TControlSkinPart&) = delete;
    TControlSkinPart& operator=(const TControlSkinPart&) = delete;

    void Init(vcl::TControl* control);
    void Done();
    String GetSkinName() const { return MakeSkinPartName(SkinName, PartId); }
    void SetSkinName(const String& text);
    // Looks the part up and repaints the control.
    void Update();
    // The looked-up part; looked up again when the skin was reloaded since.
    TSkinItemPart* Part();
    bool HasPart() { return Part() != nullptr; }
    void ApplyToControl();
    void UpdateAnimator(TSkinItemState* state, bool active);
    TControlSkinFrameAnimator* Animator() const { return m_animator.get(); }

    vcl::TControl* Control = nullptr;
    String SkinName;
    int32_t PartId = 0;

private:
    TSkinItemPart* m_part = nullptr;
    unsigned m_generation = 0;
    bool m_lookedUp = false;
    std::unique_ptr<TControlSkinFrameAnimator> m_animator;
};

} // namespace lx
