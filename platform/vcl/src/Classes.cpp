// Persistent objects, components with ownership and free notification,
// collections and streams.
#include "vcl/Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "FilerInternal.h"
#include "base/File.h"
#include "base/WString.h"

namespace vcl {

// ---- TPersistent ----
TClass& TPersistent::Class()
{
    // A function-local static is built on the first call, and its initializer calls the parent's
    // Class() first. The chain is therefore complete whatever order the source files are
    // initialized in.
    static TClass cls(u"TPersistent", &TObject::Class());
    return cls;
}

void TPersistent::Assign(TPersistent* source)
{
    // The source gets the chance to write itself into this object when this class does not know
    // the source's class. If AssignTo is not overridden there either, its default throws, so an
    // unsupported pair ends in an exception and not in a silent no-op.
    if (source)
        source->AssignTo(this);
    else
        throw EConvertError(u"Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest)
{
    throw EConvertError(u"Cannot assign a " + ClassName() + u" to a " + (dest ? dest->ClassName() : String(u"nil")));
}

// ---- TComponent ----
TClass& TComponent::Class()
{
    static TClass cls(u"TComponent", &TPersistent::Class());
    return cls;
}

TComponent::TComponent(TComponent* owner)
{
    // Runs before any derived constructor body, so the owner's Notification sees an object that is
    // still only a TComponent, and one without a name.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    SetState(csDestroying, true);
    DropPendingReferences(this);
    // Iterates over a copy because RemoveFreeNotification erases from m_freeNotifies during the
    // loop.
    auto notifies = m_freeNotifies;
    for (TComponent* c : notifies)
        if (c) {
            // The link is cut on both sides before the call, so the notified component no longer
            // lists this one when its handler runs.
            c->RemoveFreeNotification(this);
            c->Notification(this, opRemove);
        }
    // Derived destructors have already finished, so virtual calls on this object from here on
    // reach TComponent's own versions, not the overrides.
    DestroyComponents();
    // Skipped when the owner is the one deleting, because DestroyComponents has already cleared
    // m_owner.
    if (m_owner) m_owner->RemoveComponent(this);
}

void TComponent::BeforeDestruction()
{
    SetState(csDestroying, true);
}

void TComponent::DestroyComponents()
{
    SetState(csDestroying, true);
    // The list is read afresh each turn since deleting one component may remove others. The last
    // inserted goes first, and it is detached before the delete so that its destructor does not
    // come back to this list.
    while (!m_components.empty()) {
        TComponent* c = m_components.back();
        RemoveComponent(c);
        delete c;
    }
}

void TComponent::SetName(const String& name)
{
    if (name == m_name) return;
    // Names are unique only among the components of one owner, and any number may be unnamed. The
    // search ignores case, so renaming Edit1 to edit1 finds the component itself, which the `other
    // != this` test lets through.
    if (m_owner && !name.empty()) {
        TComponent* other = m_owner->FindComponent(name);
        if (other && other != this) throw EComponentError(u"A component named " + name + u" already exists");
    }
    m_name = name;
}

int TComponent::ComponentIndex() const
{
    // Without an owner there is no position, hence -1; otherwise the index is found by a linear
    // search of the owner's list.
    if (!m_owner) return -1;
    auto& list = m_owner->m_components;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const String& name) const
{
    // Without this test an empty name would match the first unnamed component. Only direct
    // children are searched, not their own components.
    if (name.empty()) return nullptr;
    for (TComponent* c : m_components)
        if (base::WEqualsNoCase(c->m_name, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->m_owner == this) return;
    // Checked before anything changes, so a name clash leaves the component with its previous
    // owner.
    if (!component->m_name.empty() && FindComponent(component->m_name))
        throw EComponentError(u"A component named " + component->m_name + u" already exists");
    // A component has one owner at a time; the old one is notified of the removal before the new
    // one is told of the insertion.
    if (component->m_owner) component->m_owner->RemoveComponent(component);
    m_components.push_back(component);
    component->m_owner = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end()) return;
    // Sent while the component is still in the list and still has its owner, so handlers can use
    // both.
    Notification(component, opRemove);
    // Searched again because a notification handler may have changed the list, which would
    // invalidate the first iterator.
    m_components.erase(std::find(m_components.begin(), m_components.end(), component));
    component->m_owner = nullptr;
}

void TComponent::SetDesigning(bool on)
{
    SetState(csDesigning, on);
    for (TComponent* c : m_components) c->SetDesigning(on);
}

void TComponent::BeginLoading()
{
    // Marks the whole tree of owned components, not just this one.
    SetState(csLoading | csReading, true);
    for (TComponent* c : m_components) c->BeginLoading();
}

void TComponent::Loaded()
{
    // Clears the flags of this component alone, while BeginLoading sets them on the whole tree, so
    // Loaded must be called on each component.
    SetState(csLoading | csReading, false);
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this) return;
    // The link is recorded on both sides, so whichever of the two is destroyed first can tell the
    // other. Duplicates are skipped and calls are not counted: one RemoveFreeNotification undoes
    // any number of requests.
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end())
        m_freeNotifies.push_back(component);
    if (std::find(component->m_freeNotifies.begin(), component->m_freeNotifies.end(), this) ==
        component->m_freeNotifies.end())
        component->m_freeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    std::erase(m_freeNotifies, component);
    if (component) std::erase(component->m_freeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component) std::erase(m_freeNotifies, component);
    // Passes the news down through all owned components, leaving out the subject itself.
    for (TComponent* c : m_components)
        if (c != component) c->Notification(component, operation);
}

// ---- Collections ----
TClass& TCollectionItem::Class()
{
    static TClass cls(u"TCollectionItem", &TPersistent::Class());
    return cls;
}

// Only remembers the collection; the item enters the list through Insert or SetCollection.
TCollectionItem::TCollectionItem(TCollection* collection) : m_collection(collection) {}

TCollectionItem::~TCollectionItem()
{
    if (m_collection) {
        // The item takes itself out of the list, so a plain delete is enough, and Delete and Clear
        // rely on this.
        std::erase(m_collection->m_items, this);
        m_collection->Update(nullptr);
    }
}

int TCollectionItem::Index() const
{
    if (!m_collection) return -1;
    auto& list = m_collection->m_items;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TCollectionItem::SetIndex(int index)
{
    int current = Index();
    if (current < 0 || index == current || index < 0 || index >= m_collection->Count()) return;
    auto& list = m_collection->m_items;
    // The index is the position after the move: in A, B, C, moving A to 2 first leaves B, C and
    // then gives B, C, A.
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
    Changed(true);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    // An item that was constructed with the collection but never listed has Index() equal to
    // Count(), because the search ran to the end. It therefore passes this test and is added
    // below.
    if (collection && collection == m_collection && Index() < collection->Count()) return;
    if (TCollection* old = m_collection) {
        m_collection = nullptr;
        // The old collection is told only if the item was really in its list.
        if (std::erase(old->m_items, this)) old->Update(nullptr);
    }
    m_collection = collection;
    if (collection) {
        collection->m_items.push_back(this);
        collection->Update(nullptr);
    }
}

void TCollectionItem::Changed(bool all)
{
    // Null stands for "the whole collection changed", as after a move, which shifts other items
    // too.
    if (m_collection) m_collection->Update(all ? nullptr : this);
}

TClass& TCollection::Class()
{
    static TClass cls(u"TCollection", &TPersistent::Class());
    return cls;
}

TCollection::TCollection(ItemFactory factory, TPersistent* owner) : m_factory(std::move(factory)), m_owner(owner) {}

TCollection::~TCollection()
{
    // This extra count is never taken back, so the EndUpdate inside Clear stops at 1 and OnUpdate
    // is not called during destruction.
    ++m_updateCount;
    Clear();
}

TCollectionItem* TCollection::Add()
{
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index)
{
    TCollectionItem* item = m_factory(this);
    item->m_collection = this;
    std::erase(m_items, item); // an item that placed itself in its constructor
    // Count() is taken after the erase above, so the item itself is not counted. With three other
    // items, index -1 becomes 0 and 99 becomes 3.
    m_items.insert(m_items.begin() + std::clamp(index, 0, Count()), item);
    Update(nullptr);
    return item;
}

void TCollection::Delete(int index)
{
    // A bad index throws std::out_of_range, not an EListError; a negative one turns into a huge
    // size_t and fails the same way.
    TCollectionItem* item = m_items.at(static_cast<size_t>(index));
    delete item;
}

void TCollection::Clear()
{
    // Each deleted item calls Update, so the bracket folds those calls into one at the end.
    BeginUpdate();
    while (!m_items.empty()) delete m_items.back();
    EndUpdate();
}

void TCollection::EndUpdate()
{
    // Brackets nest, and only the outermost one reports, whether or not anything changed in
    // between.
    if (--m_updateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem* item)
{
    if (m_updateCount == 0 && OnUpdate) OnUpdate(item);
}

void TCollection::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        // A source that is no collection may still know how to assign itself to one; null and
        // unknown classes end in EConvertError.
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    Clear();
    // New items come from this collection's own factory, and only their contents are taken over
    // through the item's Assign.
    for (TCollectionItem* item : other->m_items) Add()->Assign(item);
    EndUpdate();
}

// ---- Streams ----
LONGLONG TStream::Size()
{
    // Measures by seeking to the end and then back, so the position is unchanged afterwards, but
    // the stream must be able to seek.
    LONGLONG pos = Seek(0, soCurrent);
    LONGLONG size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, LONGLONG count)
{
    // Read may deliver less than asked; here that is an error. Whatever was read before the
    // shortfall is already in the buffer and the position has moved.
    if (count != 0 && Read(buffer, count) != count) throw EStreamError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, LONGLONG count)
{
    if (count != 0 && Write(buffer, count) != count) throw EStreamError(u"Stream write error");
}

LONGLONG TStream::CopyFrom(TStream* source, LONGLONG count)
{
    // A count of 0 means the whole source from its start; any other count copies from the source's
    // current position.
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    std::vector<BYTE> buffer(64 * 1024);
    LONGLONG done = 0;
    while (done < count) {
        // Copies in pieces of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928. If
        // the source ends early, ReadBuffer throws and the pieces already written stay in this
        // stream.
        LONGLONG n = std::min<LONGLONG>(count - done, static_cast<LONGLONG>(buffer.size()));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

LONGLONG TMemoryStream::Read(void* buffer, LONGLONG count)
{
    if (count <= 0 || m_pos >= m_data.size()) return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(count), m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return static_cast<LONGLONG>(n);
}

LONGLONG TMemoryStream::Write(const void* buffer, LONGLONG count)
{
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    // The position may lie beyond the end, and the gap is then filled with zeros: writing 2 bytes
    // at position 10 of a 4-byte stream makes it 12 bytes long, with bytes 4 to 9 zero.
    if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
    std::memcpy(m_data.data() + m_pos, buffer, n);
    m_pos += n;
    return count;
}

LONGLONG TMemoryStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    LONGLONG base = origin == soBeginning ? 0
                    : origin == soCurrent ? static_cast<LONGLONG>(m_pos)
                                          : static_cast<LONGLONG>(m_data.size());
    // Stops at 0 but not at the end: with 10 bytes, -2 from the end gives 8, while +5 from the end
    // gives 15, where Read returns 0.
    m_pos = static_cast<size_t>(std::max<LONGLONG>(0, base + offset));
    return static_cast<LONGLONG>(m_pos);
}

void TMemoryStream::SetSize(LONGLONG size)
{
    m_data.resize(static_cast<size_t>(std::max<LONGLONG>(0, size)));
    // Shrinking below the position pulls it back to the new end.
    m_pos = std::min(m_pos, m_data.size());
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_pos = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(&f);
}

void TMemoryStream::SaveToFile(const String& fileName)
{
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    // Takes the whole stream whatever its position was, and leaves this stream at its start, ready
    // for reading.
    stream->SetPosition(0);
    m_data.resize(static_cast<size_t>(stream->Size()));
    stream->ReadBuffer(m_data.data(), static_cast<LONGLONG>(m_data.size()));
    m_pos = 0;
}

void TMemoryStream::SaveToStream(TStream* stream)
{
    // Writes all the data at the target's current position; this stream's own position plays no
    // part and does not move.
    stream->WriteBuffer(m_data.data(), static_cast<LONGLONG>(m_data.size()));
}

TFileStream::TFileStream(const String& fileName, unsigned mode)
{
    std::string path = base::Utf16ToUtf8(fileName);
    if (mode == fmCreate) {
        // This mode empties an existing file and allows reading back what is written.
        m_file = std::fopen(path.c_str(), "w+b");
        if (!m_file) throw EFCreateError(u"Cannot create file \"" + fileName + u"\"");
        return;
    }
    // Only a regular file is opened: a named pipe given as a file must not
    // hold its reader until a writer comes.
    const bool readOnly = (mode & 3) == fmOpenRead;
    const int fd = base::OpenRegularFile(path, readOnly ? O_RDONLY : O_RDWR);
    // On success the FILE takes over the descriptor and fclose will close it; if fdopen fails, the
    // descriptor is still ours and must be closed here.
    if (fd >= 0 && !(m_file = ::fdopen(fd, readOnly ? "rb" : "r+b"))) ::close(fd);
    if (!m_file) throw EFOpenError(u"Cannot open file \"" + fileName + u"\"");
}

TFileStream::~TFileStream()
{
    if (m_file) std::fclose(m_file);
}

LONGLONG TFileStream::Read(void* buffer, LONGLONG count)
{
    // A short count can mean end of file or a read error; ReadBuffer treats both as failure.
    return count > 0 ? static_cast<LONGLONG>(std::fread(buffer, 1, static_cast<size_t>(count), m_file)) : 0;
}

LONGLONG TFileStream::Write(const void* buffer, LONGLONG count)
{
    return count > 0 ? static_cast<LONGLONG>(std::fwrite(buffer, 1, static_cast<size_t>(count), m_file)) : 0;
}

LONGLONG TFileStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    std::fseek(m_file, static_cast<long>(offset),
               origin == soBeginning ? SEEK_SET
               : origin == soCurrent ? SEEK_CUR
                                     : SEEK_END);
    return static_cast<LONGLONG>(std::ftell(m_file));
}

void TFileStream::SetSize(LONGLONG size)
{
    // Buffered writes must reach the file before it is cut, or a later flush could lengthen it
    // again. The position is left alone, unlike in TMemoryStream.
    std::fflush(m_file);
    if (::ftruncate(fileno(m_file), static_cast<off_t>(size)) != 0) throw EStreamError(u"Stream write error");
}

} // namespace vcl
