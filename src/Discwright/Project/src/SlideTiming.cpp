/*
 * Does the time arithmetic of a slideshow, from the duration text a user types to the places of
 * slides, transitions and chapters. The text functions turn one string into another and keep no
 * state. The layout functions write positions and lengths into the slide objects, placing each
 * slide where the one before it ends. Chapters that a shortened slideshow no longer reaches are
 * deleted one by one, with a full rebuild as the fallback. A small random picker chooses an index
 * for a transition.
 */
#include "Project/SlideTiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "Guarded.h"
#include "Project/SlideClips.h"
#include "Scrivel.h"
#include "base/Bstr.h"

namespace project {

namespace {

// Text that does not begin with a number, or whose number is out of range, counts as 0; characters
// after a leading number are ignored.
double TextValue(const String& text)
{
    const std::string narrow(text.begin(), text.end());
    try {
        return narrow.empty() ? 0.0 : std::stod(narrow);
    } catch (...) {
        return 0.0;
    }
}

bool HasPoint(const String& text)
{
    return text.find(u'.') != String::npos;
}

} // namespace

// Within the limits, ".5" becomes "0.5", "007" becomes "7" and "0012.57" becomes "12.5": the
// second decimal is cut off, not rounded. Empty text stays empty, and a value outside the limits
// is replaced by the limit, written with a point if the typed text had one.
String NormaliseDurationText(const String& typed)
{
    String text = typed;
    if (text.empty()) return text;
    // With this zero in place a point is never the first character, so firstKept - 1 below cannot
    // wrap around.
    if (text.front() == u'.') text.insert(text.begin(), u'0');
    if (text.back() == u'.') text.push_back(u'0');
    const size_t firstKept = text.find_first_not_of(u'0');
    if (firstKept == String::npos)
        text = u"0";
    else if (text[firstKept] == u'.')
        text.erase(0, firstKept - 1);
    else
        text.erase(0, firstKept);
    const bool point = HasPoint(text);
    const double value = TextValue(text);
    if (value > MaxSlideSeconds) return point ? u"32.0" : u"32";
    if (value < MinSlideSeconds) return point ? u"0.1" : u"1";
    if (point) text.erase(std::min(text.size(), text.find(u'.') + 2));
    return text;
}

// Rounds up to the next half second: 3.2 gives 3.5, 3.5 stays and 3.7 gives 4. Whole values, and
// text that ends in its point, come back as typed.
String SnapDurationText(const String& text)
{
    const size_t point = text.find(u'.');
    if (point == String::npos || point + 1 == text.size()) return text;
    const double value = TextValue(text);
    const double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction == 0) return text;
    return DurationText(fraction > 0.5 ? whole + 1 : whole + 0.5);
}

// Unreadable text counts as 0 and the result never falls below 0.5; there is no upper limit here.
String StepDurationText(const String& text, double step)
{
    String stepped = DurationText(std::max(0.5, TextValue(text) + step));
    if (!HasPoint(stepped)) stepped += u".0";
    return stepped;
}

bool DurationKeyAccepted(const String& text, char16_t key)
{
    if (key == u'\b' || (key >= u'0' && key <= u'9')) return true;
    return key == u'.' && !HasPoint(text);
}

// Deleting the point also drops the decimals, as "12.5" would otherwise turn into 125: with the
// caret at 3 it becomes "12". A false result leaves the text untouched.
bool DurationBackspace(String& text, size_t caret)
{
    if (caret == 0 || caret > text.size() || text[caret - 1] != u'.') return false;
    text.erase(caret - 1);
    return true;
}

// Expects the slides in order of position. With slides at 0 and 5, each 5 long, a transition from
// 4 to 6 belongs to the first because it starts inside it, and one starting at 5 belongs to the
// second. The last slide takes whatever starts at or after its position; -1 means no owner, as
// with an empty list.
int TransitionOwner(const std::vector<TSlideSpan>& slides, double start, double length)
{
    const int count = static_cast<int>(slides.size());
    for (int i = 0; i < count; ++i) {
        const TSlideSpan& slide = slides[i];
        if (i + 1 == count) return start >= slide.Position - SlideTimeTolerance ? i : -1;
        const bool inside = start > slide.Position + SlideTimeTolerance &&
                            start < slides[i + 1].Position - SlideTimeTolerance;
        const bool endsWithIt = std::abs(start + length - (slide.Position + slide.Duration)) <= SlideTimeTolerance;
        if (inside || endsWithIt) return i;
    }
    return -1;
}

