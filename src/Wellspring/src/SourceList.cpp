/*
 * Reorders a list of sources, which are told apart by pointer alone. MoveSources takes the chosen
 * ones out as a block and puts the block back beside a destination, while StepMoveSources shifts
 * them by one place through a callback.
 */
#include "SourceList.h"

namespace wellspring {

int IndexOf(const SourceList& list, IMediaSrc* source)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Get() == source) return static_cast<int>(i);
    }
    return -1;
}

// With A B C D E, moving B and D before E gives A C B D E. Given as D, B, only D is found, because
// the scan has already passed B. A null or unknown destination puts the block at the end.
void MoveSources(SourceList& list, IMediaSrc** sources, int count, IMediaSrc* destination, int beforeAfter)
{
    SourceList block;
    size_t scan = 0;
    for (int i = 0; i < count; ++i) {
        size_t at = scan;
        while (at < list.size() && list[at].Get() != sources[i]) ++at;
        if (at == list.size()) continue;
        if (list[at].Get() == destination) {
            // The destination itself moves: its neighbour takes its place.
            if (at + 1 < list.size()) {
                destination = list[at + 1].Get();
                beforeAfter = 0;
            } else if (at > 0) {
                destination = list[at - 1].Get();
                beforeAfter = 1;
            } else {
                destination = nullptr;
            }
        }
        block.push_back(std::move(list[at]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        scan = at;
    }
    const int d = IndexOf(list, destination);
    size_t insertAt = list.size();
    if (destination && d >= 0) insertAt = static_cast<size_t>(beforeAfter == 1 ? d + 1 : d);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
}

// The callback has to change this same list, as positions are looked up again for each source.
// Stepping B and C of A B C D to the front gives B A C D, then B C A D.
void StepMoveSources(const SourceList& list, IMediaSrc** sources, int count, int step, const MoveOne& move)
{
    if (list.empty()) return;
    if (step == -1) {
        IMediaSrc* limit = list.front().Get();
        IMediaSrc* previous = nullptr;
        for (int i = 0; i < count; ++i) {
            IMediaSrc* source = sources[i];
            const int at = IndexOf(list, source);
            if (at < 0) continue;
            IMediaSrc* neighbour = at > 0 ? list[at - 1].Get() : nullptr;
            // A source at the front, or right behind the one just handled, stays, so a group that
            // has reached the front keeps its order.
            if (source == limit || !neighbour || neighbour == previous) {
                limit = source;
            } else {
                move(source, neighbour, 0);
                limit = neighbour;
            }
            previous = source;
        }
        return;
    }
    IMediaSrc* limit = list.back().Get();
    IMediaSrc* next = nullptr;
    // Towards the back the walk starts with the last source, which makes room for the one before
    // it.
    for (int i = count - 1; i >= 0; --i) {
        IMediaSrc* source = sources[i];
        const int at = IndexOf(list, source);
        if (at < 0) continue;
        IMediaSrc* neighbour = at + 1 < static_cast<int>(list.size()) ? list[at + 1].Get() : nullptr;
        if (source == limit || !neighbour || neighbour == next) {
            limit = source;
        } else {
            move(source, neighbour, 1);
            limit = neighbour;
        }
        next = source;
    }
}

} // namespace wellspring
