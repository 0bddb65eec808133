// The thumbnail photo view with a folder of real pictures made by ffmpeg:
// thumbnails arriving from the thread, the order of requests, missing and
// unreadable files, cell sizes, items and views going away while their
// thumbnails are pending, dropped files and reordering by dragging.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <memory>
#include <vector>

#include "LxControls/LxButtons.h"
#include "LxControls/LxPhotoView.h"
#include "LxControls/SkinEngine.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;
using namespace std::chrono_literals;

namespace {

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

struct Picture {
    const char* name;
    const char* colour;
    QRgb rgb;
};
constexpr Picture kPictures[] = {
    {"red.png", "red", qRgb(255, 0, 0)},         {"lime.jpg", "lime", qRgb(0, 255, 0)},
    {"blue.png", "blue", qRgb(0, 0, 255)},       {"yellow.jpg", "yellow", qRgb(255, 255, 0)},
    {"white.bmp", "white", qRgb(255, 255, 255)}, {"fuchsia.png", "fuchsia", qRgb(255, 0, 255)},
};

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

// One folder of pictures for every case: ffmpeg runs once.
class PictureFolder {
public:
    static PictureFolder& Get()
    {
        static PictureFolder folder;
        return folder;
    }
    std::string File(const std::string& name) const { return m_folder.File(name); }

private:
    PictureFolder()
    {
        for (const Picture& p : kPictures)
            EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + p.colour + ":s=160x100",
                                             "-frames:v", "1", File(p.name)}));
        EXPECT_TRUE(testsupport::Run({"sh", "-c", "echo some notes > " + File("notes.txt")}));
        // Orange pictures under names that announce other kinds than their bytes hold.
        EXPECT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=orange:s=64x48", "-frames:v", "1", File("orange.ico")}));
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=orange:s=64x48", "-frames:v", "1", "-f",
                                         "image2", "-c:v", "png", File("orange-png.bmp")}));
        EXPECT_TRUE(testsupport::Run({"cp", File("orange-png.bmp"), File("orange-png.dat")}));
        EXPECT_TRUE(testsupport::Run({"mkdir", File("folder")}));
    }
    testsupport::TempFolder m_folder;
};

class PhotoViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
        SkinEngine()->LoadSkinFile(u"Controls.xml");
        RegisterControlClasses();
        m_form.reset(new TForm(Application(), 0));
        m_form->SetBounds(30, 30, 560, 420);
        m_form->SetName(u"PhotoViewTestForm");
        m_view = new TLxPhotoView(m_form.get());
        m_view->SetName(u"Photos");
        m_view->SetBounds(8, 8, 540, 400);
        m_view->SetThumbnailSize(ts80x60);
        m_view->SetParent(m_form.get());
    }
    TLxPhotoList& Items() { return *m_view->GetItems(); }
    std::string File(const std::string& name) { return PictureFolder::Get().File(name); }
    TLxPhotoItem* Add(const std::string& name) { return Items().Add(base::Utf8ToUtf16(File(name))); }
    void AddPictures()
    {
        for (const Picture& p : kPictures) Add(p.name);
    }
    void ShowAndWaitForThumbnails()
    {
        m_form->Show();
        m_user.WaitUntil(
            [&] {
                for (int i = 0; i < Items().Count(); ++i)
                    if (Items().Item(i)->ImageIndex() < 0 || Items().Item(i)->NeedsThumbnail() ||
                        Items().Item(i)->Pending())
                        return false;
                return true;
            },
            "every thumbnail");
        m_user.WaitIdle();
    }
    QImage Cell(int imageIndex)
    {
        TBitmap bitmap;
        m_view->ThumbImages()->GetBitmap(imageIndex, &bitmap);
        return bitmap.Image();
    }
    QRgb CellMiddle(TLxPhotoItem* item)
    {
        const QImage cell = Cell(item->ImageIndex());
        return cell.pixel(cell.width() / 2, cell.height() / 2);
    }

    testsupport::ScriptedUser m_user{5s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    TLxPhotoView* m_view = nullptr;
};

