/*
 * Reads and writes the music settings of menu pages and the chapter list of a media source. Audio
 * settings go from an IMenuAudio into a cached TMenuAudioData; Apply sends a new record back one
 * setter at a time and undoes the finished steps if a later one fails. TMediaSrcX keeps its own
 * copies of a source's chapters, and SaveChapters rebuilds the source's chapters from a list
 * before labelling them. Both classes report a change through OnChange once the new state is in
 * their own record.
 */
#include "MenuDesigner/MenuAudio.h"

#include <algorithm>

#include "LxControls/LxLanguage.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace menudesign {

namespace {

// Yields an empty pointer when the object is null or lacks the interface, so callers test the
// result instead of an HRESULT.
template <typename T>
com::ComPtr<T> As(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

// The undo of one setter that succeeded.
using Restore = std::function<void()>;

} // namespace

// The calls are chained with &&, so the first failing getter ends the read. On false, data may
// already hold the new File or Start beside older values; callers must not use it as a complete
// record. Enabled is not filled here.
bool ReadAudio(IMenuAudio* audio, TMenuAudioData& data)
{
    base::Bstr file;
    if (!audio || audio->GetFile(file.Out()) < 0) return false;
    data.File = file.Str();
    return audio->GetRange(&data.Start, &data.End, &data.Repeat) >= 0 &&
           audio->GetFades(&data.FadeIn, &data.FadeOut) >= 0 && audio->GetVolume(&data.Volume) >= 0;
}

// ---------------------------------------------------------------- page audio

void TMenuAudio::Bind(IMenuAudio* element)
{
    m_element = com::ComPtr<IMenuAudio>(element);
    Reload();
}

void TMenuAudio::Reload()
{
    // Without an element the cached record stays as it was. Enabled belongs to the attach element,
    // not to IMenuAudio, so it is carried over.
    if (!m_element) return;
    const int enabled = m_data.Enabled;
    ReadAudio(m_element.Get(), m_data);
    m_data.Enabled = enabled;
}

bool TMenuAudio::ReadCurrent(TMenuAudioData& data) const
{
    IMenuPage* page = m_editor ? m_editor->CurrentMenuPage() : nullptr;
    com::ComPtr<IUnknown> found;
    if (!page || page->FindAttachElement(MENU_ATTACH_AUDIO, found.Out()) < 0 || !found) return false;
    auto attach = As<IMenuAttachElement>(found.Get(), IID_IMenuAttachElement);
    // Enabled comes from another interface of the same object; if that interface is absent,
    // data.Enabled keeps the caller's value.
    if (attach) attach->GetEnabled(&data.Enabled);
    auto audio = As<IMenuAudio>(found.Get(), IID_IMenuAudio);
    return ReadAudio(audio.Get(), data);
}

bool TMenuAudio::Apply(const TMenuAudioData* data)
{
    if (!data || !m_element) return false;
    // The old values are read before anything is written. If they cannot be read there would be
    // nothing to go back to, so Apply stops here with the element unchanged.
    TMenuAudioData saved;
    if (!ReadAudio(m_element.Get(), saved)) return false;
    IMenuAudio* audio = m_element.Get();
    auto attach = As<IMenuAttachElement>(audio, IID_IMenuAttachElement);

    // Each step that succeeds adds its reverse. The lambdas hold references to attach and saved,
    // which are locals, so they must run before Apply returns.
    std::vector<Restore> undo;
    bool ok = true;
    if (attach) {
        INT wasEnabled = 0;
        ok = attach->GetEnabled(&wasEnabled) >= 0 && attach->SetEnabled(data->Enabled) >= 0;
        if (ok) undo.push_back([&attach, wasEnabled] { attach->SetEnabled(wasEnabled); });
    }
    // A blank name is written as a single space: both an empty File and one of three spaces reach
    // SetFile as one space.
    const std::u16string file = base::Trim(data->File).empty() ? std::u16string(u" ") : data->File;
    // The inner assignment stores the result of the comparison, not the HRESULT. Once ok is false,
    // the remaining setters are skipped.
    if (ok && (ok = audio->SetFile(base::Bstr(file).Get()) >= 0))
        undo.push_back([audio, &saved] { audio->SetFile(base::Bstr(saved.File).Get()); });
    if (ok && (ok = audio->SetRange(data->Start, data->End, data->Repeat) >= 0))
        undo.push_back([audio, &saved] { audio->SetRange(saved.Start, saved.End, saved.Repeat); });
    if (ok && (ok = audio->SetFades(data->FadeIn, data->FadeOut) >= 0))
        undo.push_back([audio, &saved] { audio->SetFades(saved.FadeIn, saved.FadeOut); });
    // The volume comes last and needs no undo entry, because no later step can fail after it.
    if (ok) ok = audio->SetVolume(data->Volume) >= 0;

    if (!ok) {
        // Undo runs newest first. If SetFades fails, the range goes back first, then the file,
        // then the enabled flag.
        std::for_each(undo.rbegin(), undo.rend(), [](const Restore& r) { r(); });
        return false;
    }
    // The cached record and the change event wait until the element has accepted the whole record.
    m_data.Assign(*data);
    Changed();
    return true;
}

void TMenuAudio::Changed()
{
    if (OnChange) OnChange(this, mcPageAudio);
}

// ---------------------------------------------------------------- chapter data

void TMediaSrcX::Load(IMediaSrc* source)
{
    // The old list goes before the checks, so a null source or a failed count leaves an empty list
    // rather than another source's chapters.
    m_source = com::ComPtr<IMediaSrc>(source);
    m_chapters.clear();
    INT count = 0;
    if (!source || source->GetChapterCount(&count) < 0) return;
    for (INT i = 0; i < count; ++i) {
        auto entry = std::make_unique<TMediaSrcXData>();
        base::Bstr label, thumbnail;
        // An unreadable chapter is left out, so a position in m_chapters can be lower than the
        // chapter's index in the source.
        if (source->GetChapterInfo(i, &entry->Start, label.Out(), thumbnail.Out()) < 0) continue;
        entry->Label = label.Str();
        entry->Thumbnail = thumbnail.Str();
        m_chapters.push_back(std::move(entry));
    }
}

bool TMediaSrcX::GetDecoders(IMediaStream** video, IMediaStream** audio)
{
    // Outputs are cleared first, so a caller sees null for a stream that could not be opened.
    if (video) *video = nullptr;
    if (audio) *audio = nullptr;
    if (!m_source) return false;
    // Its destructor releases the source's decoders on leaving the function, after the streams
    // were fetched and the result was worked out.
    struct GiveUp {
        IMediaSrc* source;
        ~GiveUp() { source->ReleaseVADecoder(); }
    } giveUp{m_source.Get()};
    m_source->ReCreateVADecoder();
    if (video) m_source->GetVDecoder(video);
    if (audio) m_source->GetADecoder(audio);
    // One delivered stream is enough for true; a caller that asked for both must check each
    // pointer.
    return (video && *video) || (audio && *audio);
}

namespace {

// The index of the chapter that starts at `start`, -1 when none does.
INT ChapterAt(IMediaSrc* source, LONGLONG start)
{
    // Start times must match exactly. With two chapters at the same time the lower index wins.
    INT count = 0;
    if (source->GetChapterCount(&count) < 0) return -1;
    for (INT i = 0; i < count; ++i) {
        LONGLONG at = -1;
        if (source->GetChapterStartTime(i, &at) >= 0 && at == start) return i;
    }
    return -1;
}

} // namespace

bool TMediaSrcX::SaveChapters(TMediaSrcXDataList* list)
{
    // The checks run left to right, so nothing is deleted without a list and a source. After this
    // line the source's old chapters are gone, whatever follows.
    if (!list || !m_source || m_source->DeleteAllChapter() < 0) return false;
    m_chapters.clear();
    bool ok = true;
    // A list with one entry or none leaves the source without chapters and still counts as
    // success.
    if (list->size() > 1) {
        const std::u16string name = lx::Translate(u"FrmEditChapter_Chapter");
        for (size_t i = 0; i < list->size(); ++i) {
            TMediaSrcXData& entry = *(*list)[i];
            // Labels are numbered from 1 and replace what the caller's entry held: the entry at i
            // = 2 gets the translated name followed by 3.
            entry.Label = name + base::Utf8ToUtf16(std::to_string(i + 1));
            auto copy = std::make_unique<TMediaSrcXData>();
            copy->Assign(&entry);
            m_chapters.push_back(std::move(copy));
            // A refused chapter makes the result false but does not stop the loop, so the others
            // are still stored.
            if (m_source->AddChapter(entry.Start) < 0) ok = false;
        }
        // Adding a chapter can put one at 0 in front and renumber the rest,
        // so each label is written once all chapters are in, by its start.
        for (const auto& entry : *list) {
            // For starts 500 and 900, a source that put a chapter at 0 in front holds 0, 500, 900,
            // and the first entry's label belongs at index 1, not 0.
            const INT index = ChapterAt(m_source.Get(), entry->Start);
            if (index < 0 || m_source->SetChapterLabel(index, base::Bstr(entry->Label).Get()) < 0) ok = false;
        }
    }
    // Reported after a partial failure too, since the former chapters no longer exist.
    Changed();
    return ok;
}

void TMediaSrcX::Changed()
{
    if (OnChange) OnChange(this, mcChapters);
}

bool TMediaSrcX::SameChapterLists(const TMediaSrcXDataList& a, const TMediaSrcXDataList& b)
{
    // Compares the entries themselves, not their pointers. Lists of different length are unequal,
    // and the entries must not be null.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return *x == *y; });
}

} // namespace menudesign
