/*
 * Renders the disc's menu pages to MPEG files in the temp folder and files a record for each, so
 * that the menus can be linked later. CreateMenuFiles walks main, title and chapter menus in turn;
 * each page goes through CreatePageFiles, which makes its enter, play and exit files. An animation
 * is played by the engine of m_main and encoded from there, and a play file then gets its
 * selectable highlights from SpuMuxMenuPage. File name and length for the progress display are
 * shared state and are written under progressLock. The loops ask StopRequested between items and
 * end with E_ABORT.
 */
#include "PressmarkObj.h"

#include "Scrivel.h"
#include "base/Debug.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "shared/ReadingOrder.h"

namespace pressmark {

namespace {

// Image encoders of the drawing layer by MIME type.
struct EncoderEntry {
    const char16_t* mime;
    CLSID clsid;
};
const EncoderEntry kEncoders[] = {
    {u"image/bmp", CLSID_EncoderBmp},
    {u"image/jpeg", CLSID_EncoderJpeg},
    {u"image/gif", CLSID_EncoderGif},
    {u"image/png", CLSID_EncoderPng},
};

// Deletes the listed files when it goes, whatever the outcome.
class FileSweeper {
public:
    FileSweeper() = default;
    // A copy would delete the same files a second time, and possibly while the first owner still
    // needs them.
    FileSweeper(const FileSweeper&) = delete;
    FileSweeper& operator=(const FileSweeper&) = delete;
    ~FileSweeper()
    {
        for (const auto& file : m_files) base::RemoveFile(base::Utf16ToUtf8(file));
    }
    void Add(std::u16string file) { m_files.push_back(std::move(file)); }

private:
    std::vector<std::u16string> m_files;
};

} // namespace

// Returns the position in kEncoders, or -1 for a type that is not listed; clsid is then left
// untouched, so callers must test the result before using it.
int FindEncoderClsid(const char16_t* mime, CLSID* clsid)
{
    for (size_t i = 0; i < std::size(kEncoders); ++i) {
        if (base::WStrCmp(kEncoders[i].mime, mime) == 0) {
            *clsid = kEncoders[i].clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- names

HRESULT CPressmarkObj::MenuFileName(IMenuPage* page, const WCHAR* kind, int index, std::u16string* name)
{
    INT type = 0, pageIndex = 0, range[4] = {};
    HRESULT hr = page->GetPageType(&type);
    if (SUCCEEDED(hr)) hr = page->GetPageIndex(&pageIndex);
    if (SUCCEEDED(hr)) hr = page->GetPageRange(&range[0], &range[1], &range[2], &range[3]);
    if (FAILED(hr)) return hr;
    // The name must differ for each file of a build, since they share one folder. A chapter page
    // therefore also carries the first value of its range: range 2, page 1, kind "ExitFrame" and
    // index 3 give Title2ChapterMenuPage1ExitFrame3.mpg. A negative index adds no number, as in
    // TitleMenuPage0Play.mpg.
    std::u16string head;
    if (type == MENU_PAGE_MAIN)
        head = base::WFormat(u"MainMenuPage%d", pageIndex);
    else if (type == MENU_PAGE_TITLE)
        head = base::WFormat(u"TitleMenuPage%d", pageIndex);
    else if (type == MENU_PAGE_CHAPTER)
        head = base::WFormat(u"Title%dChapterMenuPage%d", range[0], pageIndex);
    else
        return E_FAIL;
    *name = head + kind + (index >= 0 ? base::IntToWStr(index) : u"") + u".mpg";
    return S_OK;
}

// ---------------------------------------------------------------- pages

HRESULT CPressmarkObj::CreateMenuFiles()
{
    LONGLONG total = 0;
    HRESULT hr = MenuLength(&total);
    if (FAILED(hr)) return hr;
    ResetFileProgress();
    {
        // Step and total change together under the lock, so a reader holding it does not see the
        // new step with the old total.
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        m_step = DVDOS_CREATEMENUFILE;
        m_stepTotalLen = total;
    }
    if (FAILED(hr = CreateMainMenuFiles())) {
        KvLogF(u"[Pressmark]:CreateMenuFiles CreateMainMenuFiles Error(0x%08x).", hr);
        return hr;
    }
    if (FAILED(hr = CreateTitleMenuFiles())) {
        KvLogF(u"[Pressmark]:CreateMenuFiles CreateTitleMenuFiles Error(0x%08x).", hr);
        return hr;
    }
    if (FAILED(hr = CreateChapterMenuFiles()))
        KvLogF(u"[Pressmark]:CreateMenuFiles CreateChapterMenuFiles Error(0x%08x).", hr);
    return hr;
}

// Enter (when asked), play and exit files of one page; exits (when asked) go
// toward each button's target on a main page, each frame's on the others.
HRESULT CPressmarkObj::CreatePageFiles(IMenuPage* page, bool withEnter, const WCHAR* routine, bool withExits)
{
    // The three durations are fetched before anything is encoded, so a page that cannot tell one
    // of them fails without leaving files behind. A duration of zero or less is no error: the file
    // for that state is just not made.
    LONGLONG enter = 0, play = 0, exit = 0;
    INT type = 0;
    HRESULT hr = page->GetPageType(&type);
    if (SUCCEEDED(hr)) hr = page->GetStateDuration(MST_ENTER, &enter);
    if (SUCCEEDED(hr)) hr = page->GetStateDuration(MST_PLAY, &play);
    if (SUCCEEDED(hr)) hr = page->GetStateDuration(MST_EXIT, &exit);
    if (FAILED(hr)) return hr;
    if (withEnter && FAILED(hr = CreateMenuPageEnterFile(page, enter))) {
        KvLogF(u"[Pressmark]:%s CreateMenuPageEnterFile(0x%08x).", routine, hr);
        return hr;
    }
    if (FAILED(hr = CreateMenuPagePlayFile(page, play))) {
        KvLogF(u"[Pressmark]:%s CreateMenuPagePlayFile(0x%08x).", routine, hr);
        return hr;
    }
    // Without an exit animation the links are not even looked up, so a broken link on such a page
    // does not fail here.
    if (exit <= 0 || !withExits) return S_OK;
    const bool buttons = type == MENU_PAGE_MAIN;
    INT count = 0;
    if (FAILED(hr = buttons ? page->GetButtonCount(&count) : page->GetFrameCount(&count))) return hr;
    // Each exit needs a file of its own because the animation is rendered with its target page or
    // source. The loop index becomes part of the file name and is passed on to the record.
    for (INT i = 0; i < count; ++i) {
        if (StopRequested()) return E_ABORT;
        com::ComPtr<IMenuPage> targetPage;
        com::ComPtr<IMediaSrc> targetSource;
        // Stays -1 if the link sets no chapter; the exit then starts its target source at time 0.
        INT chapter = -1;
        hr = buttons ? m_menus->GetButtonLink(page, i, targetPage.Out(), targetSource.Out(), &chapter)
                     : m_menus->GetFrameLink(page, i, targetPage.Out(), targetSource.Out(), &chapter);
        if (FAILED(hr)) return hr;
        hr = CreateMenuPageExitFile(page, exit, i, buttons, targetPage.Get(), targetSource.Get(), chapter);
        if (FAILED(hr)) {
            KvLogF(u"[Pressmark]:%s CreateMenuPageExitFile(0x%08x).", routine, hr);
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPressmarkObj::CreateMainMenuFiles()
{
    INT present = 0;
    com::ComPtr<IMenuPage> page;
    HRESULT hr = m_menus->GetMainMenuPage(&present, page.Out());
    if (FAILED(hr)) return hr;
    // A project without a main menu is valid and simply gets no files.
    if (!present || !page) return S_OK;
    return CreatePageFiles(page.Get(), true, u"CreateMainMenuFiles");
}

HRESULT CPressmarkObj::CreateTitleMenuFiles()
{
    INT pages = 0;
    HRESULT hr = m_menus->GetTitleMenuPageCount(&pages);
    if (FAILED(hr)) return hr;
    for (INT i = 0; i < pages; ++i) {
        if (StopRequested()) return E_ABORT;
        com::ComPtr<IMenuPage> page;
        if (FAILED(hr = m_menus->GetTitleMenuPage(i, page.Out()))) return hr;
        // Only the first page gets an enter file; the others have just play and exit files.
        if (FAILED(hr = CreatePageFiles(page.Get(), i == 0, u"CreateTitleMenuFiles"))) return hr;
    }
    return S_OK;
}

HRESULT CPressmarkObj::CreateChapterMenuFiles()
{
    int titles = 0;
    HRESULT hr = TitleCount(&titles);
    if (FAILED(hr)) return hr;
    for (int t = 0; t < titles; ++t) {
        INT pages = 0;
        bool exits = true;
        if (FAILED(hr = m_menus->GetChapterMenuPageCount(t, &pages))) return hr;
        // Settled for the whole title before its first page is rendered, so that its pages either
        // all have exits or all go without.
        if (FAILED(hr = ChapterExitsFit(t, pages, &exits))) return hr;
        for (INT j = 0; j < pages; ++j) {
            if (StopRequested()) return E_ABORT;
            com::ComPtr<IMenuPage> page;
            if (FAILED(hr = m_menus->GetChapterMenuPage(t, j, page.Out()))) return hr;
            if (FAILED(hr = CreatePageFiles(page.Get(), j == 0, u"CreateChapterMenuFiles", exits))) return hr;
        }
    }
    return S_OK;
}

// A title set's menus are numbered up to 99: its root menu, the exit toward
// its chapter menu, the first page's entry, a play menu per page and an exit
// per frame. A title whose chapter pages would pass that leaves out their
// exits: each frame then leads straight to its chapter.
HRESULT CPressmarkObj::ChapterExitsFit(int title, int pages, bool* fit)
{
    // The 3 stands for the root menu, the exit toward the chapter menu and the first page's entry.
    // With 6 frames a page, 13 pages make 3 + 13 + 78 = 94 and fit, while 14 make 3 + 14 + 84 =
    // 101 and lose their exits.
    int menus = 3 + pages;
    for (INT j = 0; j < pages; ++j) {
        com::ComPtr<IMenuPage> page;
        INT frames = 0;
        HRESULT hr = m_menus->GetChapterMenuPage(title, j, page.Out());
        if (SUCCEEDED(hr)) hr = page->GetFrameCount(&frames);
        if (FAILED(hr)) return hr;
        menus += frames;
    }
    *fit = menus <= kMaxMenusPerDomain;
    if (!*fit)
        KvLogF(u"[Pressmark]:Title %d: %d chapter menus do not fit; the frames lead straight to their chapters.",
               title + 1, menus);
    // Too many menus is not a failure; the caller learns of it through fit alone.
    return S_OK;
}

HRESULT CPressmarkObj::CreateMenuPageEnterFile(IMenuPage* page, LONGLONG length)
{
    if (length <= 0) return S_OK;
    std::u16string name;
    HRESULT hr = MenuFileName(page, u"Enter", -1, &name);
    if (FAILED(hr)) return hr;
    {
        // Name and length are set before encoding starts, so progress shown meanwhile belongs to
        // this file and not to the one before.
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        Shared().fileName = name;
        m_main.fileLen = length;
    }
    const std::u16string path = TempPath(name);
    // The engine must be set to the page before StartCreateMpegFile gets m_main, or the file would
    // not show this animation.
    if (FAILED(hr = m_main.engine->PlayMenuPage(page, MST_ENTER, nullptr, nullptr, 0))) return hr;
    if (FAILED(hr = StartCreateMpegFile(m_main, path, length))) return hr;
    // The record is made only once the file has been encoded without error, so m_records holds no
    // enter menu whose encoding failed.
    auto record = std::make_unique<MenuRecord>();
    if (FAILED(hr = record->BindPage(page, path, PHASE_ENTER))) return hr;
    return m_records.Place(std::move(record));
}

HRESULT CPressmarkObj::CreateMenuPagePlayFile(IMenuPage* page, LONGLONG length)
{
    if (length <= 0) return S_OK;
    // A play file takes two steps: the bare animation goes to the "Playtemp" file, and
    // SpuMuxMenuPage reads that and writes the final one with highlights. The two names must
    // differ, as one is read while the other is written.
    std::u16string name, tempName;
    HRESULT hr = MenuFileName(page, u"Play", -1, &name);
    if (SUCCEEDED(hr)) hr = MenuFileName(page, u"Playtemp", -1, &tempName);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        Shared().fileName = name;
        m_main.fileLen = length;
    }
    const std::u16string path = TempPath(name), tempPath = TempPath(tempName);
    if (FAILED(hr = m_main.engine->PlayMenuPage(page, MST_PLAY, nullptr, nullptr, 0))) return hr;
    if (FAILED(hr = StartCreateMpegFile(m_main, tempPath, length))) return hr;
    // Listed before muxing, so that a partly written target is known to the cleanup list even if
    // the next call fails. The Playtemp file is not listed here because SpuMuxMenuPage removes it
    // itself.
    m_tempFiles.push_back(path);
    if (FAILED(hr = SpuMuxMenuPage(page, tempPath, path))) return hr;
    auto record = std::make_unique<MenuRecord>();
    if (FAILED(hr = record->BindPage(page, path, PHASE_PLAY))) return hr;
    return m_records.Place(std::move(record));
}

HRESULT CPressmarkObj::CreateMenuPageExitFile(IMenuPage* page, LONGLONG length, int index, bool isButton,
                                              IMenuPage* targetPage, IMediaSrc* targetSource, int chapter)
{
    if (length <= 0) return S_OK;
    std::u16string name;
    HRESULT hr = MenuFileName(page, isButton ? u"ExitBtn" : u"ExitFrame", index, &name);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::recursive_mutex> lock(Shared().progressLock);
        Shared().fileName = name;
        m_main.fileLen = length;
    }
    LONGLONG start = 0;
    // A chapter whose start time cannot be read is no reason to fail: the exit then leads into the
    // beginning of the source.
    if (targetSource && chapter >= 0 && FAILED(targetSource->GetChapterStartTime(chapter, &start))) start = 0;
    const std::u16string path = TempPath(name);
    if (FAILED(hr = m_main.engine->PlayMenuPage(page, MST_EXIT, targetPage, targetSource, start))) return hr;
    if (FAILED(hr = StartCreateMpegFile(m_main, path, length))) return hr;
    auto record = std::make_unique<MenuRecord>();
    // A record that cannot be made is dropped; its file goes with the build's.
    if (FAILED(record->BindPage(page, path, PHASE_EXIT))) return S_OK;
    // The record store knows sources only as pointers, so it is handed a callback that finds the
    // title index of one.
    return m_records.PlaceExit(std::move(record), isButton, index, targetPage, targetSource, chapter,
                               [this](IMediaSrc* source) { return TitleIndexOf(source); });
}

// ---------------------------------------------------------------- highlights

void CPressmarkObj::ScaleHighlightRect(int x, int y, int w, int h, LONG* rect) const
{
    // Menus are laid out on a canvas 1024 wide and 768 high for 4:3, or 576 high for 16:9, and are
    // scaled here to the 720 wide video frame. In 4:3 with 576 lines the point 512,384 becomes
    // 360,288.
    const int designHeight = m_disc.aspect ? 576 : 768;
    const int frameHeight = m_encode.video.height;
    rect[0] = x * 720 / 1024;
    rect[1] = y * frameHeight / designHeight;
    // The far edges are scaled from x + w and y + h, not from the size alone, so that two touching
    // elements still share an edge after rounding. The result is left, top, right, bottom.
    rect[2] = (x + w) * 720 / 1024;
    rect[3] = (y + h) * frameHeight / designHeight;
}

HRESULT CPressmarkObj::HighlightPicture(IMenuPage* page, bool isFrame, int index, LONG* rect, const std::u16string* png)
{
    com::ComPtr<IUnknown> element;
    HRESULT hr = isFrame ? page->GetFrame(index, element.Out()) : page->GetButton(index, element.Out(), nullptr);
    if (FAILED(hr)) return hr;
    // A successful call may still hand back no element, and there is nothing to highlight then.
    if (!element) return E_FAIL;
    com::ComPtr<IMenuHighlight> highlight;
    com::ComPtr<ILayerloomItem> item;
    if (FAILED(hr = element->QueryInterface(IID_IMenuHighlight, highlight.OutVoid()))) return hr;
    if (FAILED(hr = highlight->QueryInterface(IID_ILayerloomItem, item.OutVoid()))) return hr;

    // Composer mode stays on until the end of the method. Nothing in between may return early, or
    // the item would be left in that mode; failures are therefore carried in hr and status.
    item->SetComposerMode(1);
    INT x = 0, y = 0, w = 0, h = 0;
    item->GetOutputPos(MST_PLAY, 0, &x, &y);
    item->GetOutputSize(MST_PLAY, 0, &w, &h);
    ScaleHighlightRect(x, y, w, h, rect);
    base::Bstr text;
    // This result is what the method returns, unless the picture step below turns a success into
    // E_FAIL.
    hr = highlight->GetHighlightText(text.Out());
    // Callers that pass no path get only the rectangle.
    if (png) {
        highlight->SetHighlightMode(1);
        ElementBitmap* picture = nullptr;
        item->GetOutputImageEx(MST_PLAY, 0, &picture);
        highlight->SetHighlightMode(0);
        CLSID encoder{};
        // A missing encoder starts the status off as an error, which skips both ways of saving and
        // ends in E_FAIL.
        GpStatus status = FindEncoderClsid(u"image/png", &encoder) < 0 ? GenericError : Ok;
        if (status == Ok && picture && picture->NativeImage()) {
            status = GdipSaveImageToFile(picture->NativeImage(), png->c_str(), &encoder, nullptr);
            if (status != Ok) picture->lastResult = status;
        } else if (status == Ok) {
            // Nothing to draw: the button keeps its place with an empty shape.
            GpBitmap* empty = nullptr;
            // GDI+ makes no bitmap with a side of zero, so an element without size gets one pixel.
            // With no pixel data passed in, GDI+ allocates the memory itself, and GdipDisposeImage
            // has to release it.
            status = GdipCreateBitmapFromScan0(std::max(w, 1), std::max(h, 1), 0, PixelFormat32bppARGB, nullptr,
                                               &empty);
            if (status == Ok) {
                status = GdipSaveImageToFile(reinterpret_cast<GpImage*>(empty), png->c_str(), &encoder, nullptr);
                GdipDisposeImage(reinterpret_cast<GpImage*>(empty));
            }
        }
        // A picture that cannot be written would leave a broken menu.
        if (status != Ok && SUCCEEDED(hr)) hr = E_FAIL;
    }
    item->SetComposerMode(0);
    return hr;
}

HRESULT CPressmarkObj::SpuMuxMenuPage(IMenuPage* page, const std::u16string& source, const std::u16string& target)
{
    if (!page) return E_POINTER;
    // Removes the source and the highlight pictures on every return, success included. It is
    // declared ahead of the muxer and its items, so it is destroyed after them and the files
    // outlast the objects that use them.
    FileSweeper sweeper;
    sweeper.Add(source);
    com::ComPtr<ISpuMuxer> muxer;
    HRESULT hr = PwCreateObject(CLSID_SpuMuxer, muxer.OutVoid());
    if (FAILED(hr)) return hr;
    muxer->SetWidth(720);
    muxer->SetHeight(m_encode.video.height);
    muxer->SetMode(0);
    ARGB first = 0, second = 0;
    if (FAILED(hr = page->GetHighlightColors(&first, &second))) return hr;
    ModuleState& s = Shared();
    // The table lives in the shared state, so the colors of each page replace those of the page
    // before; they have to be set before Build reads them.
    s.colorTable[SPU_COLOR_SELECTED] = first;
    s.colorTable[SPU_COLOR_ACTIVATED] = second;
    INT pageIndex = 0, frames = 0, buttons = 0;
    if (FAILED(hr = page->GetFrameCount(&frames))) return hr;
    page->GetPageIndex(&pageIndex);

    // Entry i of both lists describes the same highlight, so they must grow together.
    std::vector<com::ComPtr<ISpuItem>> items;
    std::vector<shared::HighlightCorner> corners;
    // Frames come first and buttons second. This order fixes the button numbers, so swapping the
    // passes would change where each highlight leads.
    for (int pass = 0; pass < 2; ++pass) {
        const bool isFrame = pass == 0;
        if (!isFrame && FAILED(hr = page->GetButtonCount(&buttons))) return hr;
        const INT count = isFrame ? frames : buttons;
        for (INT i = 0; i < count; ++i) {
            if (StopRequested()) return E_ABORT;
            const std::u16string png = TempPath(
                base::WFormat(isFrame ? u"page%d_hl_frame_%d.png" : u"page%d_hl_button_%d.png", pageIndex, i));
            // Registered before the picture is written, so a half-written one is removed too. The
            // name holds the page index but not the kind of menu, so later pages may use it again.
            sweeper.Add(png);
            LONG rect[4] = {};
            if (FAILED(hr = HighlightPicture(page, isFrame, i, rect, &png))) return hr;
            com::ComPtr<ISpuItem> item;
            hr = muxer->AddHighlight(0, rect, item.Out());
            // Logged for successes too, so the word Error in the log does not by itself mean a
            // failure.
            KvLogF(isFrame ? u"[Pressmark]:SpuMuxMenuPage AddFrame Error(0x%08x) Rect(%d,%d,%d,%d)"
                           : u"[Pressmark]:SpuMuxMenuPage AddButton Error(0x%08x) Rect(%d,%d,%d,%d)",
                   hr, rect[0], rect[1], rect[2], rect[3]);
            if (FAILED(hr)) return hr;
            if (FAILED(hr = item->SetFile(base::Bstr(png).Get()))) {
                KvLogF(u"[Pressmark]:SpuMuxMenuPage SetFile Error(0x%08x) File:%s.", hr, png.c_str());
                return hr;
            }
            items.push_back(item);
            corners.push_back({rect[0], rect[1]});
        }
    }
    // The arrow keys move as in the menu preview; the buttons are numbered
    // in this same order (frames, then buttons) on the disc.
    const std::vector<shared::HighlightLinks> links = shared::ReadingOrderLinks(corners);
    // Neighbours need a second loop because the links can only be worked out once the corners of
    // all highlights are known.
    for (size_t i = 0; i < items.size(); ++i) {
        const shared::HighlightLinks& l = links[i];
        if (FAILED(hr = items[i]->SetNeighbours(l.up, l.down, l.left, l.right))) return hr;
    }
    {
        // The muxer is published before StopRequested is asked: a stop raised earlier skips Build,
        // and one raised later finds the running muxer in m_activeMuxer.
        std::lock_guard<std::mutex> lock(m_activeLock);
        m_activeMuxer = muxer;
    }
    if (!StopRequested())
        hr = muxer->Build(base::Bstr(source).Get(), base::Bstr(target).Get(), s.colorTable);
    else
        hr = E_ABORT;
    {
        // Cleared whether Build worked or not, so that m_activeMuxer does not point at a finished
        // job; the local reference keeps the muxer alive until the return.
        std::lock_guard<std::mutex> lock(m_activeLock);
        m_activeMuxer.Reset();
    }
    if (FAILED(hr)) KvLogF(u"[Pressmark]:SpuMuxMenuPage Build Error(0x%08x).", hr);
    return hr;
}

} // namespace pressmark
