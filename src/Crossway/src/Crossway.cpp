// The manager's exports. One manager lives in the process from the first
// InitCrossway to the last matching DeInitCrossway; one lock serialises
// every export, the plug-in calls made inside them included.
#include "Crossway.h"

#include <atomic>
#include <limits>
#include <cstdarg>
#include <mutex>
#include <new>

#include "Manager.h"
#include "TransitionFrames.h"
#include "TransitionRegistry.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace crossway {
namespace {

// Serves callers from the live manager's registry, which holds the transition list and finds the
// function for an id. InitCrossway makes the manager and loads its list, further calls count
// another user, and DeInitCrossway deletes it when the count is back at zero. A frame request is
// checked first, then answered by copying one picture or by the registered function. The lock is
// recursive because exports call one another while holding it.
constexpr size_t kLogLength = 1024;

struct Manager {
    Manager(std::string folder, ManagerSerial serial) : registry(std::move(folder)), serial(serial) {}
    TransitionRegistry registry;
    int users = 0;
    ManagerSerial serial;
};

std::recursive_mutex g_lock;
// Atomic because TransitionLogPrintf reads it without taking g_lock.
std::atomic<TransitionLogFunc> g_log{nullptr};
std::string g_folder;
Manager* g_manager = nullptr;
// Raised before use, so the first manager gets 1 and 0 stays free for none.
ManagerSerial g_lastSerial = 0;

std::string LibraryFolder()
{
    return base::ModuleFolder(reinterpret_cast<const void*>(&InitCrossway));
}

// Builds the list of a new manager: from the cache file when it holds one,
// otherwise from the plug-ins, writing the cache file afterwards.
void LoadList(TransitionRegistry& registry)
{
    if (registry.TypeCount() < 0) registry.ReadTypeList();
    registry.ClearToFirst();
    // A cache whose root has no entries still counts as loaded, and the plug-ins are not asked
    // then.
    if (registry.LoadConfig()) return;
    // No file, or one that is not XML with a root element: the plug-ins
    // give the list again and the file is rewritten.
    registry.ClearToFirst();
    registry.RebuildFromPlugins();
    registry.SaveConfig();
}

bool SameSize(const TransitionFrame& a, const TransitionFrame& b)
{
    return a.width == b.width && a.height == b.height;
}

// The frames a transition may work on: all three usable and of one size.
bool UsableFrames(const TransitionFrameSet& frames)
{
    return IsUsableTransitionFrame(frames.from) && IsUsableTransitionFrame(frames.to) &&
           IsUsableTransitionFrame(frames.out) && SameSize(frames.out, frames.from) && SameSize(frames.out, frames.to);
}

// Needs cch above 0, since a negative value would turn into a huge size_t; both callers test it
// first.
void CopyOut(WCHAR* buf, int cch, const WCHAR* name)
{
    base::WStrCopy(buf, static_cast<size_t>(cch), base::View(name));
}

} // namespace

ManagerSerial CurrentManager()
{
    std::lock_guard guard(g_lock);
    return g_manager ? g_manager->serial : 0;
}

// Holds the lock across the serial test and the computation, so no other thread can end or replace
// the manager in between. A caller still holding serial 1 while manager 2 lives gets 0.
int CalcTransitionEffectOf(ManagerSerial manager, TransitionFrameSet* frames, const TransitionParam* param,
                           unsigned pos, unsigned total)
{
    std::lock_guard guard(g_lock);
    if (manager == 0 || !g_manager || g_manager->serial != manager) {
        TransitionLogPrintf(u"Please Initialize Manager first...");
        return 0;
    }
    return CalcTransitionEffect(frames, param, pos, total);
}

void TransitionLogPrintf(const WCHAR* format, ...)
{
    // Loaded once, so the pointer tested is the one called even if InitCrossway swaps it
    // meanwhile.
    const TransitionLogFunc log = g_log.load();
    if (!log || !format) return;
    WCHAR text[kLogLength];
    va_list args;
    va_start(args, format);
    base::WFormatBufV(text, kLogLength, format, args);
    va_end(args);
    log(text);
}

} // namespace crossway

using crossway::g_lock;
using crossway::g_manager;

