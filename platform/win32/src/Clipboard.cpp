// Global memory blocks and the clipboard over QClipboard. The clipboard holds
// text (CF_UNICODETEXT, CF_TEXT) and file lists (CF_HDROP, a DROPFILES block
// that other programs see as text/uri-list). Blocks handed to
// SetClipboardData belong to the clipboard from then on; blocks handed out by
// GetClipboardData stay the clipboard's and live until it is emptied or
// opened again.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <set>

#include "Internal.h"
#include "base/WString.h"

struct HGLOBAL__ {
    std::vector<BYTE> data;
    int locks = 0;
};

namespace win32 {
namespace {

// Every live block, owned here: a handle not in this map is refused.
std::map<HGLOBAL, std::unique_ptr<HGLOBAL__>>& Blocks()
{
    static auto& blocks = *new std::map<HGLOBAL, std::unique_ptr<HGLOBAL__>>{};
    return blocks;
}

HGLOBAL__* BlockOf(HGLOBAL handle)
{
    auto it = Blocks().find(handle);
    return it == Blocks().end() ? nullptr : it->second.get();
}

HGLOBAL NewBlock(std::vector<BYTE> data)
{
    auto block = std::make_unique<HGLOBAL__>();
    block->data = std::move(data);
    HGLOBAL h = block.get();
    Blocks().emplace(h, std::move(block));
    return h;
}

// A block's bytes as the stated type, bounded by the block's size.
template <typename Char>
std::basic_string_view<Char> CharsOf(const HGLOBAL__& b, size_t offset = 0)
{
    if (offset >= b.data.size()) return {};
    size_t n = (b.data.size() - offset) / sizeof(Char);
    const auto* p = reinterpret_cast<const Char*>(b.data.data() + offset);
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::basic_string_view<Char>(p, len);
}

template <typename Char>
std::vector<BYTE> Terminated(std::basic_string_view<Char> s)
{
    std::vector<BYTE> out((s.size() + 1) * sizeof(Char), 0);
    std::memcpy(out.data(), s.data(), s.size() * sizeof(Char));
    return out;
}

struct ClipboardState {
    bool open = false;
    HWND opener = nullptr;
    // What this program put on the clipboard since it was last emptied.
    std::map<UINT, HGLOBAL> written;
    // Blocks made for GetClipboardData, freed when the clipboard changes hands.
    std::vector<HGLOBAL> handedOut;
};

ClipboardState& State()
{
    static auto& state = *new ClipboardState{};
    return state;
}

void FreeAll(std::vector<HGLOBAL>& blocks)
{
    for (HGLOBAL h : blocks) Blocks().erase(h);
    blocks.clear();
}

void FreeWritten()
{
    for (auto& [format, h] : State().written) Blocks().erase(h);
    State().written.clear();
}

QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime && mime->hasUrls())
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) files << u.toLocalFile();
    return files;
}

QStringList FilesOfDropBlock(const HGLOBAL__& b)
{
    QStringList files;
    if (b.data.size() < sizeof(DROPFILES)) return files;
    DROPFILES h;
    std::memcpy(&h, b.data.data(), sizeof h);
    size_t at = h.pFiles;
    while (at < b.data.size()) {
        QString name;
        size_t used = 0;
        if (h.fWide) {
            auto s = CharsOf<char16_t>(b, at);
            name = QString::fromStdU16String(std::u16string(s));
            used = (s.size() + 1) * 2;
        } else {
            auto s = CharsOf<char>(b, at);
            name = QString::fromStdU16String(base::AnsiToUtf16(s));
            used = s.size() + 1;
        }
        if (name.isEmpty()) break;
        files << name;
        at += used;
    }
    return files;
}

HGLOBAL MakeDropBlock(const QStringList& files)
{
    std::u16string list;
    for (const QString& f : files) {
        list += f.toStdU16String();
        list += u'\0';
    }
    list += u'\0';
    DROPFILES h;
    std::vector<BYTE> data(sizeof h + list.size() * 2);
    std::memcpy(data.data(), &h, sizeof h);
    std::memcpy(data.data() + sizeof h, list.data(), list.size() * 2);
    return NewBlock(std::move(data));
}

