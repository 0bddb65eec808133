// The common dialogs on Qt's own (not the desktop's native) dialogs, so that
// they look and behave the same everywhere and a test can answer them: the
// dialog answer hook gets each dialog set up as the caller asked, instead of
// a person.
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

#include "GdiInternal.h"
#include "Internal.h"
#include "win32/CommDlg.h"

struct ITEMIDLIST__ {
    std::u16string path;
};

namespace win32 {
namespace {

DialogAnswer& Answer()
{
    static DialogAnswer answer;
    return answer;
}

DWORD g_lastError = 0;

bool Run(QDialog& dialog, HWND owner)
{
    if (Answer()) {
        Answer()(&dialog);
        return dialog.result() == QDialog::Accepted;
    }
    if (QWidget* parent = WindowWidget(owner))
        dialog.setParent(parent->window(), dialog.windowFlags());
    return dialog.exec() == QDialog::Accepted;
}

// "Text\0*.txt;*.doc\0All\0*.*\0\0" as Qt's filters "Text (*.txt *.doc)".
QStringList NameFilters(LPCWSTR list)
{
    QStringList filters;
    while (list && *list) {
        QString name = QString::fromStdU16String(list);
        list += name.size() + 1;
        if (!*list)
            break;
        QString patterns = QString::fromStdU16String(list);
        list += patterns.size() + 1;
        filters << name + QStringLiteral(" (") + patterns.replace(u';', u' ') + u')';
    }
    return filters;
}

std::u16string NativePath(const QString& path) { return QDir::toNativeSeparators(path).toStdU16String(); }

// Writes the chosen files the way the caller's buffer expects them.
bool StoreFiles(OPENFILENAMEW* ofn, const QStringList& files)
{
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
    if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
        g_lastError = FNERR_BUFFERTOOSMALL;
        if (ofn->lpstrFile && ofn->nMaxFile >= 2)
            *reinterpret_cast<WORD*>(ofn->lpstrFile) = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
        return false;
    }
    std::copy(out.begin(), out.end(), ofn->lpstrFile);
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

BOOL FileDialog(OPENFILENAMEW* ofn, bool save)
{
    g_lastError = 0;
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
        dialog.setFileMode((ofn->Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(ofn->Flags & OFN_OVERWRITEPROMPT));
    if (ofn->lpstrTitle)
        dialog.setWindowTitle(QString::fromStdU16String(ofn->lpstrTitle));
    QStringList filters = NameFilters(ofn->lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = std::clamp(static_cast<int>(ofn->nFilterIndex), 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (ofn->lpstrDefExt)
        dialog.setDefaultSuffix(QString::fromStdU16String(ofn->lpstrDefExt));
    QString initial = ofn->lpstrFile ? QString::fromStdU16String(ofn->lpstrFile) : QString();
    initial.replace(u'\\', u'/');
    if (ofn->lpstrInitialDir)
        dialog.setDirectory(QString::fromStdU16String(ofn->lpstrInitialDir).replace(u'\\', u'/'));
    else if (QFileInfo(initial).isAbsolute())
        dialog.setDirectory(QFileInfo(initial).absolutePath());
    if (!initial.isEmpty())
        dialog.selectFile(QFileInfo(initial).fileName());
    if (!Run(dialog, ofn->hwndOwner))
        return FALSE;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return FALSE;
    if (!filters.isEmpty())
        ofn->nFilterIndex = static_cast<DWORD>(filters.indexOf(dialog.selectedNameFilter()) + 1);
    return StoreFiles(ofn, files);
}

LOGFONTW ToLogFont(const QFont& font)
{
    LOGFONTW lf;
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * 96 / 72 + 0.5);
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

void SetDialogAnswer(DialogAnswer answer) { Answer() = std::move(answer); }

} // namespace win32

using namespace win32;

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_lastError; }

BOOL ChooseColorW(CHOOSECOLORW* cc)
{
    if (!cc)
        return FALSE;
    EnsureApplication();
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, ToQColor(cc->lpCustColors[i]));
    QColorDialog dialog((cc->Flags & CC_RGBINIT) ? ToQColor(cc->rgbResult) : QColor(Qt::black));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    bool ok = Run(dialog, cc->hwndOwner);
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i)
            cc->lpCustColors[i] = FromQRgb(QColorDialog::customColor(i).rgb());
    if (ok)
        cc->rgbResult = FromQRgb(dialog.currentColor().rgb());
    return ok;
}

BOOL ChooseFontW(CHOOSEFONTW* cf)
{
    if (!cf || !cf->lpLogFont)
        return FALSE;
    EnsureApplication();
    QFontDialog dialog;
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
        HFONT initial = CreateFontIndirectW(cf->lpLogFont);
        dialog.setCurrentFont(FontOf(initial));
        DeleteObject(initial);
    }
    if (!Run(dialog, cf->hwndOwner))
        return FALSE;
    QFont chosen = dialog.currentFont();
    *cf->lpLogFont = ToLogFont(chosen);
    cf->iPointSize = static_cast<INT>(chosen.pointSizeF() > 0 ? chosen.pointSizeF() * 10 : -cf->lpLogFont->lfHeight * 72 * 10 / 96);
    return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info)
{
    if (!info)
        return nullptr;
    EnsureApplication();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (info->lpszTitle)
        dialog.setWindowTitle(QString::fromStdU16String(info->lpszTitle));
    if (info->pidlRoot)
        dialog.setDirectory(QString::fromStdU16String(info->pidlRoot->path));
    if (!Run(dialog, info->hwndOwner) || dialog.selectedFiles().isEmpty())
        return nullptr;
    QString folder = dialog.selectedFiles().first();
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
    if (!pidl || !path || pidl->path.size() >= MAX_PATH)
        return FALSE;
    std::copy(pidl->path.begin(), pidl->path.end(), path);
    path[pidl->path.size()] = 0;
    return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE pidl) { delete pidl; }