// Durations of 5, 3 and 4 give positions 0, 5 and 8. The position is stored even for a slide
// without a timeline.
void LayOutSlides(const std::vector<TClipItem*>& slides)
{
    double p = 0;
    for (TClipItem* slide : slides) {
        if (TTimeLineService* timeLine = slide->TimeLine())
            timeLine->MoveClip(slide->Clip.Get(), slide->VideoTrack(), p, nullptr);
        slide->SetPosition(p);
        p += slide->GetDuration();
    }
    // A second pass, so that transition lengths are set again after all slides have their new
    // places.
    for (TClipItem* slide : slides)
        if (TTransClip* transition = slide->Transition()) transition->SetDuration(transition->GetRoundedDuration());
}

void ApplyDurations(const std::vector<TClipItem*>& slides, double photoSeconds, double transitionSeconds)
{
    for (size_t k = 0; k < slides.size(); ++k) {
        TClipItem* slide = slides[k];
        slide->SetInPoint(0);
        slide->SetOutPoint(photoSeconds);
        // Multiplying instead of adding up keeps rounding errors from growing along the list; at 5
        // seconds a photo the third slide starts at 10.
        slide->SetPosition(photoSeconds * static_cast<double>(k));
        slide->WriteTimes();
        if (TTransClip* transition = slide->Transition()) transition->SetDuration(transitionSeconds);
        slide->Invalidate();
    }
}

double TotalDuration(const std::vector<TClipItem*>& slides)
{
    double total = 0;
    for (const TClipItem* slide : slides) total += slide->GetDuration();
    return total;
}

namespace {

// Holds a chapter's start and label, so that both outlive DeleteAllChapter.
struct TKeptChapter {
    LONGLONG Start;
    base::Bstr Label;
};

// The manager refuses to delete a chapter that starts past the source's
// length, which is just the chapter a shortened slideshow must lose: the
// chapters are made again from the ones that are kept, with their labels.
int RebuildChapters(IMediaSrc* source, const std::vector<TKeptChapter>& kept, int count)
{
    if (FAILED(Guarded(u"IMediaSrc.DeleteAllChapter", [&] { return source->DeleteAllChapter(); }))) return 0;
    for (const TKeptChapter& chapter : kept)
        if (chapter.Start > 0) Guarded(u"IMediaSrc.AddChapter", [&] { return source->AddChapter(chapter.Start); });
    INT now = 0;
    source->GetChapterCount(&now);
    // Labels are matched by start time, not by index, because the source may not hold the same
    // chapters as the kept list.
    for (INT i = 0; i < now; ++i) {
        LONGLONG start = 0;
        if (FAILED(source->GetChapterStartTime(i, &start))) continue;
        for (const TKeptChapter& chapter : kept)
            if (chapter.Start == start && chapter.Label.Get()) source->SetChapterLabel(i, chapter.Label.Get());
    }
    return count - static_cast<int>(now);
}

} // namespace

int RemoveChaptersPastEnd(IMediaSrc* source, LONGLONG durationMs)
{
    INT count = 0;
    if (!source || FAILED(Guarded(u"IMediaSrc.GetChapterCount", [&] { return source->GetChapterCount(&count); })))
        return 0;
    KvLogF(u"ASlideShowDuration%d:%I64d", count, durationMs);
    int removed = 0;
    bool refused = false;
    std::vector<TKeptChapter> kept;
    // From the last chapter down, so that deleting never shifts one not yet seen.
    for (INT i = count - 1; i >= 0; --i) {
        LONGLONG start = 0;
        if (FAILED(Guarded(u"IMediaSrc.GetChapterStartTime", [&] { return source->GetChapterStartTime(i, &start); })))
            continue;
        KvLogF(u"AChapteStartPos%d:%I64d", i, start);
        // A chapter exactly at the end goes too: with a duration of 20000, one at 20000 is deleted
        // and one at 19999 is kept.
        if (start < durationMs) {
            TKeptChapter chapter{start, {}};
            source->GetChapterLabel(i, chapter.Label.Out());
            // The loop runs backwards, so inserting at the front leaves the list in ascending
            // order.
            kept.insert(kept.begin(), std::move(chapter));
            continue;
        }
        KvLog(u"DeleteChapter -> ok");
        if (SUCCEEDED(Guarded(u"IMediaSrc.DeleteChapter", [&] { return source->DeleteChapter(start); })))
            ++removed;
        else
            refused = true;
    }
    // The rebuild compares with the count taken before the loop, so its result includes chapters
    // already deleted above.
    if (refused) return RebuildChapters(source, kept, count);
    return removed;
}

TTransitionPicker::TTransitionPicker()
    : m_engine(static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
}

// Both ends of the distribution are inclusive, hence count - 1. A count below 1 has no valid range
// and gives -1.
int TTransitionPicker::Pick(int count)
{
    if (count < 1) return -1;
    return std::uniform_int_distribution<int>(0, count - 1)(m_engine);
}

} // namespace project
