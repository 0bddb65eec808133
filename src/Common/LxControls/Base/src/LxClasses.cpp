/*
 * Holds the working parts of an object list that can own its items, a list of distinct methods, a
 * list of integer keys with objects, and three streams. The method and key lists allocate their
 * arrays ahead of a separate count, so slots past the count hold leftovers and loops must stop at
 * the count. In the object list, removals go through Delete or Extract, which take the item out
 * before announcing it. The streams report short transfers by the returned count.
 */
#include "LxControls/LxClasses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Format.h"
#include "base/WString.h"

namespace lx {

// ---------------------------------------------------------------- TLxObjectList

TLxObjectList::~TLxObjectList()
{
    // Owned objects are deleted and OnNotify is called from here, so whatever the handler uses
    // must still exist when the list goes.
    Clear();
}

void TLxObjectList::Notify(TObject* item, TListNotification action)
{
    // The handler runs first, while the item is still alive. Only lnDeleted frees it, so an
    // extracted item passes to the caller even when the list owns its objects.
    if (OnNotify) OnNotify(item, action);
    if (OwnsObjects && action == lnDeleted) delete item;
}

int TLxObjectList::Add(TObject* item)
{
    m_items.push_back(item);
    // Null entries are stored and counted but never announced.
    if (item) Notify(item, lnAdded);
    return Count() - 1;
}

void TLxObjectList::Insert(int index, TObject* item)
{
    if (index < 0 || index > Count()) ListIndexError(index);
    m_items.insert(m_items.begin() + index, item);
    if (item) Notify(item, lnAdded);
}

TObject* TLxObjectList::Extract(TObject* item)
{
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    m_items.erase(m_items.begin() + index);
    Notify(item, lnExtracted);
    return item;
}

// Answers the position the item had, or -1 when it was not in the list. An owned item is deleted
// on the way, so the caller's pointer is then dead.
int TLxObjectList::Remove(TObject* item)
{
    int index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void TLxObjectList::Delete(int index)
{
    if (index < 0 || index >= Count()) ListIndexError(index);
    TObject* item = m_items[static_cast<size_t>(index)];
    // The entry leaves the array before the notification, so a handler that looks at the list no
    // longer finds an item about to be freed.
    m_items.erase(m_items.begin() + index);
    if (item) Notify(item, lnDeleted);
}

int TLxObjectList::IndexOf(TObject* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

TObject* TLxObjectList::Items(int index) const
{
    if (index < 0 || index >= Count()) ListIndexError(index);
    return m_items[static_cast<size_t>(index)];
}

// Works from the end, so nothing has to be shifted and the last item goes first.
void TLxObjectList::Clear()
{
    while (!m_items.empty()) Delete(Count() - 1);
}

// ---------------------------------------------------------------- growth

namespace {
int GrowDelta(int capacity)
{
    // From empty, the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: small fixed steps at first, then
    // a quarter at a time.
    return capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
}
} // namespace

// ---------------------------------------------------------------- TLxEventList

void TLxEventList::Grow()
{
    SetCapacity(Capacity() + GrowDelta(Capacity()));
}

// A method already present is not added twice; its existing index comes back instead.
int TLxEventList::Add(const TMethod& method)
{
    int index = IndexOf(method);
    if (index >= 0) return index;
    if (m_count == Capacity()) Grow();
    m_items[static_cast<size_t>(m_count)] = method;
    return m_count++;
}

int TLxEventList::Remove(const TMethod& method)
{
    int index = IndexOf(method);
    if (index >= 0) Delete(index);
    return index;
}

void TLxEventList::Delete(int index)
{
    if (index < 0 || index >= m_count) ListIndexError(index);
    // Closes the gap and keeps the order of the rest. The capacity stays, and the vacated last
    // slot is simply no longer counted.
    std::move(m_items.begin() + index + 1, m_items.begin() + m_count, m_items.begin() + index);
    --m_count;
}

int TLxEventList::IndexOf(const TMethod& method) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_items[static_cast<size_t>(i)] == method) return i;
    return -1;
}

void TLxEventList::SetCapacity(int capacity)
{
    // A capacity below the count would cut off live entries, so it is refused.
    if (capacity < m_count || capacity > 134217727) ListCapacityError(capacity);
    m_items.resize(static_cast<size_t>(capacity));
}

// ---------------------------------------------------------------- TIdentList

bool TIdentList::Find(int32_t ident, int& index) const
{
    // Binary search that needs the entries in ascending order. When nothing matches, index is
    // where ident belongs: 25 in 10, 20, 20, 30 gives 3.
    bool found = false;
    int lo = 0, hi = m_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (m_items[static_cast<size_t>(mid)].ident < ident) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (m_items[static_cast<size_t>(mid)].ident == ident) {
                found = true;
                // Without accepted duplicates one match is enough, and lo = mid ends the loop.
                // With them the search goes on to the left, so 20 in 10, 20, 20, 30 gives index 1,
                // the first of the two.
                if (Duplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TIdentList::Add(int32_t ident, TObject* object)
{
    int index = m_count;
    // An unsorted list skips the search, so index stays at the end and duplicates are not checked.
    // In a sorted one Find leaves the insertion point in index even when it fails.
    if (Sorted && Find(ident, index)) {
        // The object passed in is not stored in this case; the existing entry keeps its own.
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EListError(u"String list does not allow duplicates");
    }
    InsertAt(index, ident, object);
    return index;
}

void TIdentList::InsertAt(int index, int32_t ident, TObject* object)
{
    if (m_count == Capacity()) m_items.resize(static_cast<size_t>(Capacity() + GrowDelta(Capacity())));
    // The ranges overlap, so the entries are moved from the back; a forward move would overwrite
    // those not yet moved.
    std::move_backward(m_items.begin() + index, m_items.begin() + m_count, m_items.begin() + m_count + 1);
    m_items[static_cast<size_t>(index)] = Pair{ident, object};
    ++m_count;
    // Called last, when the entry and the count already agree, so the handler sees a complete
    // list.
    if (OnChange) OnChange(this);
}

int TIdentList::IndexOf(int32_t ident) const
{
    if (Sorted) {
        int index;
        return Find(ident, index) ? index : -1;
    }
    for (int i = 0; i < m_count; ++i)
        if (m_items[static_cast<size_t>(i)].ident == ident) return i;
    return -1;
}

TObject* TIdentList::FindObject(int32_t ident) const
{
    int index = IndexOf(ident);
    // Null can mean an unknown ident or an entry stored without an object; IndexOf tells them
    // apart.
    return index >= 0 ? m_items[static_cast<size_t>(index)].object : nullptr;
}

int32_t TIdentList::Idents(int index) const
{
    if (index < 0 || index >= m_count) ListIndexError(index);
    return m_items[static_cast<size_t>(index)].ident;
}

TObject* TIdentList::Objects(int index) const
{
    if (index < 0 || index >= m_count) ListIndexError(index);
    return m_items[static_cast<size_t>(index)].object;
}

// ---------------------------------------------------------------- TSingleton

std::mutex& TSingleton::SlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

// ---------------------------------------------------------------- streams

LONGLONG TAnsiStringStream::Read(void* buffer, LONGLONG count)
{
    LONGLONG left = static_cast<LONGLONG>(DataString.size()) - Position;
    // The outer limit gives 0 when the public string was shortened behind the position, or when
    // count is negative.
    LONGLONG n = std::max<LONGLONG>(0, std::min(count, left));
    if (n > 0) std::memcpy(buffer, DataString.data() + Position, static_cast<size_t>(n));
    Position += static_cast<int32_t>(n);
    return n;
}

LONGLONG TAnsiStringStream::Write(const void* buffer, LONGLONG count)
{
    if (count <= 0) return 0;
    // The string ends where the write ends: writing "X" at position 2 of "abcdef" leaves "abX".
    DataString.resize(static_cast<size_t>(Position + count));
    std::memcpy(DataString.data() + Position, buffer, static_cast<size_t>(count));
    Position += static_cast<int32_t>(count);
    return count;
}

LONGLONG TAnsiStringStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    const LONGLONG length = static_cast<LONGLONG>(DataString.size());
    // From the end, the offset is subtracted, so 3 means three bytes before the end. The other two
    // streams add it.
    LONGLONG p = origin == soBeginning ? offset : origin == soCurrent ? Position + offset : length - offset;
    Position = static_cast<int32_t>(std::clamp<LONGLONG>(p, 0, length));
    return Position;
}

void TAnsiStringStream::SetSize(LONGLONG size)
{
    DataString.resize(static_cast<size_t>(std::max<LONGLONG>(0, size)));
    if (Position > static_cast<LONGLONG>(DataString.size())) Position = static_cast<int32_t>(DataString.size());
}

TWideFileStream::TWideFileStream(const String& fileName, unsigned mode) : FileName(fileName)
{
    m_handle = mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
    if (m_handle != INVALID_HANDLE_VALUE) return;
    // errno is read at once, because the calls that follow may change it.
    String message = base::Utf8ToUtf16(std::strerror(errno));
    String expanded = WideExpandFileName(fileName);
    if (mode == fmCreate)
        throw EFCreateError(base::WFormat(u"Cannot create file \"%s\". %s", expanded.c_str(), message.c_str()));
    throw EFOpenError(base::WFormat(u"Cannot open file \"%s\". %s", expanded.c_str(), message.c_str()));
}

TWideFileStream::~TWideFileStream()
{
    if (m_handle > 0) WideFileClose(m_handle);
}

LONGLONG TWideFileStream::Read(void* buffer, LONGLONG count)
{
    LONGLONG total = 0;
    while (total < count) {
        ssize_t n = ::read(m_handle, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        // End of file and an error both stop the loop, and the caller gets the bytes read so far.
        // The loop is needed because one read may deliver less than was asked for.
        if (n <= 0) break;
        total += n;
    }
    return total;
}

LONGLONG TWideFileStream::Write(const void* buffer, LONGLONG count)
{
    LONGLONG total = 0;
    while (total < count) {
        ssize_t n = ::write(m_handle, static_cast<const char*>(buffer) + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        // A failure shows only as a result smaller than count, so callers must compare the two.
        if (n <= 0) break;
        total += n;
    }
    return total;
}

LONGLONG TWideFileStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(m_handle, offset, whence);
}

void TWideFileStream::SetSize(LONGLONG size)
{
    if (::ftruncate(m_handle, size) != 0) throw EStreamError(u"Stream write error");
    // Truncating does not move the file position; left beyond the new end, the next write would
    // leave a gap of zeros.
    if (Seek(0, soCurrent) > size) Seek(size, soBeginning);
}

LONGLONG TTempMemoryStream::Read(void* buffer, LONGLONG count)
{
    // Seek lets the position pass the end, where the difference turns negative and the read gives
    // 0 bytes.
    LONGLONG n = std::max<LONGLONG>(0, std::min(count, m_size - m_position));
    if (n > 0) std::memcpy(buffer, m_memory + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

LONGLONG TTempMemoryStream::Write(const void*, LONGLONG)
{
    // The memory is read-only through this stream, so writing and resizing always throw.
    throw EStreamError(u"not support write.");
}

LONGLONG TTempMemoryStream::Seek(LONGLONG offset, TSeekOrigin origin)
{
    LONGLONG p = origin == soBeginning ? offset : origin == soCurrent ? m_position + offset : m_size + offset;
    // Only the lower end is limited: -4 from the end of 10 bytes gives 6, and -20 gives 0.
    m_position = std::max<LONGLONG>(0, p);
    return m_position;
}

void TTempMemoryStream::SetSize(LONGLONG)
{
    throw EStreamError(u"not support write.");
}

} // namespace lx
