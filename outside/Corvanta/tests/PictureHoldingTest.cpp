// A slideshow holds its photos open for the project's life: only the few
// pictures decoded last stay decoded; the others are decoded again when asked
// for, and what a caller holds stays while it holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resources.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

using namespace corvanta;

TEST(PictureHolding, OnlyThePicturesDecodedLastStayDecoded)
{
    testsupport::TempFolder folder;
    std::vector<com::ComPtr<IMediaResource>> photos;
    const size_t count = kRecentPictures + 2;
    for (size_t i = 0; i < count; ++i) {
        const std::string path = folder.File("photo" + std::to_string(i) + ".png");
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", path}));
        photos.emplace_back();
        ASSERT_EQ(OpenPhotoResource(base::Utf8ToUtf16(path), photos.back().Out()), S_OK);
    }
    ResourceDataPtr first = DataOf(photos.front().Get());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->picture.expired());
    EXPECT_FALSE(DataOf(photos.back().Get())->picture.expired());

    std::shared_ptr<const YuvFrame> held = PictureOf(*first);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->width, 64);
    for (size_t i = 1; i < count; ++i) EXPECT_TRUE(PictureOf(*DataOf(photos[i].Get())));
    EXPECT_EQ(PictureOf(*first), held);
    // The file's size is known without the picture.
    held.reset();
    for (size_t i = 1; i < count; ++i) PictureOf(*DataOf(photos[i].Get()));
    EXPECT_TRUE(first->picture.expired());
    INT w = 0, h = 0;
    EXPECT_EQ(photos.front()->GetValuePair(&w, &h), S_OK);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

// A photo of a saved track is only probed when the track is read again: its
// size is there at once and nothing is decoded until the picture is asked for.
TEST(PictureHolding, AProbedPhotoIsDecodedOnlyWhenAskedFor)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("photo.jpg");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", path}));
    com::ComPtr<IMediaResource> photo;
    ASSERT_EQ(OpenPhotoResource(base::Utf8ToUtf16(path), photo.Out(), TPictureCheck::Probe), S_OK);
    ResourceDataPtr data = DataOf(photo.Get());
    EXPECT_TRUE(data->picture.expired());
    INT w = 0, h = 0;
    EXPECT_EQ(photo->GetValuePair(&w, &h), S_OK);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    std::shared_ptr<const YuvFrame> picture = PictureOf(*data);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 64);

    // What is not a picture is refused either way.
    const std::string text = folder.File("text.jpg");
    base::WriteFileText(text, "not a picture at all");
    for (TPictureCheck check : {TPictureCheck::Probe, TPictureCheck::Decode}) {
        com::ComPtr<IMediaResource> refused;
        EXPECT_TRUE(FAILED(OpenPhotoResource(base::Utf8ToUtf16(text), refused.Out(), check)));
    }
}

} // namespace
