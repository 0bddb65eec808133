/*
 * Shows files as thumbnails in a list view and builds the pictures on a background thread.
 * Painting an item calls GetImageIndex, which has TLxPhotoList queue a request; TThumbThread
 * builds the cell and sends it back to the GUI thread, where Store puts it into the image list.
 * Items are known to the thread by serial number, never by pointer, and each thread carries a
 * generation, so results for deleted items or an earlier look are dropped. Whatever changes the
 * look or the cell size must stop the thread first.
 */
#include "LxControls/LxPhotoView.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "LxControls/GPGraphics.h"
#include "LxControls/IconImage.h"
#include "LxControls/LxCommon.h"
#include "LxControls/WideFileUtils.h"
#include "base/Time.h"
#include "comctl/CommCtrl.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"
#include "win32/ShellApi.h"
#include "win32/Surface.h"

using namespace vcl;

namespace lx {

// The first five names stand in the order of the sizes in TLxCustomPhotoView::CellSize; the last
// takes the custom width and height.
const EnumInfo ThumbnailSizeInfo{u"TThumbnailSize",
                                 {u"ts40x30", u"ts80x60", u"ts120x90", u"ts160x120", u"ts320x240", u"tsCustom"}};
const EnumInfo LxViewStyleInfo{u"TLxViewStyle",
                               {u"fvsIcon", u"fvsSmallIcon", u"fvsList", u"fvsReport", u"fvsThumbnail"}};

namespace {

// Starts at 1, so that 0 can mean "nothing being built" in TThumbThread.
std::atomic<uint64_t> g_nextSerial{1};

QRgb ToRgb(TColor colour)
{
    const COLORREF c = ColorToRGB(colour);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

String Lower(const String& s)
{
    const QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toLower();
    return String(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

QString ToQString(const String& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The name part after the last "\", ":" or "/".
String NamePart(const String& fileName)
{
    // "C:\pics\a.jpg" gives "a.jpg"; a name that ends in a separator gives an empty string.
    const size_t cut = fileName.find_last_of(u"\\:/");
    return cut == String::npos ? fileName : fileName.substr(cut + 1);
}

// A cell of the look: background, frame; `inner` becomes the picture's area.
QImage PrepareCell(const TThumbLook& look, QRect& inner)
{
    // Width and height must be above zero, or there is no image to paint on.
    QImage cell(look.width, look.height, QImage::Format_ARGB32_Premultiplied);
    cell.fill(look.background);
    inner = cell.rect();
    if (look.border) {
        QPainter p(&cell);
        p.setPen(QColor(look.borderColor));
        // A one-pixel pen draws the right and bottom edges just outside the given size, hence the
        // -1. A bordered cell of 122 x 92 leaves an inner area of 120 x 90.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        inner.adjust(1, 1, -1, -1);
    }
    return cell;
}

QRect ShrinkByMargins(const QRect& rect, const TThumbMargins& m)
{
    return rect.adjusted(m.Left, m.Top, -m.Right, -m.Bottom);
}

// Draws a picture fitted into the rectangle: aspect kept, never enlarged, centred.
void DrawFitted(QImage& cell, const QRect& rect, const QImage& picture, bool smooth)
{
    if (picture.isNull() || rect.isEmpty()) return;
    QSize size = picture.size();
    // A 400 x 400 picture in a 120 x 80 rectangle becomes 80 x 80 and starts 20 pixels from the
    // left. One of 60 x 40 keeps its size and starts at 30, 20.
    if (size.width() > rect.width() || size.height() > rect.height()) size.scale(rect.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect.center());
    // QRect's centre rounds down; keep the picture inside the rectangle.
    target.moveLeft(rect.left() + (rect.width() - size.width()) / 2);
    target.moveTop(rect.top() + (rect.height() - size.height()) / 2);
    QPainter p(&cell);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(target, picture);
}

RECT ToRect(const QRect& r)
{
    // QRect's right and bottom are the last pixels inside, RECT's are the first ones outside. A
    // QRect at 1, 1 of 120 x 90 ends at 120, 90 and becomes 1, 1, 121, 91.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
QRect FromRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Draws the graphic over transparent pixels on a bitmap's canvas, so it belongs on the GUI thread;
// MakeRequest uses it there to hand the thread finished pixels. Null for a missing or empty
// picture.
QImage PictureImage(TPicture* picture)
{
    TGraphic* graphic = picture ? picture->Graphic() : nullptr;
    if (!graphic || graphic->Empty()) return QImage();
    QImage blank(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    TBitmap buffer;
    buffer.SetImage(blank);
    graphic->Draw(buffer.Canvas(), RECT{0, 0, graphic->Width(), graphic->Height()});
    return buffer.Image();
}

// A loaded picture's pixels, taken without a canvas: the thumbnail thread
// draws on none.
QImage GraphicPixels(TGraphic* graphic)
{
    if (!graphic || graphic->Empty()) return QImage();
    TBitmap pixels;
    pixels.Assign(graphic);
    return pixels.Image();
}

template <typename TPictureClass>
QImage LoadedPixels(const String& fileName)
{
    TPictureClass graphic;
    graphic.LoadFromFile(fileName);
    return GraphicPixels(&graphic);
}

// The picture in a file, read as its name announces: bitmaps and icons by
// their own picture classes, anything else by the picture loader of the
// name's extension. Null when that cannot read it.
QImage FilePicture(const String& fileName)
{
    // Loaders report a bad file by throwing. The exception ends here as a null image, which Build
    // turns into Unreadable, so one broken file does not end the thread.
    try {
        switch (GetImageKindOfFile(fileName)) {
        case kImageKindBitmap: return LoadedPixels<TBMPImage>(fileName);
        case kImageKindIcon: return LoadedPixels<TICONImage>(fileName);
        default: {
            TPicture picture;
            picture.LoadFromFile(fileName);
            return GraphicPixels(picture.Graphic());
        }
        }
    } catch (const std::exception&) {
        return QImage();
    }
}

} // namespace

// Drawn in code at 80 x 80. DrawFitted shrinks it for smaller cells and shows it at this size in
// larger ones.
QImage PhotoErrorPicture()
{
    // A photo frame with a torn corner and a red cross.
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 2));
    p.setBrush(QColor(236, 236, 236));
    p.drawRoundedRect(QRectF(10, 16, 60, 48), 4, 4);
    QPainterPath hills;
    hills.moveTo(14, 58);
    hills.lineTo(30, 40);
    hills.lineTo(42, 52);
    hills.lineTo(52, 44);
    hills.lineTo(66, 58);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190));
    p.drawPath(hills);
    p.setPen(QPen(QColor(210, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 28), QPointF(50, 48));
    p.drawLine(QPointF(50, 28), QPointF(30, 48));
    return image;
}

// ---------------------------------------------------------------- TLxPhotoItem

TClass& TLxPhotoItem::Class()
{
    static TClass cls(u"TLxPhotoItem", &TLxListItem::Class());
    return cls;
}

TLxPhotoItem::TLxPhotoItem(TLxListItems* owner) : TLxListItem(owner), m_serial(g_nextSerial++)
{
    // Registers with a photo list at once, before the item is inserted. Under another kind of list
    // m_list stays empty and PhotoList returns null.
    if (auto* list = dynamic_cast<TLxPhotoList*>(owner)) list->ItemCreated(this);
}

TLxPhotoItem::~TLxPhotoItem()
{
    // The lock fails once the list has begun its own destruction, so an item freed that late
    // leaves the list's map alone.
    if (auto alive = m_list.lock()) (*alive)->ItemGone(this);
}

TLxPhotoList* TLxPhotoItem::PhotoList() const
{
    auto alive = m_list.lock();
    return alive ? *alive : nullptr;
}

void TLxPhotoItem::SetFileName(const String& name)
{
    // Names that differ only in case count as the same, and the spelling already held stays.
    if (Lower(name) == Lower(m_fileName)) return;
    m_fileName = name;
    const String part = NamePart(name);
    // The dot is sought in the name part alone: "C:\a.b\Photo.JPG" gives "jpg", while
    // "C:\a.b\Photo" gives no extension.
    const size_t dot = part.rfind(u'.');
    m_fileExt = dot == String::npos ? String() : Lower(part.substr(dot + 1));
}

void TLxPhotoItem::SetPicture(TPicture* picture)
{
    // A null or empty picture is ignored and does not clear the one held.
    if (!picture || !picture->Graphic() || picture->Graphic()->Empty()) return;
    if (!m_picture) m_picture = std::make_unique<TPicture>();
    m_picture->Assign(picture);
}

bool TLxPhotoItem::ReadFileInfo()
{
    if (m_fileName.empty()) return false;
    const QFileInfo info(ToQString(m_fileName));
    if (!info.exists()) return false;
    m_fileSize = static_cast<uint32_t>(info.size());
    m_fileAttr = static_cast<uint16_t>(info.isDir() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    if (!info.isWritable()) m_fileAttr |= 1; // read-only
    // Local time as days since 30 December 1899.
    const QDateTime local = info.lastModified().toLocalTime();
    // The local date and time are relabelled as UTC, so the millisecond count follows the local
    // clock. Noon on 1 January 1970 gives 43200000 / 86400000 + 25569 = 25569.5.
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    m_fileTime = static_cast<double>(asUtc.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
    return true;
}

// Decides at each painting whether a request is worth making. A pending item is never asked for
// twice, and an outdated one always qualifies. Outside the thumbnail style only the type icon
// counts. In it, an item without an image needs a file, a picture or a build event, and one that
// failed is left alone until m_error is cleared.
bool TLxPhotoItem::NeedsThumbnail() const
{
    if (m_pending) return false;
    if (m_outdated) return true;
    const TLxPhotoList* list = PhotoList();
    const TLxCustomPhotoView* view = list ? list->View() : nullptr;
    if (!view) return false;
    const bool hasFile = !m_fileName.empty();
    if (view->PhotoViewStyle() != fvsThumbnail) return ShellImageIndex() == -1 && hasFile;
    if (ImageIndex() == -1) return hasFile || m_picture != nullptr || static_cast<bool>(view->OnBeforeBuildThumb);
    // Reached when the item has an image index but is not marked as drawn. The file check comes
    // last, as it goes to the disk.
    return !m_error && !m_drawn && (m_picture != nullptr || (hasFile && QFileInfo::exists(ToQString(m_fileName))));
}

void TLxPhotoItem::InvalidateThumbnail()
{
    // Already marked: the window has been told and need not be told again.
    if (m_outdated) return;
    m_error = false;
    m_outdated = true;
    if (HWND wnd = Handle(); wnd && Index() >= 0) {
        LVITEMW info;
        info.mask = LVIF_IMAGE;
        info.iItem = Index();
        // Makes the window ask for the image again when it draws the item, which leads to a new
        // request. ImageIndex itself stays, so Store can replace the old cell in place.
        info.iImage = I_IMAGECALLBACK;
        SendMessageW(wnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    }
    Invalidate();
}

void TLxPhotoItem::Assign(TPersistent* source)
{
    TLxListItem::Assign(source);
    auto* other = dynamic_cast<TLxPhotoItem*>(source);
    if (!other) return;
    // The serial number and m_pending are left out: they tie this item to its own requests, not to
    // those of the source.
    std::copy(std::begin(other->Values), std::end(other->Values), std::begin(Values));
    m_fileName = other->m_fileName;
    // SetPicture ignores a missing picture, so that case has to drop the old one itself.
    if (other->m_picture)
        SetPicture(other->m_picture.get());
    else
        m_picture.reset();
    m_fileSize = other->m_fileSize;
    m_fileAttr = other->m_fileAttr;
    m_fileTime = other->m_fileTime;
    m_fileExt = other->m_fileExt;
    m_outdated = other->m_outdated;
    m_drawn = other->m_drawn;
}

// ---------------------------------------------------------------- TThumbThread

TThumbThread::TThumbThread(TLxPhotoList* list, const TThumbLook& look, uint64_t generation)
    : TThread(true), m_look(look), m_generation(generation), m_alive(list->m_alive)
{
}

TThumbThread::~TThumbThread()
{
    // Wakes an idle thread so that it can end without sitting out its timeout. The flag is set
    // under the lock and before the notification, so a thread just about to wait cannot miss it.
    Terminate();
    {
        std::lock_guard lock(m_lock);
        m_queue.clear();
        m_woken = true;
    }
    m_wake.notify_all();
    // The members this thread works with go before the class library's
    // destruction waits: wait here, serving the thread's calls to the GUI.
    if (!Suspended()) WaitFor();
}

// Queues a request unless the same item already waits or is being built. With append set it goes
// to the front, so what was painted last is built first: A, B and C, queued before the thread
// takes one, come out as C, B, A. Without it, it goes to the back. The thread is created
// suspended, and the first request starts it.
void TThumbThread::Enqueue(TThumbRequest request, bool append)
{
    {
        std::lock_guard lock(m_lock);
        const uint64_t serial = request.serial;
        if (m_building == serial || std::any_of(m_queue.begin(), m_queue.end(),
                                                [serial](const TThumbRequest& r) { return r.serial == serial; }))
            return;
        if (append)
            m_queue.push_front(std::move(request));
        else
            m_queue.push_back(std::move(request));
        // A short pause before building lets further requests of the same painting gather.
        m_startDelay = append ? 5 : 0;
        m_woken = true;
    }
    m_wake.notify_all();
    if (Suspended()) Start();
}

void TThumbThread::Forget(uint64_t serial)
{
    // Reaches waiting requests only. A cell already being built is finished, and Store drops it
    // because its serial number is no longer found.
    std::lock_guard lock(m_lock);
    std::erase_if(m_queue, [serial](const TThumbRequest& r) { return r.serial == serial; });
}

void TThumbThread::ClearQueue()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

bool TThumbThread::Take(TThumbRequest& request)
{
    std::lock_guard lock(m_lock);
    if (m_queue.empty()) return false;
    request = std::move(m_queue.front());
    m_queue.pop_front();
    // Set under the same lock as the removal, so Enqueue finds the item either in the queue or as
    // the one being built, with no gap between.
    m_building = request.serial;
    return true;
}

// Runs a build event on the GUI thread while this thread waits, which is why the lambda may work
// on the caller's cell, rect and defaultDraw by reference. When the list or the item has gone, all
// three stay unchanged.
void TThumbThread::RunBuildEvent(uint64_t serial, QImage& cell, RECT& rect, bool& defaultDraw, bool before)
{
    Synchronize([&] {
        auto alive = m_alive.lock();
        TLxPhotoItem* item = alive ? (*alive)->FindSerial(serial) : nullptr;
        TLxCustomPhotoView* view = alive ? (*alive)->View() : nullptr;
        if (!item || !view) return;
        TBitmap bitmap;
        bitmap.SetImage(cell);
        // Tells StopThread that this thread is waiting for the running event; joining it then
        // would wait forever. The destructor clears the flag even if a handler throws.
        struct EventFlag {
            bool& flag;
            explicit EventFlag(bool& f) : flag(f) { flag = true; }
            ~EventFlag() { flag = false; }
        } inEvent((*alive)->m_inBuildEvent);
        item->BuildCanvas = bitmap.Canvas();
        item->BuildRect = rect;
        item->DefaultDraw = defaultDraw;
        if (before && view->OnBeforeBuildThumb)
            view->OnBeforeBuildThumb(item, bitmap.Canvas(), item->BuildRect, item->DefaultDraw);
        else if (!before && view->OnAfterBuildThumb)
            view->OnAfterBuildThumb(item, bitmap.Canvas(), item->BuildRect);
        // What the handler changed goes back to Build: a moved rectangle limits the drawing, and
        // defaultDraw set to false replaces it.
        rect = item->BuildRect;
        defaultDraw = item->DefaultDraw;
        item->BuildCanvas = nullptr;
        cell = bitmap.Image();
    });
}

TThumbResult TThumbThread::Build(const TThumbRequest& request)
{
    TThumbResult result;
    result.serial = request.serial;
    result.generation = m_generation;
    result.fileName = request.fileName;
    QRect inner;
    result.cell = PrepareCell(m_look, inner);
    // A picture held by the item wins over its file, and raises no build events. With neither, the
    // null picture draws nothing and the bare cell is delivered.
    if (request.hasPicture || request.fileName.empty()) {
        DrawFitted(result.cell, ShrinkByMargins(inner, m_look.margins), request.picture, m_look.smooth);
        return result;
    }
    // A folder counts as missing here too, since it is not a file.
    if (!QFileInfo(ToQString(request.fileName)).isFile()) {
        result.kind = TThumbResult::Missing;
        return result;
    }
    RECT rect = ToRect(inner);
    bool defaultDraw = true;
    if (m_look.events) RunBuildEvent(request.serial, result.cell, rect, defaultDraw, true);
    // The inner area of a bordered 122 x 92 cell is 120 x 90 at 1, 1; margins of 2 on all sides
    // leave 116 x 86 at 3, 3. Store needs this area when it has to draw an icon instead.
    const QRect area = ShrinkByMargins(FromRect(rect), m_look.margins);
    result.area = area;
    // A handler that cleared defaultDraw has done the drawing, so the file is not even opened.
    if (defaultDraw) {
        const QImage picture = FilePicture(request.fileName);
        if (picture.isNull()) result.kind = TThumbResult::Unreadable;
        DrawFitted(result.cell, area, picture, m_look.smooth);
    }
    if (m_look.events) RunBuildEvent(request.serial, result.cell, rect, defaultDraw, false);
    return result;
}

void TThumbThread::Deliver(TThumbResult result, bool redrawAlone)
{
    // Returns without waiting for the GUI thread. The lambda owns the result and holds the list
    // weakly, so a list destroyed in the meantime just loses it.
    Queue([alive = m_alive, result = std::move(result), redrawAlone]() mutable {
        if (auto list = alive.lock()) (*list)->Store(std::move(result), redrawAlone);
    });
}

void TThumbThread::RepaintView()
{
    Queue([alive = m_alive] {
        if (auto list = alive.lock()) (*list)->View()->Invalidate();
    });
}

// Works in rounds: empty the queue, repaint, wait for more. Quick cells are shown together, with
// one repaint per m_batchSize of them, while a slow one is redrawn alone as soon as it is stored.
// The thread ends itself when nothing arrives within the idle timeout, and RequestThumbnail then
// starts another.
void TThumbThread::Execute()
{
    Sleep(m_startDelay);
    try {
        while (!Terminated()) {
            int counter = 0;
            TThumbRequest request;
            while (!Terminated() && Take(request)) {
                const DWORD started = GetTickCount();
                TThumbResult result = Build(request);
                ++counter;
                // The unsigned difference stays right when the tick counter wraps round.
                const bool slow = GetTickCount() - started > SlowBuild;
                Deliver(std::move(result), slow);
                // With a batch size of 4, four quick cells in a row cause one repaint. A slow cell
                // starts the count again.
                if (!slow && counter < m_batchSize) continue;
                if (!slow) RepaintView();
                counter = 0;
            }
            // Shows the cells left over from a batch that was not filled.
            RepaintView();
            {
                std::lock_guard lock(m_lock);
                m_building = 0;
                // Requests queued while this run went are built already: their
                // wake-up would only repaint the view once more.
                if (m_queue.empty()) m_woken = false;
            }
            if (Terminated()) break;
            std::unique_lock lock(m_lock);
            m_waiting = true;
            // Checking m_woken inside the wait covers a request that came before the waiting
            // began, and also wake-ups without cause.
            const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(m_idleTimeout.load()),
                                               [this] { return m_woken || Terminated(); });
            m_waiting = false;
            if (!woken) {
                Terminate();
                break;
            }
            m_woken = false;
            const DWORD delay = m_startDelay;
            // The lock is released before the pause; otherwise the GUI thread would stand still in
            // Enqueue.
            lock.unlock();
            Sleep(delay);
        }
    } catch (...) {
        HandleException();
    }
    ClearShellCache();
}

// ---------------------------------------------------------------- TLxPhotoList

TLxPhotoList::TLxPhotoList(TLxCustomPhotoView* view)
    : TLxListItems(view, true), m_view(view), m_alive(std::make_shared<TLxPhotoList*>(this))
{
}

TLxPhotoList::~TLxPhotoList()
{
    // Results still on their way, and items freed after this point, find no
    // list any more.
    m_alive.reset();
    // Runs before the base class is destroyed, while m_live and the items in it can still be used.
    StopThread();
}

void TLxPhotoList::ItemCreated(TLxPhotoItem* item)
{
    // Entered by serial number while the item is still being constructed, so m_live also holds
    // items that are not in the list yet.
    item->m_list = m_alive;
    m_live[item->Serial()] = item;
}

void TLxPhotoList::ItemGone(TLxPhotoItem* item)
{
    m_live.erase(item->Serial());
    if (m_thread) m_thread->Forget(item->Serial());
}

TLxPhotoItem* TLxPhotoList::FindSerial(uint64_t serial) const
{
    const auto it = m_live.find(serial);
    return it == m_live.end() ? nullptr : it->second;
}

TLxPhotoItem* TLxPhotoList::AddFile(const String& caption, const String& fileName)
{
    auto item = std::make_unique<TLxPhotoItem>(this);
    item->SetCaption(caption);
    item->SetFileName(fileName);
    // The result is not checked: a file that does not exist is added as well and shows the error
    // picture later.
    item->ReadFileInfo();
    // Until the list has taken the item it belongs to this function. A refused one is deleted on
    // return, and its destructor takes it out of m_live.
    if (AddPhotoItem(item.get()) < 0) return nullptr;
    return item.release();
}

TLxPhotoItem* TLxPhotoList::Add(const String& fileName)
{
    return AddFile(NamePart(fileName), fileName);
}

int TLxPhotoList::AddPhotoItem(TLxPhotoItem* item)
{
    std::lock_guard lock(m_lock);
    // The shared pictures must stand in the image list before the first thumbnail, or that would
    // get an index reserved for them.
    if (Count() == 0) m_view->AddFixedImages();
    return AddIndex(item);
}

void TLxPhotoList::Clear()
{
    BeginUpdate();
    {
        std::lock_guard lock(m_lock);
        StopThread();
        TImageList* images = m_view->ThumbImages();
        for (int i = images->Count() - 1; i >= 1; --i) images->Delete(i);
        TLxListItems::Clear();
        // Ends a thread that may have been started while the items were being removed.
        StopThread();
    }
    EndUpdate();
}

void TLxPhotoList::Move(int curIndex, int newIndex)
{
    std::lock_guard lock(m_lock);
    TLxListItems::Move(curIndex, newIndex);
}

void TLxPhotoList::MoveSelected(int index)
{
    std::lock_guard lock(m_lock);
    TLxListItems::MoveSelected(index);
}

// Copies what the thread needs, on the GUI thread, so that building a cell does not read the item.
TThumbRequest TLxPhotoList::MakeRequest(TLxPhotoItem* item) const
{
    TThumbRequest request;
    request.serial = item->Serial();
    request.fileName = item->FileName();
    request.hasPicture = item->Picture() != nullptr;
    if (request.hasPicture) request.picture = PictureImage(item->Picture());
    return request;
}

// Called while painting, so it must return quickly and stand being called again for the same item.
// In the other view styles it just looks up the type icon. For thumbnails it clears away finished
// threads, starts one if needed and queues the item.
void TLxPhotoList::RequestThumbnail(TLxPhotoItem* item, bool append)
{
    if (!item || !item->NeedsThumbnail()) return;
    if (m_view->PhotoViewStyle() != fvsThumbnail) {
        // The type icons are the window layer's; looking them up is quick.
        SHFILEINFOW info;
        const bool found = SHGetFileInfoW(item->FileName().c_str(), 0, &info, sizeof(info),
                                          SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        // Brings the view's lists level with the shell's icons before the item gets an index into
        // them.
        m_view->SyncShellImages();
        item->SetShellImageIndex(found ? info.iIcon : -1);
        // An item for which no icon was found stays outdated and is asked for again at the next
        // painting.
        item->m_outdated = item->ShellImageIndex() == -1;
        return;
    }
    // Starting a thread while others are being waited for could go on without end. The request is
    // noted, and JoinThreads repaints afterwards.
    if (m_stopping) {
        m_refused = true;
        return;
    }
    std::vector<std::unique_ptr<TThumbThread>> ending;
    // Threads set aside by StopThread can be waited for now, unless a build event is still
    // running.
    if (!m_inBuildEvent) {
        std::move(m_retired.begin(), m_retired.end(), std::back_inserter(ending));
        m_retired.clear();
    }
    if (m_thread && m_thread->Finished()) ending.push_back(std::move(m_thread));
    const uint64_t serial = item->Serial();
    JoinThreads(ending);
    // The waiting served messages: the item may have gone meanwhile.
    item = FindSerial(serial);
    if (!item || !item->NeedsThumbnail()) return;
    // The look and the generation are fixed for the thread's life, so a changed look needs
    // StopThread and a new thread.
    if (!m_thread) m_thread = std::make_unique<TThumbThread>(this, m_view->Look(), m_generation);
    m_thread->SetBatchSize(std::max(1, m_view->VisibleRowCount()));
    // Keeps further paintings from asking again until Store or StopThread clears it.
    item->m_pending = true;
    m_thread->Enqueue(MakeRequest(item), append);
}

// Ends the current thread and disowns everything it still has under way. It may be called from
// inside a build event; the thread is then kept in m_retired and joined by a later call. Callers
// must expect messages to be served while it waits.
void TLxPhotoList::StopThread()
{
    std::vector<std::unique_ptr<TThumbThread>> ending;
    if (m_thread) {
        m_thread->Terminate();
        m_thread->ClearQueue();
        ending.push_back(std::move(m_thread));
    }
    // Results already queued for the GUI thread carry the old number: built under 3, they are
    // refused by Store once the list stands at 4.
    ++m_generation;
    // Requests that went with the thread are asked for again at the next painting.
    bool dropped = false;
    // Each flag is cleared and its old value collected, so one repaint at the end covers all the
    // dropped requests.
    for (auto& [serial, item] : m_live) dropped |= std::exchange(item->m_pending, false);
    if (m_inBuildEvent) {
        // The thread waits for the event that is running: it is waited for later.
        std::move(ending.begin(), ending.end(), std::back_inserter(m_retired));
    } else {
        std::move(m_retired.begin(), m_retired.end(), std::back_inserter(ending));
        m_retired.clear();
        JoinThreads(ending);
    }
    if (dropped) m_view->Invalidate();
}

void TLxPhotoList::JoinThreads(std::vector<std::unique_ptr<TThumbThread>>& threads)
{
    if (threads.empty()) return;
    // Waiting serves the GUI thread's messages, and a painting among them asks
    // for thumbnails again: those wait for the painting after this one.
    ++m_stopping;
    try {
        // Destroying a thread object is what waits for it.
        threads.clear();
    } catch (...) {
        // What a thread raised was reported where it happened.
    }
    --m_stopping;
    // Requests turned away during the wait get their chance with this repaint.
    if (std::exchange(m_refused, false)) m_view->Invalidate();
}

// A full rebuild forgets all cells and indexes, as is needed when the cell size changes. Otherwise
// the old cells stay on show, marked as outdated, until new ones replace them. m_pending is not
// touched, so the callers stop the thread beforehand.
void TLxPhotoList::RebuildThumbnails(bool full)
{
    TImageList* images = m_view->ThumbImages();
    if (!images) return;
    BeginUpdate();
    if (full) images->Clear();
    for (auto& [serial, item] : m_live) {
        if (full) {
            item->SetImageIndexDirect(-1);
            item->m_outdated = false;
            item->m_drawn = false;
            item->m_error = false;
        } else {
            item->InvalidateThumbnail();
        }
    }
    EndUpdate();
}

void TLxPhotoList::Store(TThumbResult result, bool redrawAlone)
{
    TLxPhotoItem* item = FindSerial(result.serial);
    // A result whose item is gone or whose generation has passed is dropped without clearing
    // m_pending, which by now may belong to a newer request.
    if (!item || result.generation != m_generation) return;
    item->m_pending = false;
    TImageList* images = m_view->ThumbImages();
    // A full rebuild empties the image list, so the shared pictures have to go back in before this
    // thumbnail is added.
    m_view->AddFixedImages();
    item->m_error = result.kind == TThumbResult::Missing;
    if (result.kind == TThumbResult::Unreadable) {
        // No decoder read the file: its type icon stands in, when there is one.
        HICON icon = nullptr;
        // The icon is asked for at the longer side of the picture area. Without one, the item
        // falls back on the error picture.
        item->m_error = !GetShellIcon(result.fileName, std::max(result.area.width(), result.area.height()), icon);
        if (icon) {
            TIconEx picture;
            picture.SetHandle(icon);
            TBitmap cell;
            cell.SetImage(result.cell);
            const RECT fit = CalcFitRect(ToRect(result.area), picture.Width(), picture.Height(), false, true, true);
            picture.Draw(cell.Canvas(), fit);
            result.cell = cell.Image();
        }
    }
    item->m_outdated = false;
    item->m_drawn = !item->m_error;
    int index = ThumbErrorImage;
    if (!item->m_error) {
        HBITMAP bitmap = win32::BitmapFromImage(result.cell);
        index = item->ImageIndex();
        // Such an index means no image or a shared one, so the item gets a slot of its own. In a
        // list with just the two fixed pictures ImageList_Add returns 2, and a later build of this
        // item replaces image 2.
        if (index <= ThumbEmptyImage)
            index = ImageList_Add(images->Handle(), bitmap, nullptr);
        else
            ImageList_Replace(images->Handle(), index, bitmap, nullptr);
        // The image list has copied the pixels, so the bitmap is still ours to delete.
        DeleteObject(bitmap);
    }
    item->SetImageIndexDirect(index);
    if (redrawAlone || RedrawSuppressed() || UpdateCount() == 0) item->Invalidate();
}

// ---------------------------------------------------------------- TLxCustomPhotoView

TClass& TLxCustomPhotoView::Class()
{
    static TClass cls(u"TLxCustomPhotoView", &TLxCustomListView::Class());
    return cls;
}

TClass& TLxPhotoView::Class()
{
    static TClass cls = [] {
        using T = TLxPhotoView;
        TClass c(u"TLxPhotoView", &TLxCustomPhotoView::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Boolean(u"CanDragPhoto", &T::CanDragPhoto, &T::SetCanDragPhoto)
            .Boolean(u"CanChangeOrder", &T::CanChangeOrder, &T::SetCanChangeOrder)
            .Boolean(u"AcceptDropFiles", &T::AcceptDropFiles, &T::SetAcceptDropFiles)
            .Boolean(u"HideLabels", &T::HideLabels, &T::SetHideLabels)
            .Enum(u"ThumbnailSize", ThumbnailSizeInfo, &T::ThumbnailSize, &T::SetThumbnailSize)
            .Integer(u"ThumbQuality", &T::ThumbQuality, &T::SetThumbQuality)
            .Boolean(u"ThumbBorder", &T::ThumbBorder, &T::SetThumbBorder)
            .Color(u"ThumbBorderColor", &T::ThumbBorderColor, &T::SetThumbBorderColor)
            .Enum(u"ViewStyle", LxViewStyleInfo, &T::PhotoViewStyle, &T::SetPhotoViewStyle)
            .Boolean(u"AllowColumnResize", &T::AllowColumnResize, &T::SetAllowColumnResize)
            .Method(u"OnOrderChange", &T::OnOrderChange)
            .Method(u"OnSortFinished", &T::OnSortFinished)
            .Method(u"OnThumbSizeChange", &T::OnThumbSizeChange)
            .Method(u"OnShowHide", &T::OnShowHide)
            .Method(u"OnSelectItem", &T::OnSelectItem)
            .Method(u"OnDblClick", &T::OnDblClick)
            .Method(u"OnAdvancedCustomDrawItem", &T::OnAdvancedCustomDrawItem);
        return c;
    }();
    return cls;
}

TLxCustomPhotoView::TLxCustomPhotoView(TComponent* owner) : TLxCustomListView(owner)
{
    // While the base constructor runs, virtual calls do not reach this class's CreateListItems, so
    // the photo list is put in place here, before anything uses GetItems.
    ReplaceItemList();
    SetBorderSelect(true);
    SetHideSelection(false);
    SetDoubleBuffered(true);
    m_thumbImages = new TImageList(this);
    CreateThumbImageList();
    m_shellSmall = new TImageList(this);
    m_shellLarge = new TImageList(this);
    m_shellLarge->SetSize(32, 32);
}

TLxCustomPhotoView::~TLxCustomPhotoView()
{
    // Stops the thread while the view is still whole, because its events and results call back
    // into it.
    GetItems()->StopThread();
}

SIZE TLxCustomPhotoView::CellSize() const
{
    static constexpr SIZE kSizes[] = {{40, 30}, {80, 60}, {120, 90}, {160, 120}, {320, 240}};
    // ts120x90 gives 120 x 90, and 122 x 92 with the border, so the border takes nothing from the
    // picture. A custom size with a side of zero or less gives 0, 0, which callers must take as
    // "no cell".
    SIZE size = m_thumbnailSize < tsCustom ? kSizes[m_thumbnailSize] : SIZE{m_customThumbWidth, m_customThumbHeight};
    if (size.cx <= 0 || size.cy <= 0) return SIZE{0, 0};
    if (m_thumbBorder) {
        size.cx += 2;
        size.cy += 2;
    }
    return size;
}

// A snapshot of the settings for the thread, with the colours already resolved to RGB. An event
// handler assigned later takes effect with the next thread.
TThumbLook TLxCustomPhotoView::Look() const
{
    TThumbLook look;
    const SIZE cell = CellSize();
    look.width = cell.cx;
    look.height = cell.cy;
    look.border = m_thumbBorder;
    look.borderColor = ToRgb(m_thumbBorderColor);
    look.background = ToRgb(Color());
    look.margins = m_iconMargins;
    look.smooth = m_thumbQuality != 5; // all but nearest neighbour
    look.events = OnBeforeBuildThumb || OnAfterBuildThumb;
    return look;
}

void TLxCustomPhotoView::CreateThumbImageList()
{
    const SIZE cell = CellSize();
    if (cell.cx > 0 && cell.cy > 0) m_thumbImages->SetSize(cell.cx, cell.cy);
}

void TLxCustomPhotoView::AddFixedImages()
{
    // Fills an empty list only. The error picture goes in first and the bare cell second, an order
    // that must agree with ThumbErrorImage and ThumbEmptyImage.
    if (m_thumbImages->Count() > 0) return;
    const TThumbLook look = Look();
    if (look.width <= 0 || look.height <= 0) return;
    QRect inner;
    QImage error = PrepareCell(look, inner);
    DrawFitted(error, ShrinkByMargins(inner, look.margins), PhotoErrorPicture(), true);
    m_thumbImages->AddImage(error);
    m_thumbImages->AddImage(PrepareCell(look, inner));
}

void TLxCustomPhotoView::SyncShellImages()
{
    // Copies just the icons that came since the last call. Both lists grow together, so the count
    // of the small one serves for both.
    for (int i = m_shellSmall->Count(); i < win32::ShellIconCount(); ++i)
        for (TImageList* list : {m_shellSmall, m_shellLarge}) {
            ICONINFO info;
            const QImage* image = nullptr;
            if (GetIconInfo(win32::ShellIconAt(i, list == m_shellSmall), &info))
                image = win32::BitmapImage(info.hbmColor);
            QImage icon = image ? image->scaled(list->Width(), list->Height(), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)
                                : QImage(list->Width(), list->Height(), QImage::Format_ARGB32_Premultiplied);
            // An icon that cannot be read gets a transparent picture, because leaving it out would
            // shift the indexes of those after it.
            if (!image) icon.fill(Qt::transparent);
            list->AddImage(icon);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
}

void TLxCustomPhotoView::SetPhotoViewStyle(TLxViewStyle value)
{
    if (value == m_photoViewStyle) return;
    const TLxViewStyle previous = m_photoViewStyle;
    m_photoViewStyle = value;
    // The window has no thumbnail style: it shows large icons, and RefreshThumbnails gives it the
    // thumbnails as their images. The cast relies on the other values matching TViewStyle one for
    // one.
    SetViewStyle(value == fvsThumbnail ? vsIcon : static_cast<TViewStyle>(value));
    RefreshThumbnails(false);
    UpdateIconSpacing();
    // The window keeps the thumbnail spacing of the large-icon style until it
    // passes through another style.
    if (previous == fvsThumbnail && value == fvsIcon) {
        SetViewStyle(vsSmallIcon);
        SetViewStyle(vsIcon);
    }
}

void TLxCustomPhotoView::SetThumbnailSize(TThumbnailSize value)
{
    value = std::min(value, tsCustom);
    if (value == m_thumbnailSize) return;
    m_thumbnailSize = value;
    // The handler sees the new size already set, but runs before the cells are rebuilt.
    if (OnThumbSizeChange) OnThumbSizeChange(this);
    UpdateIconSpacing();
    RefreshThumbnails(true);
}

void TLxCustomPhotoView::SetThumbQuality(TThumbQuality value)
{
    if (value < 0 || value > 7 || value == m_thumbQuality) return;
    m_thumbQuality = value;
    // The thread builds with the look it was started with.
    GetItems()->StopThread();
    // The cell size is unchanged, so the old cells can stay on show until the new ones arrive.
    if (m_thumbImages->Count() > 1) GetItems()->RebuildThumbnails(false);
}

void TLxCustomPhotoView::SetThumbBorder(bool value)
{
    if (value == m_thumbBorder) return;
    m_thumbBorder = value;
    // The border adds 2 pixels to each side length of the cell, so the image list has to be built
    // anew.
    RefreshThumbnails(true);
}

void TLxCustomPhotoView::SetThumbBorderColor(TColor value)
{
    if (value == m_thumbBorderColor) return;
    m_thumbBorderColor = value;
    Invalidate();
}

void TLxCustomPhotoView::SetCustomThumbWidth(int value)
{
    if (value == m_customThumbWidth) return;
    m_customThumbWidth = value;
    UpdateIconSpacing();
    // The value is kept under the fixed sizes too, but matters to the cells only with tsCustom.
    if (m_thumbnailSize == tsCustom) RefreshThumbnails(true);
}

void TLxCustomPhotoView::SetCustomThumbHeight(int value)
{
    if (value == m_customThumbHeight) return;
    m_customThumbHeight = value;
    UpdateIconSpacing();
    if (m_thumbnailSize == tsCustom) RefreshThumbnails(true);
}

void TLxCustomPhotoView::SetThumbSpacingX(int value)
{
    if (value == m_thumbSpacingX) return;
    m_thumbSpacingX = value;
    UpdateIconSpacing();
}

void TLxCustomPhotoView::SetThumbSpacingY(int value)
{
    if (value == m_thumbSpacingY) return;
    m_thumbSpacingY = value;
    UpdateIconSpacing();
}

void TLxCustomPhotoView::SetHideLabels(bool value)
{
    if (value == m_hideLabels) return;
    m_hideLabels = value;
    UpdateIconSpacing();
}

void TLxCustomPhotoView::SetIconMargins(const TThumbMargins& value)
{
    if (value == m_iconMargins) return;
    m_iconMargins = value;
    if (m_thumbImages->Count() > 0) RefreshThumbnails(true);
}

void TLxCustomPhotoView::SetAcceptDropFiles(bool value)
{
    if (value == m_acceptDropFiles) return;
    m_acceptDropFiles = value;
    // Without a window the setting waits for CreateWnd.
    if (HandleAllocated()) DragAcceptFiles(Handle(), value);
}

void TLxCustomPhotoView::RefreshThumbnails(bool full)
{
    ShowInsertMark(-1, false);
    TLxPhotoList* items = GetItems();
    // Stopped before anything changes: this raises the generation, so no cell of the old size can
    // reach the resized image list.
    items->StopThread();
    // Rebuilt whether the view shows or not, so that the image list always
    // has the current cell size.
    items->BeginUpdate();
    if (m_photoViewStyle == fvsThumbnail) {
        if (full) CreateThumbImageList();
        items->RebuildThumbnails(full);
        SetLargeImages(m_thumbImages);
        // A new cell size makes a new list handle, which the window must be given.
        SendImageLists();
    } else {
        items->RebuildThumbnails(full);
        SetLargeImages(m_shellLarge);
        SetSmallImages(m_shellSmall);
    }
    items->EndUpdate();
    // Every item is drawn again, which asks for the thumbnails anew.
    Invalidate();
}

void TLxCustomPhotoView::UpdateIconSpacing()
{
    if (!HandleAllocated()) return;
    SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HIDELABELS, m_hideLabels ? LVS_EX_HIDELABELS : 0);
    if (m_photoViewStyle != fvsThumbnail) return;
    const SIZE cell = CellSize();
    // A spacing of 10 with a cell 122 wide gives 132 from one item to the next. -1 in either
    // direction leaves the window's own spacing, since the message goes out only when both values
    // are above zero.
    const int cx = m_thumbSpacingX == -1 ? -1 : cell.cx + m_thumbSpacingX;
    const int cy = m_thumbSpacingY == -1 ? -1 : cell.cy + m_thumbSpacingY;
    if (cx > 0 && cy > 0) {
        SendMessageW(Handle(), LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy));
        ReadItemSpacing();
    }
}

void TLxCustomPhotoView::CreateWnd()
{
    TLxCustomListView::CreateWnd();
    // Spacing, mark colour, images and file dropping are lost with a window, so they are set again
    // for each new one.
    UpdateIconSpacing();
    SendMessageW(Handle(), LVM_SETINSERTMARKCOLOR, 0, RGB(255, 0, 0));
    if (m_photoViewStyle == fvsThumbnail) SetLargeImages(m_thumbImages);
    if (m_acceptDropFiles) DragAcceptFiles(Handle(), TRUE);
}

void TLxCustomPhotoView::DestroyWnd()
{
    GetItems()->StopThread();
    TLxCustomListView::DestroyWnd();
}

void TLxCustomPhotoView::GetImageIndex(TLxListItem* item)
{
    // The request goes to the front of the queue. The base class then answers with the index the
    // item has now, and the new cell shows after Store. The cast holds as long as DefaultItemClass
    // creates photo items.
    GetItems()->RequestThumbnail(static_cast<TLxPhotoItem*>(item), true);
    TLxCustomListView::GetImageIndex(item);
}

TLxListItemFactory TLxCustomPhotoView::DefaultItemClass() const
{
    return [](TLxListItems* owner) { return new TLxPhotoItem(owner); };
}

std::unique_ptr<TLxListItems> TLxCustomPhotoView::CreateListItems()
{
    return std::make_unique<TLxPhotoList>(this);
}

void TLxCustomPhotoView::DropFiles(HDROP drop)
{
    // With 0xFFFFFFFF as the index the call returns the number of dropped files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Cleared for each file, so a query that fails gives an empty name and not the one before.
        WCHAR name[520] = {};
        DragQueryFileW(drop, i, name, 520);
        const String fileName(name);
        if (!OnCheckAddFile || OnCheckAddFile(this, fileName)) GetItems()->Add(fileName);
    }
    // Frees the memory the system allocated for the drop; the handle must not be used after this.
    DragFinish(drop);
}

void TLxCustomPhotoView::WndProc(TMessage& m)
{
    // The thread must stop before the base class takes the window down. The other messages are
    // acted on after the base class has had them.
    if (m.Msg == WM_DESTROY) GetItems()->StopThread();
    TLxCustomListView::WndProc(m);
    switch (m.Msg) {
    case WM_DROPFILES: DropFiles(reinterpret_cast<HDROP>(m.WParam)); break;
    case CM_VISIBLECHANGED:
        if (OnShowHide) OnShowHide(this);
        break;
    default: break;
    }
}

void TLxCustomPhotoView::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TLxCustomListView::MouseDown(button, shift, x, y);
    if (button == mbLeft) {
        m_pressPoint = POINT{x, y};
        m_pressed = true;
    }
}

void TLxCustomPhotoView::MouseMove(TShiftState shift, int x, int y)
{
    TLxCustomListView::MouseMove(shift, x, y);
    // A drag starts by hand only: the left button is still down from a press in this view, it is
    // no double click, no drag is running and one of the two drag settings is on.
    if (!m_pressed || !(shift & (1u << ssLeft)) || (shift & (1u << ssDouble)) || Dragging() ||
        !(m_canChangeOrder || m_canDragPhoto) || DragMode() != dmManual)
        return;
    const int threshold = GetSystemMetrics(SM_CXDRAG);
    // With a threshold of 4, moving 4 pixels is still a click and 5 starts the drag. Clearing
    // m_pressed keeps one press from starting a second one.
    if (std::abs(x - m_pressPoint.x) > threshold || std::abs(y - m_pressPoint.y) > threshold) {
        m_pressed = false;
        BeginDrag(true);
    }
}

void TLxCustomPhotoView::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TLxCustomListView::MouseUp(button, shift, x, y);
    m_pressed = false;
}

void TLxCustomPhotoView::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    // Without a handler the base class goes first, so that accept set below stands. With one it
    // goes last, so the handler has the final say.
    if (!OnDragOver) TLxCustomListView::DragOver(source, x, y, state, accept);
    const RECT client = ClientRect();
    if (PtInRect(&client, POINT{x, y}) && Dragging() && m_canChangeOrder && source == this) {
        bool after = false;
        int index = GetInsertPosition(x, y, after);
        // In the gap before an item the mark is tied to the end of the previous one: "before 3"
        // becomes "after 2", the same place in the order. DragDrop does the same, so the drop
        // lands where the mark was.
        if (!after && index > 0 && !GetItemAt(x, y)) {
            --index;
            after = true;
        }
        // An index of -1 hides the mark while the view scrolls.
        if (AutoScrolling()) index = -1;
        ShowInsertMark(index, after);
        accept = true;
    }
    if (OnDragOver) TLxCustomListView::DragOver(source, x, y, state, accept);
}

// A single selected item goes through Move and gets selection and focus back at its new place;
// several go through MoveSelected inside one update. OnOrderChange is raised once, after the new
// order stands.
void TLxCustomPhotoView::ReorderTo(int index)
{
    TLxPhotoList* items = GetItems();
    if (SelCount() == 1) {
        const int from = Selected()->Index();
        ClearSelection();
        int target = index >= from ? index - 1 : index;
        target = std::clamp(target, 0, items->Count() - 1);
        items->Move(from, target);
        TLxListItem* moved = items->Item(target);
        moved->MakeVisible(false);
        moved->SetSelected(true);
        moved->SetFocused(true);
        if (OnOrderChange) OnOrderChange(this);
        Invalidate();
        return;
    }
    items->BeginUpdate();
    items->MoveSelected(index);
    items->EndUpdate();
    if (TLxListItem* shown = index >= 0 && index < items->Count() ? items->Item(index) : nullptr)
        shown->MakeVisible(false);
    if (OnOrderChange) OnOrderChange(this);
}

void TLxCustomPhotoView::DragDrop(TObject* source, int x, int y)
{
    if (source == this) {
        ShowInsertMark(-1, false);
        const int selected = SelCount();
        // With everything selected there is no other item to move past, so the order is left
        // alone.
        if (m_canChangeOrder && selected >= 1 && selected < Count()) {
            bool after = false;
            int index = GetInsertPosition(x, y, after);
            if (!after && index > 0 && !GetItemAt(x, y)) {
                --index;
                after = true;
            }
            // Turns the mark into an insertion place: after item 2 is place 3, before item 2 is
            // place 2.
            if (index >= 0) ReorderTo(index + (after ? 1 : 0));
        }
    }
    TLxCustomListView::DragDrop(source, x, y);
}

void TLxCustomPhotoView::DoEndDrag(TObject* target, int x, int y)
{
    // Also takes the mark away when the drag ends without a drop on this view.
    ShowInsertMark(-1, false);
    TLxCustomListView::DoEndDrag(target, x, y);
}

} // namespace lx