TEST_F(PhotoViewTest, ThumbnailsOfRealPicturesArriveFromTheThread)
{
    AddPictures();
    ShowAndWaitForThumbnails();
    ASSERT_EQ(Items().Count(), static_cast<int>(std::size(kPictures)));
    EXPECT_EQ(m_view->ThumbImages()->Width(), 82);
    EXPECT_EQ(m_view->ThumbImages()->Height(), 62);
    for (int i = 0; i < Items().Count(); ++i) {
        TLxPhotoItem* item = Items().Item(i);
        SCOPED_TRACE(kPictures[i].name);
        EXPECT_GT(item->ImageIndex(), ThumbEmptyImage);
        EXPECT_TRUE(item->Drawn());
        EXPECT_FALSE(item->Error());
        EXPECT_TRUE(Near(CellMiddle(item), kPictures[i].rgb)) << std::hex << CellMiddle(item);
        // The frame in the border colour.
        EXPECT_EQ(Cell(item->ImageIndex()).pixel(0, 0) | 0xFF000000, qRgb(0xCA, 0xD4, 0xEE));
    }
    // Each item shows its own thumbnail.
    std::map<int, int> images;
    for (int i = 0; i < Items().Count(); ++i) ++images[Items().Item(i)->ImageIndex()];
    EXPECT_EQ(images.size(), std::size(kPictures));
    EXPECT_EQ(Items().Item(0)->FileExt(), u"png");
    EXPECT_EQ(Items().Item(0)->Caption(), u"red.png");
    EXPECT_GT(Items().Item(0)->FileSize(), 0u);
}

TEST_F(PhotoViewTest, MissingFilesFoldersAndUnreadableFiles)
{
    TLxPhotoItem* missing = Add("gone.jpg");
    TLxPhotoItem* folder = Add("folder");
    TLxPhotoItem* notes = Add("notes.txt");
    ShowAndWaitForThumbnails();
    EXPECT_EQ(missing->ImageIndex(), ThumbErrorImage);
    EXPECT_TRUE(missing->Error());
    EXPECT_EQ(folder->ImageIndex(), ThumbErrorImage);
    // No decoder reads a text file: its type icon stands in.
    EXPECT_GT(notes->ImageIndex(), ThumbEmptyImage);
    EXPECT_FALSE(notes->Error());
    // The error image is the error picture in a cell.
    const QImage error = Cell(ThumbErrorImage);
    bool red = false;
    for (int y = 0; y < error.height() && !red; ++y)
        for (int x = 0; x < error.width() && !red; ++x)
            red = qRed(error.pixel(x, y)) > 180 && qGreen(error.pixel(x, y)) < 90;
    EXPECT_TRUE(red);
}

// The name says how a file is read: bitmaps and icons by their own picture
// classes, which take whatever their bytes hold; any other name by the
// picture loader of its extension, which an unknown extension has not.
TEST_F(PhotoViewTest, AFileIsReadAsItsNameAnnounces)
{
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"orange.ico", true}, {"orange-png.bmp", true}, {"orange-png.dat", false}};
    for (const auto& c : cases) Add(c.name);
    ShowAndWaitForThumbnails();
    for (int i = 0; i < Items().Count(); ++i) {
        SCOPED_TRACE(cases[i].name);
        TLxPhotoItem* item = Items().Item(i);
        const bool shown = item->ImageIndex() > ThumbEmptyImage && Near(CellMiddle(item), qRgb(255, 165, 0));
        EXPECT_EQ(shown, cases[i].shown) << std::hex << CellMiddle(item);
    }
}