// What the written formats give other programs: text and a file list.
void Publish()
{
    auto* mime = new QMimeData;
    auto& written = State().written;
    if (auto it = written.find(CF_UNICODETEXT); it != written.end() && BlockOf(it->second))
        mime->setText(QString::fromStdU16String(std::u16string(CharsOf<char16_t>(*BlockOf(it->second)))));
    else if (auto at = written.find(CF_TEXT); at != written.end() && BlockOf(at->second))
        mime->setText(QString::fromStdU16String(base::AnsiToUtf16(CharsOf<char>(*BlockOf(at->second)))));
    if (auto it = written.find(CF_HDROP); it != written.end() && BlockOf(it->second)) {
        QList<QUrl> urls;
        for (const QString& f : FilesOfDropBlock(*BlockOf(it->second))) urls << QUrl::fromLocalFile(f);
        mime->setUrls(urls);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool Supported(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT || format == CF_HDROP;
}

} // namespace

QString ClipboardText()
{
    EnsureApplication();
    return QGuiApplication::clipboard()->text();
}

void PutClipboardText(const QString& text)
{
    EnsureApplication();
    FreeWritten();
    QGuiApplication::clipboard()->setText(text);
}

} // namespace win32

using namespace win32;

// ---- Global memory ----
HGLOBAL GlobalAlloc(UINT, SIZE_T bytes)
{
    // Every block is zeroed and never moves: GMEM_MOVEABLE and GMEM_ZEROINIT
    // need nothing more.
    return NewBlock(std::vector<BYTE>(bytes, 0));
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT)
{
    HGLOBAL__* b = BlockOf(handle);
    if (!b || b->locks > 0) return nullptr;
    b->data.resize(bytes, 0);
    return handle;
}

LPVOID GlobalLock(HGLOBAL handle)
{
    HGLOBAL__* b = BlockOf(handle);
    if (!b) return nullptr;
    ++b->locks;
    // A block of no bytes still gives a pointer that is not null.
    static BYTE empty;
    return b->data.empty() ? &empty : b->data.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    HGLOBAL__* b = BlockOf(handle);
    if (!b || b->locks == 0) return FALSE;
    return --b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    HGLOBAL__* b = BlockOf(handle);
    return b ? b->data.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (!BlockOf(handle)) return handle;
    // A block the clipboard owns is freed with the clipboard, not by the caller.
    for (auto& [format, h] : State().written)
        if (h == handle) return handle;
    const auto& handedOut = State().handedOut;
    if (std::find(handedOut.begin(), handedOut.end(), handle) != handedOut.end()) return handle;
    Blocks().erase(handle);
    return nullptr;
}

// ---- Clipboard ----
BOOL OpenClipboard(HWND owner)
{
    ClipboardState& s = State();
    if (s.open) return FALSE;
    EnsureApplication();
    s.open = true;
    s.opener = owner;
    FreeAll(s.handedOut);
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!State().open) return FALSE;
    State().open = false;
    State().opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = State();
    if (!s.open) return FALSE;
    FreeWritten();
    FreeAll(s.handedOut);
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    ClipboardState& s = State();
    auto handle = static_cast<HGLOBAL>(data);
    if (!s.open || !Supported(format) || !BlockOf(handle)) return nullptr;
    if (auto it = s.written.find(format); it != s.written.end() && it->second != handle) Blocks().erase(it->second);
    s.written[format] = handle;
    Publish();
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    if (!s.open || !Supported(format)) return nullptr;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    HGLOBAL made = nullptr;
    if (format == CF_HDROP) {
        QStringList files = LocalFiles(mime);
        if (!files.isEmpty()) made = MakeDropBlock(files);
    } else if (mime && mime->hasText()) {
        std::u16string text = mime->text().toStdU16String();
        made = format == CF_UNICODETEXT ? NewBlock(Terminated<char16_t>(text))
                                        : NewBlock(Terminated<char>(base::Utf16ToAnsi(text)));
    }
    if (made) s.handedOut.push_back(made);
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    EnsureApplication();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return FALSE;
    if (format == CF_TEXT || format == CF_UNICODETEXT) return mime->hasText();
    if (format == CF_HDROP) return !LocalFiles(mime).isEmpty();
    return FALSE;
}
