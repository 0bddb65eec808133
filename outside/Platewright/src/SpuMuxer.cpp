/*
 * Turns menu highlights into a subpicture stream and multiplexes it into an MPEG file with spumux.
 * AddHighlight collects rectangles and hands out an item for each, through which the client names
 * a picture and optional neighbours. Build then checks the neighbours, draws all the highlights
 * into two full-frame pictures, writes the script that refers to them and runs spumux in a
 * temporary folder. The frame size must be set before highlights are added, because rectangles are
 * clipped to it at once.
 */
#include "SpuMuxer.h"

#include <QImage>
#include <QString>
#include <filesystem>

#include "Scrivel.h"
#include "ToolLog.h"
#include "base/Process.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

namespace platewright {

namespace {

constexpr size_t kMaxHighlights = 36;

// A colour of the table as a picture colour; alpha 0 counts as opaque.
QRgb TableColor(DWORD argb)
{
    // A table entry 0x00FFC800 thus becomes opaque orange, while 0x80FFC800 keeps its alpha of
    // 128.
    const int alpha = (argb >> 24) & 0xFF;
    return qRgba((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, alpha ? alpha : 0xFF);
}

QString ToQString(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

HRESULT CSpuItem::SetFile(BSTR pngPath)
{
    // Only an empty path is refused here; whether the picture can be read shows in Build.
    if (!pngPath || !*pngPath) return E_INVALIDARG;
    m_file = std::u16string(base::View(pngPath));
    return S_OK;
}

HRESULT CSpuItem::SetNeighbours(INT up, INT down, INT left, INT right)
{
    // Stores exactly four values in the order MakeScript expects. Their range is checked in Build,
    // since a neighbour may be added after this call.
    m_neighbours = {up, down, left, right};
    return S_OK;
}

void* CSpuItem::FindInterface(REFIID iid)
{
    return iid == IID_ISpuItem ? static_cast<ISpuItem*>(this) : nullptr;
}

HRESULT CSpuMuxer::SetWidth(INT width)
{
    if (width != 720) return E_INVALIDARG;
    m_width = width;
    return S_OK;
}

HRESULT CSpuMuxer::SetHeight(INT height)
{
    if (height != 480 && height != 576) return E_INVALIDARG;
    m_height = height;
    return S_OK;
}

HRESULT CSpuMuxer::SetMode(INT mode)
{
    return mode == 0 ? S_OK : E_INVALIDARG;
}

HRESULT CSpuMuxer::AddHighlight(INT, const LONG* rect, ISpuItem** item)
{
    if (!rect || !item) return E_POINTER;
    *item = nullptr;
    // DVD-Video allows at most 36 buttons in a menu.
    if (m_highlights.size() >= kMaxHighlights) return E_FAIL;
    // The edges are inclusive, so the last column is the width less 1: in a 720 wide frame a right
    // edge of 800 becomes 719.
    Highlight h{std::max<LONG>(rect[0], 0), std::max<LONG>(rect[1], 0), std::min<LONG>(rect[2], m_width - 1),
                std::min<LONG>(rect[3], m_height - 1), com::MakeObject<CSpuItem>()};
    // Tested after clipping, so a rectangle wholly outside the frame is refused too.
    if (h.right <= h.left || h.bottom <= h.top) return E_INVALIDARG;
    // Subpicture lines come in field pairs: the rectangle starts on an even line.
    h.top &= ~1;
    m_highlights.push_back(h);
    *item = h.item.CopyOut();
    return S_OK;
}

HRESULT CSpuMuxer::Stop()
{
    // Nothing clears the flag, so each later Build on this object returns E_ABORT as well.
    m_stop = true;
    return S_OK;
}

bool CSpuMuxer::MakePictures(const std::string& folder, const DWORD* colorTable) const
{
    // Both pictures cover the whole frame and stay transparent outside the highlights' shapes.
    QImage selected(m_width, m_height, QImage::Format_ARGB32);
    QImage activated(m_width, m_height, QImage::Format_ARGB32);
    selected.fill(Qt::transparent);
    activated.fill(Qt::transparent);
    const QRgb selectedColor = TableColor(colorTable[SPU_COLOR_SELECTED]);
    const QRgb activatedColor = TableColor(colorTable[SPU_COLOR_ACTIVATED]);
    for (const Highlight& h : m_highlights) {
        QImage picture;
        if (h.item->File().empty() || !picture.load(ToQString(h.item->File()))) {
            KvLogF(u"[Platewright] highlight picture cannot be read: %s", h.item->File().c_str());
            return false;
        }
        // Inclusive edges: 100 to 299 is 200 pixels wide.
        const int w = h.right - h.left + 1, hgt = h.bottom - h.top + 1;
        // Two levels only: a pixel is inside the highlight's shape or not.
        QImage shape = picture.convertToFormat(QImage::Format_ARGB32)
                           .scaled(w, hgt, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        for (int y = 0; y < hgt; ++y) {
            // ARGB32 stores one QRgb per pixel, which is what makes the casts of the scan lines
            // valid.
            const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            QRgb* sel = reinterpret_cast<QRgb*>(selected.scanLine(h.top + y)) + h.left;
            QRgb* act = reinterpret_cast<QRgb*>(activated.scanLine(h.top + y)) + h.left;
            for (int x = 0; x < w; ++x) {
                // Fully or half opaque pixels (alpha 128 and up) take the table's colours; the
                // picture's own colours are ignored.
                if (qAlpha(row[x]) < 128) continue;
                sel[x] = selectedColor;
                act[x] = activatedColor;
            }
        }
    }
    return selected.save(QString::fromStdString(base::JoinPath(folder, "selected.png")), "PNG") &&
           activated.save(QString::fromStdString(base::JoinPath(folder, "activated.png")), "PNG");
}

std::string CSpuMuxer::MakeScript(const std::string& folder) const
{
    std::string xml = "<subpictures format=\"";
    xml += m_height == 576 ? "PAL" : "NTSC";
    // The names shift by one: spumux calls the selected look "highlight" and the activated look
    // "select".
    xml += "\">\n<stream>\n<spu start=\"00:00:00.00\" force=\"yes\" highlight=\"" +
           base::JoinPath(folder, "selected.png") + "\" select=\"" + base::JoinPath(folder, "activated.png") + "\">\n";
    for (size_t i = 0; i < m_highlights.size(); ++i) {
        const Highlight& h = m_highlights[i];
        xml += "<button name=\"" + std::to_string(i + 1) + "\" x0=\"" + std::to_string(h.left) + "\" y0=\"" +
               std::to_string(h.top) + "\" x1=\"" + std::to_string(h.right) + "\" y1=\"" + std::to_string(h.bottom) +
               "\"";
        // A key without a neighbour names the button itself: it stays.
        const std::vector<INT>& links = h.item->Neighbours();
        const char* keys[] = {"up", "down", "left", "right"};
        // Indexes here count from 0 but button names from 1. For button index 0, links of {-1, -1,
        // -1, 1} give up, down and left "1" and right "2". With no links the loop writes nothing
        // and spumux chooses.
        for (size_t k = 0; k < links.size(); ++k)
            xml += std::string(" ") + keys[k] + "=\"" + std::to_string((links[k] >= 0 ? links[k] : INT(i)) + 1) + "\"";
        xml += "/>\n";
    }
    xml += "</spu>\n</stream>\n</subpictures>\n";
    return xml;
}

bool CSpuMuxer::NeighboursValid() const
{
    for (const Highlight& h : m_highlights)
        for (INT n : h.item->Neighbours())
            if (n < -1 || n >= static_cast<INT>(m_highlights.size())) return false;
    return true;
}

HRESULT CSpuMuxer::Build(BSTR source, BSTR target, const DWORD* colorTable)
{
    if (!source || !*source || !target || !*target || !colorTable) return E_POINTER;
    // A stop requested before the build counts too.
    if (m_stop) return E_ABORT;
    const std::string from = base::Utf16ToUtf8(base::View(source));
    const std::string to = base::Utf16ToUtf8(base::View(target));
    if (!base::FileExists(from) || !NeighboursValid()) return E_INVALIDARG;
    // With no highlights there is no stream to add, so the target is a plain copy.
    if (m_highlights.empty()) {
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
        return error ? E_FAIL : S_OK;
    }
    const std::string work = base::MakeTempFolder("spumux");
    if (work.empty()) return E_FAIL;
    HRESULT hr = S_OK;
    const std::string script = base::JoinPath(work, "spumux.xml");
    if (!MakePictures(work, colorTable)) {
        hr = E_FAIL;
    } else if (!base::WriteFileText(script, MakeScript(work))) {
        hr = E_FAIL;
    } else {
        base::ProcessOptions options;
        // Lets Stop end a running spumux, not just prevent the next one.
        options.stop = &m_stop;
        options.inputFile = from;
        options.outputFile = to;
        const base::ProcessResult run = base::RunProcess({"spumux", "-m", "dvd", script}, options);
        LogToolOutput("spumux", run.output);
        // Tested first, because a stopped program may also report a failing exit code.
        if (run.stopped)
            hr = E_ABORT;
        else if (!run.started || run.exitCode != 0)
            hr = E_FAIL;
    }
    // A failed or stopped run must not leave a partial target behind.
    if (FAILED(hr)) base::RemoveFile(to);
    base::RemoveTree(work);
    return hr;
}

void* CSpuMuxer::FindInterface(REFIID iid)
{
    return iid == IID_ISpuMuxer ? static_cast<ISpuMuxer*>(this) : nullptr;
}

} // namespace platewright
