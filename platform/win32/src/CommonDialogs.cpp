// The common dialogs on Qt's own (not the desktop's native) dialogs, so that
// they look and behave the same everywhere. Each first puts its question to
// the installed prompt answerer (a program-driving tool); only when nobody
// answers does it show. Either way the choice arrives as a PromptAnswer, so
// one path turns it into what the caller gets back.
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>

#include "GdiInternal.h"
#include "Internal.h"
#include "win32/Automation.h"
#include "win32/CommDlg.h"

// The folder SHBrowseForFolderW hands out, as a path with native separators. The caller owns it
// and gives it back through ILFree.
struct ITEMIDLIST__ {
    std::u16string path;
};

namespace win32 {
namespace {

// Set by the file dialogs only and reset at the start of each, so after a FALSE return 0 means
// that nothing was chosen and another value that the call failed.
DWORD g_lastError = 0;

// The answerer's answer to the prompt, or else the person's to the dialog:
// `read` takes the person's choice off the dialog once it has closed.
PromptAnswer Ask(const Prompt& prompt, QDialog& dialog, HWND owner, const std::function<void(PromptAnswer&)>& read)
{
    PromptAnswer answer;
    // The dialog is set up by now but not shown; callers still take its folder and defaults to
    // complete a partial answer.
    if (AnswerPrompt(prompt, answer)) return answer;
    answer.result = RunDialogOver(dialog, owner) == QDialog::Accepted ? IDOK : IDCANCEL;
    // Runs after a cancel too, which is how ChooseColorW learns of changed custom colours.
    read(answer);
    return answer;
}

// A field of the answer; one left out keeps what the dialog shows.
std::u16string Field(const PromptAnswer& answer, const std::u16string& name, const std::u16string& shown = {})
{
    // A field that is present but empty counts as given; only a missing one falls back to shown.
    auto it = answer.fields.find(name);
    return it == answer.fields.end() ? shown : it->second;
}

QString Lines(const QStringList& list)
{
    return list.join(u'\n');
}

// "Text\0*.txt;*.doc\0All\0*.*\0\0" as Qt's filters "Text (*.txt *.doc)".
QStringList NameFilters(LPCWSTR list)
{
    QStringList filters;
    while (list && *list) {
        QString name = QString::fromStdU16String(list);
        // The + 1 steps over the closing 0. An empty string ends the list, even where a pattern
        // was due, and a null list gives no filters.
        list += name.size() + 1;
        if (!*list) break;
        QString patterns = QString::fromStdU16String(list);
        list += patterns.size() + 1;
        filters << name + QStringLiteral(" (") + patterns.replace(u';', u' ') + u')';
    }
    return filters;
}

std::u16string NativePath(const QString& path)
{
    // Separators change one for one, so the length stays the same; StoreFiles counts on that for
    // its offsets.
    return QDir::toNativeSeparators(path).toStdU16String();
}

// Writes the chosen files the way the caller's buffer expects them.
bool StoreFiles(OPENFILENAMEW* ofn, const QStringList& files)
{
    // files must not be empty. One file is stored as its full path and two 0 characters; several
    // as the first one's folder, then each name, all 0-terminated, then a last 0. Without
    // OFN_ALLOWMULTISELECT only the first file counts.
    std::u16string out;
    if (files.size() == 1 || !(ofn->Flags & OFN_ALLOWMULTISELECT)) {
        out = NativePath(files.first());
        out.push_back(0);
    } else {
        out = NativePath(QFileInfo(files.first()).absolutePath());
        out.push_back(0);
        for (const QString& f : files) {
            out += QFileInfo(f).fileName().toStdU16String();
            out.push_back(0);
        }
    }
    out.push_back(0);
    // The size includes both closing 0 characters, so a single path of 10 characters needs a
    // buffer of 12. If it does not fit, the size needed goes into the buffer's first WORD, capped
    // at 0xFFFF.
    if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
        g_lastError = FNERR_BUFFERTOOSMALL;
        if (ofn->lpstrFile && ofn->nMaxFile >= 2)
            *reinterpret_cast<WORD*>(ofn->lpstrFile) = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
        return false;
    }
    std::copy(out.begin(), out.end(), ofn->lpstrFile);
    // Both offsets count from the buffer's start: for /home/a.txt (11 characters) the name is at
    // 11 - 5 = 6 and the extension, without its dot, at 11 - 3 = 8. With several files, /home and
    // its 0 also put the first name at 6.
    QFileInfo first(files.first());
    // The first name follows the folder and its separator (or its 0 character).
    ofn->nFileOffset = static_cast<WORD>(NativePath(files.first()).size() - first.fileName().size());
    QString suffix = first.suffix();
    ofn->nFileExtension = suffix.isEmpty() ? 0 : static_cast<WORD>(NativePath(files.first()).size() - suffix.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::u16string title = first.fileName().toStdU16String();
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::copy_n(title.data(), n, ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = 0;
    }
    return true;
}

// The files of an answer ("Files", one a line, or "FileName") as a person's
// typing in the dialog gives them: relative to the folder it shows, and a
// name without extension with the default one.
QStringList ChosenFiles(const PromptAnswer& answer, const QString& initial, const QDir& folder,
                        const QString& defaultSuffix)
{
    // Files goes before FileName; with neither, the name the caller suggested is taken. If that is
    // empty too, so is the list, and FileDialog returns FALSE.
    QString list = QString::fromStdU16String(Field(answer, u"Files"));
    if (list.isEmpty()) list = QString::fromStdU16String(Field(answer, u"FileName", initial.toStdU16String()));
    QStringList files;
    for (QString name : list.split(u'\n', Qt::SkipEmptyParts)) {
        name.replace(u'\\', u'/');
        // Absolute names keep their place, relative ones are joined to the folder: in /work,
        // ..\out\a becomes /work/../out/a, then /out/a, and with the default extension txt,
        // /out/a.txt.
        QString path = QDir::cleanPath(folder.absoluteFilePath(name));
        // As the dialog does: only a name with no dot at all.
        if (!defaultSuffix.isEmpty() && !QFileInfo(path).fileName().contains(u'.') && !QFileInfo(path).isDir())
            path += u'.' + defaultSuffix;
        files << path;
    }
    return files;
}

// Sets up the dialog from ofn, asks, and writes the choice back. A cancel leaves ofn alone; when
// the buffer is too small, nFilterIndex may already have changed.
BOOL FileDialog(OPENFILENAMEW* ofn, bool save)
{
    g_lastError = 0;
    // A caller that states another size may have laid out its fields differently, so no other
    // field is read.
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    EnsureApplication();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else
        dialog.setFileMode((ofn->Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
    // Qt's option is the negative one: confirmation is switched off unless the flag asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(ofn->Flags & OFN_OVERWRITEPROMPT));
    if (ofn->lpstrTitle) dialog.setWindowTitle(QString::fromStdU16String(ofn->lpstrTitle));
    QStringList filters = NameFilters(ofn->lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // nFilterIndex counts from 1; with three filters, 0 becomes 1 and 9 becomes 3.
        int index = std::clamp(static_cast<int>(ofn->nFilterIndex), 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    // The keyboard starts in the file name field, so that a name can be typed at once.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) dialog.setFocusProxy(name);
    if (ofn->lpstrDefExt) dialog.setDefaultSuffix(QString::fromStdU16String(ofn->lpstrDefExt));
    QString initial = ofn->lpstrFile ? QString::fromStdU16String(ofn->lpstrFile) : QString();
    initial.replace(u'\\', u'/');
    // lpstrInitialDir goes before the folder in lpstrFile; with neither, the dialog's own starting
    // folder stays.
    if (ofn->lpstrInitialDir)
        dialog.setDirectory(QString::fromStdU16String(ofn->lpstrInitialDir).replace(u'\\', u'/'));
    else if (QFileInfo(initial).isAbsolute())
        dialog.setDirectory(QFileInfo(initial).absolutePath());
    if (!initial.isEmpty()) dialog.selectFile(QFileInfo(initial).fileName());
    // indexOf gives -1 when the selected filter is not in the list, which makes this 0, a value
    // the range check further down passes over.
    auto shownFilterIndex = [&] {
        return QString::number(filters.indexOf(dialog.selectedNameFilter()) + 1).toStdU16String();
    };
    Prompt prompt{save ? u"SaveFile" : u"OpenFile",
                  dialog.windowTitle().toStdU16String(),
                  initial.toStdU16String(),
                  {{u"Filter", Lines(filters).toStdU16String()},
                   {u"FilterIndex", shownFilterIndex()},
                   {u"InitialDir", dialog.directory().absolutePath().toStdU16String()},
                   {u"DefaultExt", dialog.defaultSuffix().toStdU16String()},
                   {u"MultiSelect", dialog.fileMode() == QFileDialog::ExistingFiles ? u"1" : u"0"}}};
    PromptAnswer answer = Ask(prompt, dialog, ofn->hwndOwner, [&](PromptAnswer& a) {
        a.fields[u"Files"] = Lines(dialog.selectedFiles()).toStdU16String();
        a.fields[u"FilterIndex"] = shownFilterIndex();
    });
    if (answer.result != IDOK) return FALSE;
    QStringList files = ChosenFiles(answer, initial, dialog.directory(), dialog.defaultSuffix());
    if (files.isEmpty()) return FALSE;
    // A missing or unreadable number converts to 0 and leaves nFilterIndex as it was.
    int filterIndex = QString::fromStdU16String(Field(answer, u"FilterIndex")).toInt();
    if (filterIndex >= 1 && filterIndex <= filters.size()) ofn->nFilterIndex = static_cast<DWORD>(filterIndex);
    return StoreFiles(ofn, files);
}

LOGFONTW ToLogFont(const QFont& font)
{
    LOGFONTW lf;
    // A font sized in points has a pixelSize of -1 and is converted at 96 dpi: 12 points become 16
    // pixels, 10 become 13.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * 96 / 72 + 0.5);
    // A negative lfHeight means the character height; a positive one would mean the whole cell.
    lf.lfHeight = -pixels;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic();
    lf.lfUnderline = font.underline();
    lf.lfStrikeOut = font.strikeOut();
    std::u16string face = font.family().toStdU16String();
    std::copy_n(face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    return lf;
}

} // namespace

} // namespace win32

using namespace win32;

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn)
{
    return FileDialog(ofn, false);
}
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn)
{
    return FileDialog(ofn, true);
}
DWORD CommDlgExtendedError()
{
    return g_lastError;
}

BOOL ChooseColorW(CHOOSECOLORW* cc)
{
    if (!cc) return FALSE;
    EnsureApplication();
    // Qt keeps one set of custom colours for the whole program, so the caller's 16 go in before
    // the dialog is built.
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(cc->lpCustColors[i]));
    QColorDialog dialog((cc->Flags & CC_RGBINIT) ? ToQColor(cc->rgbResult) : QColor(Qt::black));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    auto shownColor = [&] { return dialog.currentColor().name(QColor::HexRgb).toStdU16String(); };
    // The custom colours, one a line: the person may change them even when cancelling.
    auto customColors = [] {
        QStringList names;
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            names << QColorDialog::customColor(i).name(QColor::HexRgb);
        return Lines(names).toStdU16String();
    };
    Prompt prompt{u"Color", {}, {}, {{u"Color", shownColor()}, {u"CustomColors", customColors()}}};
    PromptAnswer answer = Ask(prompt, dialog, cc->hwndOwner, [&](PromptAnswer& a) {
        a.fields[u"Color"] = shownColor();
        a.fields[u"CustomColors"] = customColors();
    });
    // Done before the cancel check, so that custom colours reach the caller either way. Without
    // such a field, split gives one empty text, which is no valid colour and is skipped.
    QStringList custom = QString::fromStdU16String(Field(answer, u"CustomColors")).split(u'\n');
    for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
        if (QColor c = QColor::fromString(custom[i]); c.isValid()) QColorDialog::setCustomColor(i, c);
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = FromQRgb(QColorDialog::customColor(i).rgb());
    if (answer.result != IDOK) return FALSE;
    if (QColor c = QColor::fromString(QString::fromStdU16String(Field(answer, u"Color", shownColor()))); c.isValid())
        cc->rgbResult = FromQRgb(c.rgb());
    return TRUE;
}

BOOL ChooseFontW(CHOOSEFONTW* cf)
{
    // lpLogFont also receives the result, so it is needed even without CF_INITTOLOGFONTSTRUCT.
    if (!cf || !cf->lpLogFont) return FALSE;
    EnsureApplication();
    QFontDialog dialog;
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
        HFONT initial = CreateFontIndirectW(cf->lpLogFont);
        dialog.setCurrentFont(FontOf(initial));
        DeleteObject(initial);
    }
    Prompt prompt{u"Font", {}, {}, {{u"Font", dialog.currentFont().toString().toStdU16String()}}};
    PromptAnswer answer = Ask(prompt, dialog, cf->hwndOwner, [&](PromptAnswer& a) {
        a.fields[u"Font"] = dialog.currentFont().toString().toStdU16String();
    });
    QFont chosen = dialog.currentFont();
    std::u16string shown = chosen.toString().toStdU16String();
    // fromString loads the answer's font into chosen; text it cannot parse ends like a cancel,
    // with cf untouched.
    if (answer.result != IDOK || !chosen.fromString(QString::fromStdU16String(Field(answer, u"Font", shown))))
        return FALSE;
    *cf->lpLogFont = ToLogFont(chosen);
    // In tenths of a point. A font sized in pixels has no point size, so lfHeight supplies it: -16
    // gives 16 * 720 / 96 = 120, or 12 points.
    cf->iPointSize = static_cast<INT>(chosen.pointSizeF() > 0 ? chosen.pointSizeF() * 10
                                                              : -cf->lpLogFont->lfHeight * 72 * 10 / 96);
    return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info)
{
    if (!info) return nullptr;
    EnsureApplication();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (info->lpszTitle) dialog.setWindowTitle(QString::fromStdU16String(info->lpszTitle));
    if (info->pidlRoot) dialog.setDirectory(QString::fromStdU16String(info->pidlRoot->path));
    Prompt prompt{
        u"BrowseFolder", dialog.windowTitle().toStdU16String(), dialog.directory().absolutePath().toStdU16String(), {}};
    PromptAnswer answer = Ask(prompt, dialog, info->hwndOwner, [&](PromptAnswer& a) {
        if (!dialog.selectedFiles().isEmpty()) a.fields[u"Folder"] = dialog.selectedFiles().first().toStdU16String();
    });
    QString folder = QString::fromStdU16String(Field(answer, u"Folder", prompt.text)).replace(u'\\', u'/');
    if (answer.result != IDOK || folder.isEmpty()) return nullptr;
    // A relative answer counts from the folder the dialog shows: docs in /home becomes /home/docs.
    folder = QDir::cleanPath(dialog.directory().absoluteFilePath(folder));
    // The caller's buffer must have room for MAX_PATH characters; it gets only the last part of
    // the path, docs for /home/docs.
    if (info->pszDisplayName) {
        std::u16string name = QFileInfo(folder).fileName().toStdU16String();
        size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::copy_n(name.data(), n, info->pszDisplayName);
        info->pszDisplayName[n] = 0;
    }
    return new ITEMIDLIST__{NativePath(folder)};
}

BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE pidl, LPWSTR path)
{
    // A path of MAX_PATH characters or more is refused and nothing written, since the closing 0
    // must fit as well.
    if (!pidl || !path || pidl->path.size() >= MAX_PATH) return FALSE;
    std::copy(pidl->path.begin(), pidl->path.end(), path);
    path[pidl->path.size()] = 0;
    return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE pidl)
{
    // Takes what SHBrowseForFolderW returned, once for each list; null does nothing.
    delete pidl;
}
