/*
 * Blends two YUV pictures with a transition that the manager library draws, and lists the
 * transitions on offer. The first use builds one shared TransitionSource, which loads the library,
 * resolves its calls, starts it and reads its list; if loading fails, "None" is the only entry. A
 * mix turns both frames into 32-bit pictures, hands them over with a third to draw into and a
 * position, and converts the result back. When a step on that path fails, the output is a plain
 * cut.
 */
#include "Transitions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Crossway.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"

namespace corvanta {

namespace {

// Progress goes to the manager as pos / total with this total.
constexpr unsigned kProgressSteps = 10000;

// The manager's exports this library calls.
struct CrosswayExports {
    decltype(&InitCrossway) init = nullptr;
    decltype(&GetTransitionCount) count = nullptr;
    decltype(&GetTransitionID) id = nullptr;
    decltype(&GetTransitionNameByIndex) name = nullptr;
    decltype(&CalcTransitionEffect) calc = nullptr;
};

class TransitionSource {
public:
    static TransitionSource& Instance()
    {
        // Construction of a function-local static is thread-safe, so threads that arrive together
        // wait for one load.
        static TransitionSource source;
        return source;
    }
    std::span<const TransitionEntry> List() const { return m_entries; }
    bool Compute(TransitionFrameSet& frames, int id, double progress) const
    {
        if (!m_exports.calc || id == kNoTransition) return false;
        TransitionParam param{id, 0, 0};
        // Clamped before the cast, as a negative value would wrap to a huge unsigned: 0.25 gives
        // 2500, 1.7 gives 10000.
        unsigned pos = unsigned(std::lround(std::clamp(progress, 0.0, 1.0) * kProgressSteps));
        return m_exports.calc(&frames, &param, pos, kProgressSteps) == 1;
    }

private:
    TransitionSource()
    {
        m_names.push_back(u"None");
        m_ids.push_back(kNoTransition);
        if (Load()) ReadList();
        // Entries point into the strings, so they are made only once m_names has stopped growing:
        // a reallocation moves the strings and short texts stored inside them.
        for (size_t i = 0; i < m_names.size(); ++i) m_entries.push_back({m_ids[i], m_names[i].c_str()});
    }

    // The manager lives beside this library, in the program folder. It stays
    // loaded and initialised for the life of the process: frames are asked
    // for from any thread until the very end.
    bool Load()
    {
        // The address of a function in this library tells ModuleFolder which module's folder is
        // meant.
        const std::string path = base::JoinPath(base::ModuleFolder(reinterpret_cast<const void*>(&TransitionList)),
                                                "Crossway.so");
        if (!m_module.Load(path)) return false;
        m_exports.init = reinterpret_cast<decltype(&InitCrossway)>(m_module.Symbol("InitCrossway"));
        m_exports.count = reinterpret_cast<decltype(&GetTransitionCount)>(m_module.Symbol("GetTransitionCount"));
        m_exports.id = reinterpret_cast<decltype(&GetTransitionID)>(m_module.Symbol("GetTransitionID"));
        m_exports.name = reinterpret_cast<decltype(&GetTransitionNameByIndex)>(
            m_module.Symbol("GetTransitionNameByIndex"));
        m_exports.calc = reinterpret_cast<decltype(&CalcTransitionEffect)>(m_module.Symbol("CalcTransitionEffect"));
        // All or nothing: init runs only when every symbol was found, and on failure the cleared
        // table makes Compute refuse through its null calc.
        if (!m_exports.init || !m_exports.count || !m_exports.id || !m_exports.name || !m_exports.calc ||
            !m_exports.init(nullptr)) {
            m_exports = CrosswayExports{};
            return false;
        }
        m_module.KeepLoaded();
        return true;
    }

    // The manager's own "None" entry (and any other of that name) is left
    // out: the list has exactly one, ours.
    void ReadList()
    {
        const int count = m_exports.count();
        for (int i = 0; i < count; ++i) {
            // Zeroed on each pass, so an entry whose name is not filled in reads as empty and is
            // skipped below.
            WCHAR name[kTransitionNameLength] = {};
            m_exports.name(i, name, kTransitionNameLength);
            const int id = m_exports.id(i);
            if (id == kNoTransition || base::WEqualsNoCase(base::View(name), u"None") || !name[0]) continue;
            m_names.emplace_back(base::View(name));
            m_ids.push_back(id);
        }
    }

    com::Module m_module;
    CrosswayExports m_exports;
    // Parallel to m_ids: index i is one transition in both. Neither may change after construction,
    // because m_entries holds pointers into these strings.
    std::vector<std::u16string> m_names;
    std::vector<int> m_ids;
    std::vector<TransitionEntry> m_entries;
};

// Converts between the frames and the manager's 32-bit pictures, one scaler
// context per direction and thread.
bool ToBgra(const YuvFrame& in, std::vector<uint8_t>& out)
{
    thread_local SwsPtr sws;
    // sws_getCachedContext reuses or frees the context it is given, so ownership is released to it
    // and the returned one is taken back.
    sws.reset(sws_getCachedContext(sws.release(), in.width, in.height, AV_PIX_FMT_YUV420P, in.width, in.height,
                                   AV_PIX_FMT_BGRA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) return false;
    out.assign(size_t(in.width) * in.height * 4, 255);
    const uint8_t* src[4] = {in.y.data(), in.u.data(), in.v.data(), nullptr};
    const int srcLines[4] = {in.width, in.ChromaWidth(), in.ChromaWidth(), 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstLines[4] = {in.width * 4, 0, 0, 0};
    return sws_scale(sws.get(), src, srcLines, 0, in.height, dst, dstLines) > 0;
}

bool FromBgra(const std::vector<uint8_t>& in, int width, int height, YuvFrame& out)
{
    thread_local SwsPtr sws;
    sws.reset(sws_getCachedContext(sws.release(), width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) return false;
    // Sizes the planes for the scaler. `out` is overwritten even if scaling then fails, which
    // MixTransition makes good with its cut.
    out = YuvFrame::Black(width, height);
    const uint8_t* src[4] = {in.data(), nullptr, nullptr, nullptr};
    const int srcLines[4] = {width * 4, 0, 0, 0};
    uint8_t* dst[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
    const int dstLines[4] = {width, out.ChromaWidth(), out.ChromaWidth(), 0};
    return sws_scale(sws.get(), src, srcLines, 0, height, dst, dstLines) > 0;
}

// Borrows the pixels: the vector must outlive the frame and keep its size.
TransitionFrame FrameOver(std::vector<uint8_t>& pixels, int width, int height)
{
    return TransitionFrame{pixels.data(), width, height, width * 4, 0, 0};
}

} // namespace

std::span<const TransitionEntry> TransitionList()
{
    return TransitionSource::Instance().List();
}

void MixTransition(const YuvFrame& from, const YuvFrame& to, int id, double progress, YuvFrame& out)
{
    const int w = from.width, h = from.height;
    std::vector<uint8_t> a, b, mixed(size_t(w) * h * 4, 255);
    // The id is tested first, so a cut costs no conversion.
    if (id != kNoTransition && ToBgra(from, a) && ToBgra(to, b)) {
        TransitionFrameSet frames{FrameOver(a, w, h), FrameOver(b, w, h), FrameOver(mixed, w, h)};
        if (TransitionSource::Instance().Compute(frames, id, progress) && FromBgra(mixed, w, h, out)) return;
    }
    // The cut: 0.49 still shows `from`, 0.5 already shows `to`.
    out = progress < 0.5 ? from : to;
}

} // namespace corvanta