TEST_F(PhotoViewTest, CellSizesFollowSizeAndBorder)
{
    AddPictures();
    ShowAndWaitForThumbnails();
    const struct {
        TThumbnailSize size;
        bool border;
        int width, height;
    } cases[] = {
        {ts80x60, true, 82, 62},
        {ts80x60, false, 80, 60},
        {ts40x30, false, 40, 30},
        {ts160x120, true, 162, 122},
        {static_cast<TThumbnailSize>(9), true, 0, 0}, // counts as tsCustom, which is 0 x 0 here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size) * 10 + c.border);
        m_view->SetThumbBorder(c.border);
        m_view->SetThumbnailSize(c.size);
        EXPECT_EQ(m_view->CellSize().cx, c.width);
        EXPECT_EQ(m_view->CellSize().cy, c.height);
        if (c.width == 0) continue;
        ShowAndWaitForThumbnails();
        EXPECT_EQ(m_view->ThumbImages()->Width(), c.width);
        EXPECT_EQ(Cell(Items().Item(0)->ImageIndex()).width(), c.width);
    }
    EXPECT_EQ(m_view->ThumbnailSize(), tsCustom);
    m_view->SetCustomThumbWidth(64);
    m_view->SetCustomThumbHeight(48);
    ShowAndWaitForThumbnails();
    EXPECT_EQ(m_view->ThumbImages()->Width(), 66);
    EXPECT_TRUE(Near(CellMiddle(Items().Item(2)), qRgb(0, 0, 255)));
}

TEST_F(PhotoViewTest, QualityOutsideTheRangeIsIgnoredAChangeMarksThumbnailsOutdated)
{
    AddPictures();
    ShowAndWaitForThumbnails();
    m_view->SetThumbQuality(9);
    EXPECT_EQ(m_view->ThumbQuality(), 0);
    EXPECT_FALSE(Items().Item(0)->Outdated());
    m_form->Hide();
    m_view->SetThumbQuality(7);
    EXPECT_EQ(m_view->ThumbQuality(), 7);
    for (int i = 0; i < Items().Count(); ++i) EXPECT_TRUE(Items().Item(i)->Outdated());
    ShowAndWaitForThumbnails();
    EXPECT_FALSE(Items().Item(0)->Outdated());
}

TEST_F(PhotoViewTest, RequestsQueuedLastAreBuiltFirstAndOnlyOnce)
{
    m_form->Show();
    m_user.WaitIdle();
    std::vector<TLxPhotoItem*> items;
    for (const Picture& p : kPictures) items.push_back(Add(p.name));
    std::vector<TLxPhotoItem*> built;
    bool requested = false;
    m_view->OnBeforeBuildThumb = [&](TLxPhotoItem* item, TCanvas*, RECT&, bool&) {
        built.push_back(item);
        if (std::exchange(requested, true)) return;
        // While the first one is built: two asked for first, one after all, one
        // twice and the one being built again.
        Items().RequestThumbnail(items[2], true);
        Items().RequestThumbnail(items[3], true);
        Items().RequestThumbnail(items[4], false);
        Items().RequestThumbnail(items[3], true);
        Items().RequestThumbnail(items[1], true);
        Items().RequestThumbnail(items[1], false);
        Items().RequestThumbnail(built.front(), true);
    };
    // Asked for directly, before the window asks for any of them.
    m_view->SetRedraw(false);
    Items().RequestThumbnail(items[0], true);
    m_user.WaitUntil([&] { return built.size() >= 5 && Items().Thread()->Waiting(); }, "the builds");
    m_view->SetRedraw(true);
    const std::vector<TLxPhotoItem*> expected{items[0], items[1], items[3], items[2], items[4]};
    EXPECT_EQ(std::vector<TLxPhotoItem*>(built.begin(), built.begin() + 5), expected);
}

// Records how many thumbnails were in place at each repaint of the whole view.
class TRepaintRecordingView : public TLxPhotoView {
public:
    using TLxPhotoView::TLxPhotoView;
    void Invalidate() override
    {
        if (recording) {
            int done = 0;
            for (int i = 0; i < GetItems()->Count(); ++i) done += GetItems()->Item(i)->ImageIndex() > ThumbEmptyImage;
            repaints.push_back(done);
        }
        TLxPhotoView::Invalidate();
    }
    bool recording = false;
    std::vector<int> repaints;
};