extern "C" {

int InitCrossway(TransitionLogFunc log)
{
    std::lock_guard guard(g_lock);
    // Replaced at every call, also when a manager already lives; a null log turns logging off.
    crossway::g_log = log;
    crossway::g_folder = crossway::LibraryFolder();
    if (!g_manager) {
        try {
            // The unique_ptr owns the manager until its list is loaded. If memory runs out on the
            // way, g_manager stays null and the next call starts over with a fresh serial.
            auto manager = std::make_unique<crossway::Manager>(crossway::g_folder, ++crossway::g_lastSerial);
            CoInitialize(nullptr);
            crossway::LoadList(manager->registry);
            g_manager = manager.release();
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    // A caller that initialises at every computation and never ends (the
    // effect plug-in) keeps the manager for the life of the process.
    if (g_manager->users < std::numeric_limits<int>::max()) ++g_manager->users;
    return 1;
}

int DeInitCrossway()
{
    std::lock_guard guard(g_lock);
    // g_manager is cleared before the destructor runs. After two InitCrossway calls, the first end
    // leaves users at 1 and the second reaches 0 and deletes.
    if (g_manager && --g_manager->users <= 0) delete std::exchange(g_manager, nullptr);
    return 1;
}

int CalcTransitionEffect(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) {
        crossway::TransitionLogPrintf(u"Please Initialize Manager first...");
        return 0;
    }
    // Beyond the NULL checks: a position outside 0 .. total > 0 and frames
    // a transition cannot walk safely are refused the same way.
    if (!frames || !param || !frames->from.pixels || !frames->to.pixels || !frames->out.pixels || total == 0 ||
        pos > total || !crossway::UsableFrames(*frames)) {
        crossway::TransitionLogPrintf(u"Error parameter....");
        return 0;
    }
    // Without a transition the picture changes in one cut at half the total: with total 40,
    // positions 0 to 19 copy `from` and 20 to 40 copy `to`. With total 1 the half is 0, so each
    // position shows `to`.
    if (param->id == kTransitionIdNone)
        return CopyTransitionFrame(&frames->out, pos < total / 2 ? &frames->from : &frames->to);
    const TransitionFunc function = g_manager->registry.LookupTransitionFunc(param->id);
    return function ? function(frames, param, pos, total) : 0;
}

int GetTransitionCount()
{
    std::lock_guard guard(g_lock);
    return g_manager ? g_manager->registry.Count() : 0;
}

// Tells two failures apart: 0 without a manager, -1 when the index has no entry.
int GetTransitionID(int index)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return 0;
    const TransitionInfo* entry = g_manager->registry.EntryAt(index);
    return entry ? entry->id : -1;
}

void GetTransitionInfo(int index, TransitionInfo** out)
{
    std::lock_guard guard(g_lock);
    if (out) *out = g_manager ? g_manager->registry.EntryAt(index) : nullptr;
}

void GetTransitionNameByIndex(int index, WCHAR* buf, int cch)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return;
    if (buf && cch > 0) {
        // Cleared in full first, so an index without an entry leaves an empty name. Without a
        // manager the buffer keeps its old content.
        std::fill(buf, buf + cch, u'\0');
        if (const TransitionInfo* entry = g_manager->registry.EntryAt(index)) crossway::CopyOut(buf, cch, entry->name);
    }
}

void GetTransitionNameByID(int id, WCHAR* buf, int cch)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return;
    // The id is resolved and the index used under one hold of the lock, so another thread cannot
    // change the list in between.
    GetTransitionNameByIndex(g_manager->registry.IndexOfId(id), buf, cch);
}

void GetTransitionParameterByIndex(int index, int* rotate, int* tile)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return;
    const TransitionInfo* entry = g_manager->registry.EntryAt(index);
    if (rotate) *rotate = entry ? entry->rotate : 0;
    if (tile) *tile = entry ? entry->tile : 0;
}

void GetTransitionParameterByID(int id, int* rotate, int* tile)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return;
    GetTransitionParameterByIndex(g_manager->registry.IndexOfId(id), rotate, tile);
}

void RemoveTransitionByIndex(int index)
{
    std::lock_guard guard(g_lock);
    if (g_manager) g_manager->registry.RemoveAt(index);
}

void RemoveTransitionById(int id)
{
    std::lock_guard guard(g_lock);
    if (g_manager) g_manager->registry.RemoveAt(g_manager->registry.IndexOfId(id));
}

int GetTransitionTypeCount()
{
    std::lock_guard guard(g_lock);
    // The registry's count can be below 0, which LoadList takes as types not read yet; callers see
    // 0 then.
    return g_manager ? std::max(0, g_manager->registry.TypeCount()) : 0;
}

int GetTransitionTypeBaseID(int typeIndex)
{
    std::lock_guard guard(g_lock);
    const crossway::TransitionType* type = g_manager ? g_manager->registry.TypeAt(typeIndex) : nullptr;
    return type ? type->baseId : 0;
}

int GetTransitionTypeIndexByID(int id)
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return -1;
    // Worked out from the id alone, without asking whether such a type exists. The id is read as
    // unsigned, so -1 counts as 4294967295 before the division.
    return static_cast<int>(static_cast<std::uint32_t>(id) / kTransitionIdsPerType);
}

void GetTransitionTypeName(int typeIndex, WCHAR* buf, int cch)
{
    std::lock_guard guard(g_lock);
    if (!buf || cch <= 0) return;
    // Emptied before the manager is looked at, so unlike GetTransitionNameByIndex this gives an
    // empty name also when no manager lives.
    buf[0] = 0;
    const crossway::TransitionType* type = g_manager ? g_manager->registry.TypeAt(typeIndex) : nullptr;
    if (type) crossway::CopyOut(buf, cch, type->module.name);
}

int SaveTransitionConfig()
{
    std::lock_guard guard(g_lock);
    return g_manager && g_manager->registry.SaveConfig() ? 1 : 0;
}

int RestoreTransitionConfig()
{
    std::lock_guard guard(g_lock);
    if (!g_manager) return 0;
    // The list in memory is rebuilt even if the save that follows fails and the answer is 0.
    g_manager->registry.RebuildFromPlugins();
    return g_manager->registry.SaveConfig() ? 1 : 0;
}

} // extern "C"
