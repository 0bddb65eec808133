// A person drags one control onto another with the class library's drag
// manager: the scripted user's press, moves and release go through Qt and the
// window layer as a person's do.
#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/DragDrop.h"

using namespace vcl;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

// The tile dragged with a picture of itself under the pointer.
class TTileDrag : public TDragControlObject {
public:
    TTileDrag(TControl* tile, TDragImageList* images) : TDragControlObject(tile), images_(images) {}
    TDragImageList* GetDragImages() override { return images_; }

private:
    TDragImageList* images_;
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm("controls"));
        form_->Show();
        user_.WaitIdle();
        tile_ = &user_.Control(*form_, u"DragTile");
        drop_ = &user_.Control(*form_, u"DropBox");
        tile_->SetDragMode(dmAutomatic);
        tile_->OnEndDrag = [this](TObject*, TObject* target, int, int) {
            endedOn_ = target;
            cursorAtEnd_ = GetCursor();
        };
        drop_->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
            accept = accepting_ && source == tile_;
        };
        drop_->OnDragDrop = [this](TObject*, TObject*, int x, int y) {
            droppedAt_ = POINT{x, y};
            ++drops_;
            cursorAtDrop_ = GetCursor();
        };
    }

    struct FormDeleter {
        void operator()(TCustomForm* f) const { delete f; }
    };
    ScriptedUser user_{2s};
    std::unique_ptr<TCustomForm, FormDeleter> form_;
    TControl* tile_ = nullptr;
    TControl* drop_ = nullptr;
    bool accepting_ = true;
    int drops_ = 0;
    POINT droppedAt_;
    TObject* endedOn_ = reinterpret_cast<TObject*>(1);
    HCURSOR cursorAtDrop_ = nullptr;
    HCURSOR cursorAtEnd_ = nullptr;
};

TEST_F(DragTest, DraggingATileOntoABoxThatAcceptsDropsIt)
{
    auto* images = new TDragImageList(form_.get());
    images->SetSize(24, 24);
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(0xC00000FFu);
    images->AddImage(picture);
    images->SetDragImage(0, 4, 4);
    TTileDrag* made = nullptr;
    tile_->OnStartDrag = [&](TObject*, TDragObject*& object) {
        made = new TTileDrag(tile_, images);
        object = made;
    };
    POINT imageAt{-1, -1};
    drop_->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState, bool& accept) {
        accept = source == made;
        RECT r;
        if (images->Dragging() && GetWindowRect(images->DragWindow(), &r))
            imageAt = POINT{r.left, r.top};
    };

    user_.Drag(*tile_, *drop_, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(drops_, 1);
    EXPECT_EQ(droppedAt_.x, 40);
    EXPECT_EQ(droppedAt_.y, 50);
    EXPECT_EQ(cursorAtDrop_, Screen()->Cursors(crDrag));
    POINT pointer = drop_->ClientToScreen(POINT{40, 50});
    EXPECT_EQ(imageAt.x, pointer.x - 4);   // the picture rode under the pointer
    EXPECT_EQ(imageAt.y, pointer.y - 4);
    EXPECT_FALSE(images->Dragging());
    EXPECT_FALSE(tile_->Dragging());
    delete made;
}

TEST_F(DragTest, ABoxThatRefusesShowsTheNoDropCursorAndGetsNothing)
{
    accepting_ = false;
    user_.Drag(*tile_, *drop_, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(drops_, 0);
    EXPECT_EQ(endedOn_, nullptr);
    EXPECT_EQ(cursorAtEnd_, Screen()->Cursors(crNoDrop));

    accepting_ = true;
    user_.Drag(*tile_, *drop_, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(drops_, 1);
    EXPECT_EQ(endedOn_, drop_);
}

TEST_F(DragTest, AClickOnADraggableTileIsStillAClick)
{
    int clicks = 0;
    tile_->OnClick = [&](TObject*) { ++clicks; };
    user_.Click(*tile_);
    user_.WaitIdle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(endedOn_, reinterpret_cast<TObject*>(1));   // no drag began
}

} // namespace

namespace {

TEST(DraggingSampleTest, TheSampleFormShowsTheTilesPictureOverTheDropBox)
{
    ScriptedUser user(2s);
    std::unique_ptr<TCustomForm> form(testsupport::MakeSampleForm("dragging"));
    form->Show();
    auto& tile = user.Control(*form, u"DragTile");
    user.WaitUntil([&] { return tile.Dragging(); }, "the drag to start");
    TDragImageList* images = tile.GetDragImages();
    ASSERT_TRUE(images->Dragging());
    EXPECT_TRUE(IsWindowVisible(images->DragWindow()));
    tile.EndDrag(false);
}

} // namespace