// Quick builds repaint the whole view once per row of thumbnails and once
// when the queue is empty, not once per thumbnail.
TEST_F(PhotoViewTest, QuickBuildsRepaintTheViewOncePerRow)
{
    auto* view = new TRepaintRecordingView(m_form.get());
    view->SetBounds(8, 8, 540, 400);
    view->SetThumbnailSize(ts80x60);
    view->SetParent(m_form.get());
    view->BringToFront();
    m_form->Show();
    m_user.WaitIdle();
    const int row = view->VisibleRowCount();
    const int count = 3 * row + 2;
    view->SetRedraw(false); // the window asks for no thumbnail of its own
    std::vector<TLxPhotoItem*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(view->GetItems()->Add(base::Utf8ToUtf16(File(kPictures[i % std::size(kPictures)].name))));
    bool queued = false;
    view->OnBeforeBuildThumb = [&](TLxPhotoItem*, TCanvas*, RECT&, bool&) {
        // The rest is queued while the first is built, so that the queue runs empty only at the end.
        if (std::exchange(queued, true)) return;
        for (size_t i = 1; i < items.size(); ++i) view->GetItems()->RequestThumbnail(items[i], false);
    };
    view->recording = true;
    view->GetItems()->RequestThumbnail(items[0], true);
    m_user.WaitUntil(
        [&] {
            return !view->repaints.empty() && view->repaints.back() == count && view->GetItems()->Thread()->Waiting();
        },
        "every thumbnail");
    view->recording = false;
    view->SetRedraw(true);
    ASSERT_GT(row, 1);
    std::vector<int> expected;
    for (int done = row; done < count; done += row) expected.push_back(done);
    expected.push_back(count);
    EXPECT_EQ(view->repaints, expected) << "a row holds " << row;
}

TEST_F(PhotoViewTest, AnIdleThreadEndsAndTheNextRequestStartsAnother)
{
    AddPictures();
    ShowAndWaitForThumbnails();
    TThumbThread* thread = Items().Thread();
    ASSERT_NE(thread, nullptr);
    thread->SetIdleTimeout(10);
    // Woken once so that it waits again with the short timeout.
    Items().Item(0)->InvalidateThumbnail();
    m_user.WaitUntil([&] { return thread->Finished(); }, "the idle thread to end");
    Items().Item(1)->InvalidateThumbnail();
    ShowAndWaitForThumbnails();
    EXPECT_NE(Items().Thread(), nullptr);
    EXPECT_FALSE(Items().Thread()->Finished());
}

TEST_F(PhotoViewTest, ItemsDeletedOrMovedWhileQueuedAreNeverTouched)
{
    for (int round = 0; round < 4; ++round) AddPictures();
    // Builds held on the GUI thread's side, so that requests pile up.
    int builds = 0;
    m_view->OnBeforeBuildThumb = [&](TLxPhotoItem*, TCanvas*, RECT&, bool&) { ++builds; };
    m_form->Show();
    m_user.WaitUntil([&] { return builds > 0; }, "the first build");
    Items().Move(0, Items().Count() - 1);
    Items().Move(5, 1);
    for (int i = Items().Count() - 1; i >= 0; i -= 2) Items().Delete(i);
    ShowAndWaitForThumbnails();
    for (int i = 0; i < Items().Count(); ++i) EXPECT_GT(Items().Item(i)->ImageIndex(), ThumbEmptyImage) << i;
    Items().Clear();
    EXPECT_EQ(Items().Count(), 0);
    EXPECT_EQ(m_view->ThumbImages()->Count(), 1); // the error image alone
    EXPECT_EQ(Items().Thread(), nullptr);
}

TEST_F(PhotoViewTest, TheViewClosedWhileThumbnailsArePending)
{
    for (int round = 0; round < 6; ++round) AddPictures();
    bool holding = true;
    m_view->OnAfterBuildThumb = [&](TLxPhotoItem*, TCanvas*, const RECT&) { holding = false; };
    m_form->Show();
    m_user.WaitUntil([&] { return !holding; }, "a thumbnail under way");
    // The thread is still working: the form and its view go at once.
    ASSERT_NE(Items().Thread(), nullptr);
    m_form.reset();
    // What the thread queued for the GUI thread finds nothing to work on.
    m_user.WaitIdle();
}

