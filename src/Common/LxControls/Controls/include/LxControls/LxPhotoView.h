// The thumbnail photo view: a list view that shows files and pictures as
// thumbnails of a chosen size, built in the background by TThumbThread, or in
// the other view styles with the files' type icons. It takes files dropped
// from other programs and reorders its items by dragging.
//
// The thumbnail thread never touches an item: each request carries what the
// build needs (the file name, a copy of the item's picture, the cell's look)
// and the item's serial number, and the finished cell goes back to the GUI
// thread, which stores it in the image list only while an item of that serial
// still exists. So deleting or moving items while their thumbnails are queued
// or being built is safe, and the image list is only ever changed on the GUI
// thread.
#pragma once

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "LxControls/LxListView.h"
#include "vcl/Thread.h"

namespace lx {

class TLxCustomPhotoView;
class TLxPhotoList;
class TThumbThread;

enum TThumbnailSize : BYTE { ts40x30, ts80x60, ts120x90, ts160x120, ts320x240, tsCustom };
extern const vcl::EnumInfo ThumbnailSizeInfo;
enum TLxViewStyle : BYTE { fvsIcon, fvsSmallIcon, fvsList, fvsReport, fvsThumbnail };
extern const vcl::EnumInfo LxViewStyleInfo;
// An interpolation mode: 0 default, 1 low, 2 high, 3 bilinear, 4 bicubic,
// 5 nearest neighbour, 6 high-quality bilinear, 7 high-quality bicubic.
using TThumbQuality = int;

// The fixed images of the thumbnail image list.
inline constexpr int ThumbErrorImage = 0, ThumbEmptyImage = 1;

using TCheckAddFileEvent = std::function<bool(vcl::TObject* sender, const String& fileName)>;
class TLxPhotoItem;
using TBeforeBuildThumbEvent =
    std::function<void(TLxPhotoItem* item, vcl::TCanvas* canvas, RECT& rect, bool& defaultDraw)>;
using TAfterBuildThumbEvent = std::function<void(TLxPhotoItem* item, vcl::TCanvas* canvas, const RECT& rect)>;

// Space between a cell's frame and its picture.
struct TThumbMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TThumbMargins&) const = default;
};

class TLxPhotoItem : public TLxListItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxPhotoItem(TLxListItems* owner);
    ~TLxPhotoItem() override;

    TLxPhotoList* PhotoList() const;
    String FileName() const { return m_fileName; }
    // A name that differs from the current one only in letter case is not taken.
    void SetFileName(const String& name);
    // The lower-case extension without its dot.
    String FileExt() const { return m_fileExt; }
    uint32_t FileSize() const { return m_fileSize; }
    uint16_t FileAttr() const { return m_fileAttr; }
    double FileTime() const { return m_fileTime; } // local time, as a TDateTime
    // A picture shown instead of the file's (an empty picture is not taken).
    vcl::TPicture* Picture() const { return m_picture.get(); }
    void SetPicture(vcl::TPicture* picture);
    bool Outdated() const { return m_outdated; }
    bool Drawn() const { return m_drawn; }
    bool Error() const { return m_error; }
    // Its thumbnail is asked for and not built yet.
    bool Pending() const { return m_pending; }
    uint64_t Serial() const { return m_serial; }
    int32_t Values[4] = {};

    // Reads size, attributes and time of the file; false without a file name
    // or file.
    bool ReadFileInfo();
    bool NeedsThumbnail() const;
    // The thumbnail is built again when the item is next shown.
    void InvalidateThumbnail();
    void Assign(vcl::TPersistent* source) override;

    // While a build event runs: the cell's canvas, rectangle and default drawing.
    vcl::TCanvas* BuildCanvas = nullptr;
    RECT BuildRect{};
    bool DefaultDraw = true;

private:
    friend class TLxPhotoList;
    String m_fileName;
    String m_fileExt;
    uint32_t m_fileSize = 0;
    uint16_t m_fileAttr = 0;
    double m_fileTime = 0;
    std::unique_ptr<vcl::TPicture> m_picture;
    bool m_outdated = false;
    bool m_drawn = false;
    bool m_error = false;
    // A request for its thumbnail is with the thread.
    bool m_pending = false;
    uint64_t m_serial;
    std::weak_ptr<TLxPhotoList*> m_list;
};

// What one thumbnail build needs, taken on the GUI thread when it is asked for.
struct TThumbRequest {
    uint64_t serial = 0;
    String fileName;
    QImage picture; // the item's own picture, when it has one
    bool hasPicture = false;
};

// The cell's look and size for the builds of one thread.
struct TThumbLook {
    int width = 0, height = 0;
    bool border = true;
    QRgb borderColor = 0;
    QRgb background = 0;
    TThumbMargins margins;
    bool smooth = true;
    bool events = false; // build events are assigned
};

