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
    // Keeps a plain pointer to the image list, so the list has to live as long as it is used for
    // the drag.
    TTileDrag(TControl* tile, TDragImageList* images) : TDragControlObject(tile), m_images(images) {}
    TDragImageList* GetDragImages() override { return m_images; }

private:
    TDragImageList* m_images;
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("controls"));
        m_form->Show();
        m_user.WaitIdle();
        m_tile = &m_user.Control(*m_form, u"DragTile");
        m_drop = &m_user.Control(*m_form, u"DropBox");
        // With dmAutomatic the mouse press and moves start the drag by themselves; no test here
        // calls BeginDrag.
        m_tile->SetDragMode(dmAutomatic);
        // The cursor is read inside the handler, since it can change again once the drag is over.
        m_tile->OnEndDrag = [this](TObject*, TObject* target, int, int) {
            m_endedOn = target;
            m_cursorAtEnd = GetCursor();
        };
        // Without a drag object of its own, the drag reports the dragged control as its source.
        // The first test supplies an object, so it replaces this handler with one that compares
        // against that object.
        m_drop->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
            accept = m_accepting && source == m_tile;
        };
        m_drop->OnDragDrop = [this](TObject*, TObject*, int x, int y) {
            m_droppedAt = POINT{x, y};
            ++m_drops;
            m_cursorAtDrop = GetCursor();
        };
    }

    struct FormDeleter {
        void operator()(TCustomForm* f) const { delete f; }
    };
    // Declared before the form, so the form is destroyed first, while the scripted user still
    // exists.
    ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    TControl* m_tile = nullptr;
    TControl* m_drop = nullptr;
    bool m_accepting = true;
    int m_drops = 0;
    POINT m_droppedAt;
    // A marker address that is neither null nor a control. Null stands for a drag that ended on no
    // target, so this value shows that OnEndDrag has not run. It must not be dereferenced.
    TObject* m_endedOn = reinterpret_cast<TObject*>(1);
    HCURSOR m_cursorAtDrop = nullptr;
    HCURSOR m_cursorAtEnd = nullptr;
};

TEST_F(DragTest, DraggingATileOntoABoxThatAcceptsDropsIt)
{
    auto* images = new TDragImageList(m_form.get());
    images->SetSize(24, 24);
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(0xC00000FFu);
    images->AddImage(picture);
    // The hot spot lies 4 pixels in from the picture's left and top edges, hence the pointer minus
    // 4 expected below.
    images->SetDragImage(0, 4, 4);
    TTileDrag* made = nullptr;
    m_tile->OnStartDrag = [&](TObject*, TDragObject*& object) {
        made = new TTileDrag(m_tile, images);
        object = made;
    };
    POINT imageAt{-1, -1};
    m_drop->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState, bool& accept) {
        accept = source == made;
        RECT r;
        // Sampled during the drag, because the list is no longer dragging after the drop. The last
        // sample taken over the box is the one compared.
        if (images->Dragging() && GetWindowRect(images->DragWindow(), &r)) imageAt = POINT{r.left, r.top};
    };

    m_user.Drag(*m_tile, *m_drop, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(m_drops, 1);
    EXPECT_EQ(m_droppedAt.x, 40);
    EXPECT_EQ(m_droppedAt.y, 50);
    EXPECT_EQ(m_cursorAtDrop, Screen()->Cursors(crDrag));
    POINT pointer = m_drop->ClientToScreen(POINT{40, 50});
    EXPECT_EQ(imageAt.x, pointer.x - 4); // the picture rode under the pointer
    EXPECT_EQ(imageAt.y, pointer.y - 4);
    EXPECT_FALSE(images->Dragging());
    EXPECT_FALSE(m_tile->Dragging());
    // The start handler made this object and the test frees it, once the drag has ended.
    delete made;
}

TEST_F(DragTest, ABoxThatRefusesShowsTheNoDropCursorAndGetsNothing)
{
    m_accepting = false;
    m_user.Drag(*m_tile, *m_drop, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(m_drops, 0);
    EXPECT_EQ(m_endedOn, nullptr);
    EXPECT_EQ(m_cursorAtEnd, Screen()->Cursors(crNoDrop));

    // A second drag on the same form checks that a refusal does not block a later drop.
    m_accepting = true;
    m_user.Drag(*m_tile, *m_drop, POINT{10, 10}, POINT{40, 50});
    EXPECT_EQ(m_drops, 1);
    EXPECT_EQ(m_endedOn, m_drop);
}

TEST_F(DragTest, AClickOnADraggableTileIsStillAClick)
{
    int clicks = 0;
    m_tile->OnClick = [&](TObject*) { ++clicks; };
    m_user.Click(*m_tile);
    m_user.WaitIdle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(m_endedOn, reinterpret_cast<TObject*>(1)); // no drag began
}

} // namespace

namespace {

TEST(DraggingSampleTest, TheSampleFormShowsTheTilesPictureOverTheDropBox)
{
    ScriptedUser user(2s);
    std::unique_ptr<TCustomForm> form(testsupport::MakeSampleForm("dragging"));
    form->Show();
    auto& tile = user.Control(*form, u"DragTile");
    // The form starts this drag itself; no mouse input is scripted here.
    user.WaitUntil([&] { return tile.Dragging(); }, "the drag to start");
    TDragImageList* images = tile.GetDragImages();
    ASSERT_TRUE(images->Dragging());
    EXPECT_TRUE(IsWindowVisible(images->DragWindow()));
    // Ends the drag without a drop, before the form and its controls are destroyed.
    tile.EndDrag(false);
}

} // namespace