TEST_F(PhotoViewTest, ABuildEventThatChangesTheCellSizeDoesNotWaitForItself)
{
    AddPictures();
    int calls = 0;
    m_view->OnBeforeBuildThumb = [&](TLxPhotoItem*, TCanvas*, RECT&, bool&) {
        // Stops the thread that is waiting for this handler to return.
        if (++calls == 1) m_view->SetThumbnailSize(ts40x30);
    };
    ShowAndWaitForThumbnails();
    EXPECT_EQ(m_view->ThumbImages()->Width(), 42);
    for (int i = 0; i < Items().Count(); ++i) EXPECT_EQ(Cell(Items().Item(i)->ImageIndex()).width(), 42);
    EXPECT_TRUE(Near(CellMiddle(Items().Item(1)), qRgb(0, 255, 0)));
}

TEST_F(PhotoViewTest, ARenamedFileKeepsItsNameWhenOnlyTheCaseDiffers)
{
    TLxPhotoItem* item = Add("red.png");
    const String name = item->FileName();
    String upper = name;
    upper.replace(upper.size() - 7, 3, u"RED");
    item->SetFileName(upper);
    EXPECT_EQ(item->FileName(), name);
    item->SetFileName(u"/elsewhere/Other.JPG");
    EXPECT_EQ(item->FileName(), u"/elsewhere/Other.JPG");
    EXPECT_EQ(item->FileExt(), u"jpg");
}

TEST_F(PhotoViewTest, DroppedFilesAreAddedWhenAccepted)
{
    m_view->SetAcceptDropFiles(true);
    m_view->OnCheckAddFile = [](TObject*, const String& name) { return name.find(u"blue") == String::npos; };
    m_form->Show();
    m_user.WaitIdle();
    m_user.DropFiles(*m_view, {File("red.png"), File("blue.png"), File("notes.txt")});
    m_user.WaitIdle();
    ASSERT_EQ(Items().Count(), 2);
    EXPECT_EQ(Items().Item(0)->Caption(), u"red.png");
    EXPECT_EQ(Items().Item(1)->Caption(), u"notes.txt");
}

TEST_F(PhotoViewTest, DraggingTheOnlySelectedItemReordersOnce)
{
    AddPictures();
    m_view->SetCanChangeOrder(true);
    int orderChanges = 0;
    m_view->OnOrderChange = [&](TObject*) { ++orderChanges; };
    ShowAndWaitForThumbnails();
    TLxPhotoItem* moving = Items().Item(2);
    moving->SetSelected(true);
    const RECT from = moving->DisplayRect(drIcon);
    const RECT before5 = Items().Item(5)->DisplayRect(drBounds);
    m_user.Drag(*m_view, *m_view, POINT{(from.left + from.right) / 2, (from.top + from.bottom) / 2},
                POINT{before5.left + 2, (before5.top + before5.bottom) / 2}, 8);
    m_user.WaitIdle();
    EXPECT_EQ(orderChanges, 1);
    EXPECT_EQ(Items().IndexOf(moving), 4);
    EXPECT_TRUE(moving->Selected());
}

TEST_F(PhotoViewTest, OtherViewStylesShowTheFileTypeIcons)
{
    AddPictures();
    Add("notes.txt");
    m_view->SetPhotoViewStyle(fvsSmallIcon);
    m_form->Show();
    m_user.WaitUntil(
        [&] {
            for (int i = 0; i < Items().Count(); ++i)
                if (Items().Item(i)->ShellImageIndex() < 0) return false;
            return true;
        },
        "every type icon");
    EXPECT_EQ(Items().Thread(), nullptr); // no thumbnails are built for these styles
    EXPECT_NE(Items().Item(0)->ShellImageIndex(), Items().Item(6)->ShellImageIndex());
    ASSERT_NE(m_view->SmallImages(), nullptr);
    EXPECT_GT(m_view->SmallImages()->Count(), Items().Item(6)->ShellImageIndex());
    // Back to thumbnails: built from the pictures again.
    m_view->SetPhotoViewStyle(fvsThumbnail);
    ShowAndWaitForThumbnails();
    EXPECT_TRUE(Near(CellMiddle(Items().Item(3)), qRgb(255, 255, 0)));
}

} // namespace