// The result of one build, handed back to the GUI thread.
struct TThumbResult {
    // Unreadable: no decoder read the file; the GUI thread tries its type icon.
    enum Kind { Drawn, Missing, Unreadable };
    uint64_t serial = 0;
    uint64_t generation = 0; // of the thread that built it
    Kind kind = Drawn;
    QImage cell;
    QRect area; // where the picture goes in the cell
    String fileName;
};

// Builds the thumbnails of one photo list in the background, newest request
// first, and ends by itself after a time without work.
class TThumbThread : public vcl::TThread {
public:
    static constexpr DWORD IdleTimeout = 20000;
    static constexpr DWORD SlowBuild = 200;
    TThumbThread(TLxPhotoList* list, const TThumbLook& look, uint64_t generation);
    ~TThumbThread() override;
    // Queues a request unless one for the item is queued or being built;
    // append puts it before every earlier one.
    void Enqueue(TThumbRequest request, bool append);
    // Drops the request of an item that goes away.
    void Forget(uint64_t serial);
    void ClearQueue();
    // The number of fast builds between repaints of the whole view.
    void SetBatchSize(int items) { m_batchSize = items; }
    bool Waiting() const { return m_waiting; }
    // How long the thread waits for work before it ends.
    void SetIdleTimeout(DWORD ms) { m_idleTimeout = ms; }

protected:
    void Execute() override;

private:
    bool Take(TThumbRequest& request);
    // Hands a result to the GUI thread; a slow build's item is redrawn alone.
    void Deliver(TThumbResult result, bool redrawAlone);
    void RepaintView();
    TThumbResult Build(const TThumbRequest& request);
    // Runs a build event on the GUI thread with the cell on a canvas.
    void RunBuildEvent(uint64_t serial, QImage& cell, RECT& rect, bool& defaultDraw, bool before);

    const TThumbLook m_look;
    const uint64_t m_generation;
    std::weak_ptr<TLxPhotoList*> m_alive;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<TThumbRequest> m_queue; // taken from the front
    uint64_t m_building = 0;
    DWORD m_startDelay = 0;
    std::atomic<int> m_batchSize{1};
    std::atomic<bool> m_waiting{false};
    std::atomic<DWORD> m_idleTimeout{IdleTimeout};
    bool m_woken = false;
};

class TLxPhotoList : public TLxListItems {
public:
    explicit TLxPhotoList(TLxCustomPhotoView* view);
    ~TLxPhotoList() override;
    TLxCustomPhotoView* View() const { return m_view; }
    TLxPhotoItem* Item(int index) const { return static_cast<TLxPhotoItem*>(GetItem(index)); }

    TLxPhotoItem* AddFile(const String& caption, const String& fileName);
    // The file's name part as caption.
    TLxPhotoItem* Add(const String& fileName);
    int AddPhotoItem(TLxPhotoItem* item);
    void Clear();
    void Move(int curIndex, int newIndex);
    void MoveSelected(int index);
    // Queues the item's thumbnail when it needs one.
    void RequestThumbnail(TLxPhotoItem* item, bool append);
    void StopThread();
    TThumbThread* Thread() const { return m_thread.get(); }
    // Full forgets every thumbnail; otherwise each is built again when shown.
    void RebuildThumbnails(bool full);
    // The item of a serial number, null when it is gone.
    TLxPhotoItem* FindSerial(uint64_t serial) const;

private:
    friend class TLxPhotoItem;
    friend class TThumbThread;
    void ItemCreated(TLxPhotoItem* item);
    void ItemGone(TLxPhotoItem* item);
    // On the GUI thread: stores a finished cell for its item.
    void Store(TThumbResult result, bool redrawAlone);
    TThumbRequest MakeRequest(TLxPhotoItem* item) const;
    // Ends the threads and waits for them.
    void JoinThreads(std::vector<std::unique_ptr<TThumbThread>>& threads);

    TLxCustomPhotoView* m_view;
    std::recursive_mutex m_lock;
    std::unordered_map<uint64_t, TLxPhotoItem*> m_live;
    std::unique_ptr<TThumbThread> m_thread;
    // Threads stopped from inside a build event: the thread waits for that
    // event to return, so it is let go and waited for later.
    std::vector<std::unique_ptr<TThumbThread>> m_retired;
    bool m_inBuildEvent = false;
    // While threads are waited for, requests are refused (and asked again later).
    int m_stopping = 0;
    bool m_refused = false;
    // Counts the threads stopped: a result of an earlier thread still on its
    // way to the GUI thread was built with an earlier look and is dropped.
    uint64_t m_generation = 0;
    // Lets results queued to the GUI thread find out whether the list still exists.
    std::shared_ptr<TLxPhotoList*> m_alive;
};

