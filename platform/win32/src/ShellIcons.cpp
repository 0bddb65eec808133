// File information for the shell-shaped call: the MIME database names a
// file's type and its freedesktop icon; the desktop's icon theme draws it,
// and Qt's own file icons stand in where the theme has none. Icons are kept
// per type in one table that only grows, so that an index stays valid for
// the life of the process.
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include <mutex>

#include "Internal.h"
#include "base/Path.h"
#include "base/WString.h"
#include "win32/ShellApi.h"

namespace win32 {
namespace {

struct FileType {
    QString key;     // what makes two files share an icon
    QString comment; // the type's description
    QStringList iconNames;
    bool folder = false;
};

struct TableEntry {
    QString key;
    HICON small = nullptr;
    HICON large = nullptr;
};

// The thumbnail thread asks too: Qt's icon loader is not thread-safe, so
// every use of it here is serialised.
std::mutex& Lock()
{
    static auto& m = *new std::mutex;
    return m;
}

std::vector<TableEntry>& Table()
{
    static auto& table = *new std::vector<TableEntry>;
    return table;
}

std::optional<FileType> Describe(const QString& path, DWORD attributes, bool fromAttributes, bool open)
{
    QFileInfo info(path);
    if (!fromAttributes && !info.exists()) return std::nullopt;
    FileType t;
    t.folder = fromAttributes ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : info.isDir();
    QMimeDatabase db;
    QMimeType mime = t.folder         ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                     : fromAttributes ? db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension)
                                      : db.mimeTypeForFile(info);
    t.comment = mime.comment();
    if (t.folder && open) t.iconNames << QStringLiteral("folder-open");
    t.iconNames << mime.iconName() << mime.genericIconName();
    t.key = t.iconNames.join(u'|');
    return t;
}

// The icon drawn into a square of `side` pixels, centred when the theme has
// only a smaller size.
QImage Render(const FileType& t, int side)
{
    QIcon icon;
    for (const QString& name : t.iconNames)
        if (icon.isNull()) icon = QIcon::fromTheme(name);
    if (icon.isNull()) icon = QFileIconProvider().icon(t.folder ? QFileIconProvider::Folder : QFileIconProvider::File);
    QImage drawn = icon.pixmap(QSize(side, side), 1.0).toImage();
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter p(&square);
    QSize size = drawn.size().scaled(side, side, Qt::KeepAspectRatio).boundedTo(drawn.size());
    p.drawImage(QRect(QPoint((side - size.width()) / 2, (side - size.height()) / 2), size), drawn);
    return square;
}

int IndexOf(const FileType& t)
{
    auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == t.key) return static_cast<int>(i);
    table.push_back(TableEntry{t.key, IconFromImage(Render(t, GetSystemMetrics(SM_CXSMICON))),
                               IconFromImage(Render(t, GetSystemMetrics(SM_CXICON)))});
    return static_cast<int>(table.size() - 1);
}

template <size_t N>
void CopyText(WCHAR (&out)[N], const QString& text)
{
    std::u16string s = text.left(static_cast<qsizetype>(N - 1)).toStdU16String();
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
}

} // namespace

HICON ShellIconAt(int index, bool small)
{
    std::lock_guard lock(Lock());
    auto& table = Table();
    if (index < 0 || index >= static_cast<int>(table.size())) return nullptr;
    return small ? table[static_cast<size_t>(index)].small : table[static_cast<size_t>(index)].large;
}

int ShellIconCount()
{
    std::lock_guard lock(Lock());
    return static_cast<int>(Table().size());
}

} // namespace win32

using namespace win32;

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags)
{
    if (!path || (info && infoSize < sizeof(SHFILEINFOW))) return 0;
    QString name = QString::fromStdString(base::NormalizeSeparators(base::Utf16ToUtf8(base::View(path))));
    std::lock_guard lock(Lock());
    std::optional<FileType> type = Describe(name, attributes, flags & SHGFI_USEFILEATTRIBUTES, flags & SHGFI_OPENICON);
    if (!type) return 0;
    if (!info) return 1;
    *info = SHFILEINFOW{};
    bool small = flags & SHGFI_SMALLICON;
    if (flags & (SHGFI_ICON | SHGFI_SYSICONINDEX)) {
        info->iIcon = IndexOf(*type);
        if (flags & SHGFI_ICON) {
            const TableEntry& e = Table()[static_cast<size_t>(info->iIcon)];
            info->hIcon = CopyIcon(small ? e.small : e.large);
        }
    }
    if (flags & SHGFI_DISPLAYNAME) {
        QFileInfo fi(name);
        CopyText(info->szDisplayName, fi.fileName().isEmpty() ? name : fi.fileName());
    }
    if (flags & SHGFI_TYPENAME) CopyText(info->szTypeName, type->comment);
    if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = type->folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    return 1;
}