class TLxCustomPhotoView : public TLxCustomListView {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomPhotoView(vcl::TComponent* owner);
    ~TLxCustomPhotoView() override;

    TLxPhotoList* GetItems() const { return static_cast<TLxPhotoList*>(Items()); }
    void SetItems(TLxPhotoList* items) { Items()->Assign(items); }
    TLxViewStyle PhotoViewStyle() const { return m_photoViewStyle; }
    void SetPhotoViewStyle(TLxViewStyle value);
    TThumbnailSize ThumbnailSize() const { return m_thumbnailSize; }
    void SetThumbnailSize(TThumbnailSize value);
    TThumbQuality ThumbQuality() const { return m_thumbQuality; }
    void SetThumbQuality(TThumbQuality value);
    bool ThumbBorder() const { return m_thumbBorder; }
    void SetThumbBorder(bool value);
    vcl::TColor ThumbBorderColor() const { return m_thumbBorderColor; }
    void SetThumbBorderColor(vcl::TColor value);
    int CustomThumbWidth() const { return m_customThumbWidth; }
    void SetCustomThumbWidth(int value);
    int CustomThumbHeight() const { return m_customThumbHeight; }
    void SetCustomThumbHeight(int value);
    int ThumbSpacingX() const { return m_thumbSpacingX; }
    void SetThumbSpacingX(int value);
    int ThumbSpacingY() const { return m_thumbSpacingY; }
    void SetThumbSpacingY(int value);
    bool HideLabels() const { return m_hideLabels; }
    void SetHideLabels(bool value);
    TThumbMargins IconMargins() const { return m_iconMargins; }
    void SetIconMargins(const TThumbMargins& value);
    bool CanDragPhoto() const { return m_canDragPhoto; }
    void SetCanDragPhoto(bool value) { m_canDragPhoto = value; }
    bool CanChangeOrder() const { return m_canChangeOrder; }
    void SetCanChangeOrder(bool value) { m_canChangeOrder = value; }
    bool AcceptDropFiles() const { return m_acceptDropFiles; }
    void SetAcceptDropFiles(bool value);

    // The cell size (2 pixels more each way with the border); 0 x 0 when unknown.
    SIZE CellSize() const;
    vcl::TImageList* ThumbImages() const { return m_thumbImages; }
    // Stops the thread and builds the thumbnails again (Full: from scratch).
    void RefreshThumbnails(bool full);
    void UpdateIconSpacing();

    vcl::TNotifyEvent OnOrderChange;
    vcl::TNotifyEvent OnSortFinished;
    TCheckAddFileEvent OnCheckAddFile;
    TBeforeBuildThumbEvent OnBeforeBuildThumb;
    TAfterBuildThumbEvent OnAfterBuildThumb;
    vcl::TNotifyEvent OnThumbSizeChange;
    vcl::TNotifyEvent OnShowHide;

    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void GetImageIndex(TLxListItem* item) override;
    TLxListItemFactory DefaultItemClass() const override;
    std::unique_ptr<TLxListItems> CreateListItems() override;
    void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
    void DragDrop(vcl::TObject* source, int x, int y) override;
    void DoEndDrag(vcl::TObject* target, int x, int y) override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

private:
    friend class TLxPhotoList;
    friend class TThumbThread;
    TThumbLook Look() const;
    // Makes the image list of the cell size again, with its fixed images.
    void CreateThumbImageList();
    void AddFixedImages();
    // Brings the lists of file-type icons up to the window layer's table.
    void SyncShellImages();
    void DropFiles(HDROP drop);
    void ReorderTo(int index);

    TLxViewStyle m_photoViewStyle = fvsThumbnail;
    TThumbnailSize m_thumbnailSize = ts40x30;
    TThumbQuality m_thumbQuality = 0;
    bool m_thumbBorder = true;
    vcl::TColor m_thumbBorderColor = 0xEED4CA;
    int m_customThumbWidth = 0, m_customThumbHeight = 0;
    int m_thumbSpacingX = -1, m_thumbSpacingY = -1;
    bool m_hideLabels = false;
    TThumbMargins m_iconMargins;
    bool m_canDragPhoto = false;
    bool m_canChangeOrder = false;
    bool m_acceptDropFiles = false;
    vcl::TImageList* m_thumbImages = nullptr; // owned as a component
    // The file-type icons of the other view styles, small and large.
    vcl::TImageList* m_shellSmall = nullptr;
    vcl::TImageList* m_shellLarge = nullptr;
    POINT m_pressPoint{};
    bool m_pressed = false;
};

// The published photo view.
class TLxPhotoView : public TLxCustomPhotoView {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    using TLxCustomPhotoView::TLxCustomPhotoView;
};

// The picture of a cell for a file that cannot be shown (the error image).
QImage PhotoErrorPicture();

} // namespace lx
