/*
 * Exercises an image through its life: closed, opened with a picture, resized, cloned, detached
 * and closed. The picture first sits in the image itself; the first Resize, even one that only
 * refreshes, moves it into a frame list, where each frame keeps its original beside a scaled
 * version. Much of the testing is about ownership, that is, which bitmaps are shared, which are
 * copied and who frees them. Failing calls answer false or null and log a code with a phrase,
 * which last_failure reads back.
 */
#include "images/pmk_bitmaps_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "tests/images/img_test_support.h"

using namespace img;
using img_test::last_failure;

namespace {

// An image as a codec leaves it after Open: a picture of the given size with a pattern, plus a way
// to add frames placed on the canvas.
class cTestImage : public cImage {
 public:
  // Starts with no size; OpenPicture sets it before it makes the picture.
  cTestImage() : cImage(0, 0, 0) {}
  bool OpenPicture(int32_t w, int32_t h, uint8_t kind = kind24RGB) {
    return pmk::guarded(this, [&] {
      mWidth = w;
      mHeight = h;
      NewPicture(kind);
      // The colour depends on the position, so a shifted or wrongly scaled copy differs. Values
      // wrap at 256: x = 40 gives 280, stored as 24.
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) mCommonImageSpace->SetPixel(x, y, color_rgb(uint8_t(x * 7), uint8_t(y * 5), 9));
      }
    });
  }
  // Adds a frame of its own bitmap at (x, y) (the image must already hold a frame list).
  void AddFrame(cBitmap* bitmap, int32_t x, int32_t y, tColor background) {
    // The frame list exists only after a Resize has moved the picture into it. The bitmap's
    // pointer is stored without a copy, and the tests do not delete it afterwards.
    auto* f = static_cast<rBitmapFrame*>(mFrames->Append());
    f->original_bitmap = bitmap;
    f->background = background;
    f->x = x;
    f->y = y;
  }
  cBitmap* Picture() const { return mCommonImageSpace; }
};

// Sizes are compared before the bytes, so memcmp stays inside both buffers. Two null bitmaps count
// as different. The comparison covers the whole data, row padding included.
bool same_pixels(cBitmap* a, cBitmap* b) {
  return a != nullptr && b != nullptr && a->Width() == b->Width() && a->Height() == b->Height() &&
         a->DataSize() == b->DataSize() && std::memcmp(a->Data(), b->Data(), size_t(a->DataSize())) == 0;
}

TEST(Image, ConstructorDefaultsAndClosedState) {
  cImage image;
  EXPECT_TRUE(image.Identify(id_cImage));
  EXPECT_EQ(image.Width(), 1);
  EXPECT_EQ(image.BackgroundColor(), 0xFF000000u);
  EXPECT_EQ(image.FrameIndex(), -1);
  EXPECT_EQ(image.Options(), 2);
  EXPECT_FALSE(image.IsOpened());
  EXPECT_EQ(image.FramesCount(), 0);
  // On a closed image each of these operations must fail with the same error rather than touch a
  // missing picture.
  EXPECT_FALSE(image.Close());
  EXPECT_EQ(last_failure(image), "281 {not IsOpened}");
  EXPECT_EQ(image.Bitmap(0), nullptr);
  EXPECT_EQ(last_failure(image), "281 {not IsOpened}");
  EXPECT_EQ(image.DetachBitmap(), nullptr);
  EXPECT_EQ(last_failure(image), "281 {not IsOpened}");
  EXPECT_FALSE(image.Resize(2, 2, bmBilinear));
  EXPECT_EQ(last_failure(image), "281 {not IsOpened}");
}

TEST(Image, BaseOpenAndSaveAreAbstract) {
  cImage image;
  pmk::cMemoryFlow flow;
  // The base class has no file format of its own, so both calls fail and the log names the method
  // a codec has to provide.
  EXPECT_FALSE(image.Open(&flow));
  EXPECT_EQ(last_failure(image), "293 {cImage.Open}");
  EXPECT_FALSE(image.SaveFrom(&flow, &image));
  EXPECT_EQ(last_failure(image), "293 {cImage.SaveFrom}");
}

TEST(Image, CreatePictureMakesAScreenFormatCanvas) {
  cImage image(5, 3, 0xFF204060u);
  ASSERT_TRUE(image.CreatePicture());
  EXPECT_EQ(image.FrameIndex(), 1);
  EXPECT_EQ(image.ImageWidth(), 5);
  EXPECT_EQ(image.ImageHeight(), 3);
  EXPECT_EQ(image.FramesCount(), 1);
  cBitmap* b = image.Bitmap(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PixelGeometry()->pixel_format, px24BGR);
  // (4, 2) is the last pixel of the 5 by 3 canvas, so the background fill reached the far corner.
  EXPECT_EQ(b->GetPixel(4, 2), 0xFF204060u);
  // An open image refuses a second picture; it has to be closed first.
  EXPECT_FALSE(image.CreatePicture());
  EXPECT_EQ(last_failure(image), "281 {IsOpened}");
  // Frames count from 1, and index 0 is accepted too. With one frame, 2 is out of range, while 0
  // and 1 give the same bitmap.
  EXPECT_EQ(image.Bitmap(2), nullptr);
  EXPECT_EQ(last_failure(image), "279 {index<>0..FramesCount}");
  EXPECT_EQ(image.Bitmap(1), b);
  ASSERT_TRUE(image.Close());
  EXPECT_EQ(image.ImageWidth(), 0);
  EXPECT_EQ(image.FrameIndex(), -1);

  // A side of 40000 exceeds the limit, and the failed call must leave the image closed.
  cImage huge(40000, 2, 0);
  EXPECT_FALSE(huge.CreatePicture());
  EXPECT_EQ(last_failure(huge), "279 {mWidth>cnBitmapMaxSide}");
  EXPECT_FALSE(huge.IsOpened());
}

TEST(Image, ResizeScalesFromTheOriginalEveryTime) {
  cTestImage image;
  ASSERT_TRUE(image.OpenPicture(400, 300));
  cBitmap* original = image.Bitmap(0);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(image.FrameIndex(), 1);
  // A copy of the bytes, compared after the resize to prove that scaling leaves the original
  // untouched.
  const std::vector<uint8_t> before(original->Data(), original->Data() + original->DataSize());

  ASSERT_TRUE(image.Resize(200, 100, bmBilinear));
  EXPECT_EQ(image.Width(), 200);
  EXPECT_EQ(image.Height(), 100);
  EXPECT_EQ(image.ImageWidth(), 400);  // the canvas stays
  EXPECT_EQ(image.FramesCount(), 1);
  cBitmap* half = image.Bitmap(0);
  ASSERT_NE(half, nullptr);
  EXPECT_NE(half, original);
  // The expected result is scaled directly from the original; Clone makes a new bitmap, which the
  // test owns.
  std::unique_ptr<cBitmap> expected(original->Clone(200, 100, bmBilinear));
  EXPECT_TRUE(same_pixels(half, expected.get()));
  EXPECT_EQ(half->ResizeCount(), 1);
  EXPECT_EQ(std::vector<uint8_t>(original->Data(), original->Data() + original->DataSize()), before);

  // Scaling the half again would lose detail twice, so the result is compared with a single step
  // from 400 by 300 to 100 by 50.
  ASSERT_TRUE(image.Resize(100, 50, bmBilinear));
  std::unique_ptr<cBitmap> quarter(original->Clone(100, 50, bmBilinear));
  EXPECT_TRUE(same_pixels(image.Bitmap(0), quarter.get()));  // from the original, not from the half
  // The count goes on from the previous scaled bitmap, although the pixels are made afresh from
  // the original.
  EXPECT_EQ(image.Bitmap(0)->ResizeCount(), 2);

  // Zero for both sides means the canvas size. No scaling is needed then, so operation 0 is
  // accepted and the original itself is shown again.
  ASSERT_TRUE(image.Resize(0, 0, 0));  // refresh only
  EXPECT_EQ(image.Width(), 400);
  EXPECT_EQ(image.Height(), 300);
  EXPECT_EQ(image.Bitmap(0), original);

  EXPECT_FALSE(image.Resize(-1, 50, bmBilinear));
  EXPECT_EQ(last_failure(image), "279 {width<1}");
  // Unlike the refresh, this size needs a scaled copy, which operation 0 cannot make.
  EXPECT_FALSE(image.Resize(10, 10, 0));  // Clone needs an operation
  EXPECT_EQ(last_failure(image), "287 {resize_frame.original_bitmap.Clone}");
}

TEST(Image, RefreshOnAFreshImageKeepsTheCanvasSize) {
  cTestImage image;
  ASSERT_TRUE(image.OpenPicture(6, 4));
  // Taken before the refresh, since the image gives up its direct pointer when the frame list
  // takes the picture over. The same address afterwards proves that it was moved, not copied.
  cBitmap* picture = image.Picture();
  ASSERT_TRUE(image.Resize(0, 0, 0));
  EXPECT_EQ(image.Width(), 6);
  EXPECT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Picture(), nullptr);  // now held by the frame list
  EXPECT_EQ(image.Bitmap(0), picture);
  // The canvas size with bmFrames scales anyway (a copy at the same size).
  ASSERT_TRUE(image.Resize(6, 4, bmFrames | bmNearest));
  EXPECT_NE(image.Bitmap(0), picture);
  EXPECT_TRUE(same_pixels(image.Bitmap(0), picture));
}

TEST(Image, DetachAfterResizeHandsOverTheCurrentBitmap) {
  cTestImage image;
  ASSERT_TRUE(image.OpenPicture(40, 30));
  ASSERT_TRUE(image.Resize(20, 10, bmNearest));
  // The scaled bitmap on show, which must be the very one handed over, not a copy.
  cBitmap* shown = image.Bitmap(0);
  std::unique_ptr<cBitmap> detached(image.DetachBitmap());
  ASSERT_NE(detached, nullptr);  // not nil with the picture lost
  EXPECT_EQ(detached.get(), shown);
  EXPECT_EQ(detached->Width(), 20);
  EXPECT_FALSE(image.IsOpened());
  EXPECT_EQ(image.FrameIndex(), -1);
  EXPECT_EQ(image.ImageWidth(), 0);

  // Refreshed only: the current bitmap is the shared original, which gains an owner for the caller.
  cTestImage plain;
  ASSERT_TRUE(plain.OpenPicture(4, 4));
  ASSERT_TRUE(plain.Resize(0, 0, 0));
  cBitmap* original = plain.DetachBitmap();
  ASSERT_NE(original, nullptr);
  // The count is of owners beyond the first: 0 means that the caller alone holds the bitmap,
  // although the image has let go of its frames.
  EXPECT_EQ(original->ShareCount(), 0);
  EXPECT_EQ(original->Width(), 4);
  original->Release();  // the last owner

  // Without a Resize there is no frame list, and the picture goes straight from the image to the
  // caller, who must delete it.
  cTestImage fresh;
  ASSERT_TRUE(fresh.OpenPicture(3, 3));
  cBitmap* picture = fresh.Picture();
  cBitmap* taken = fresh.DetachBitmap();
  EXPECT_EQ(taken, picture);
  delete taken;
}

TEST(Image, ShallowCloneSharesThePicture) {
  auto image = std::make_unique<cTestImage>();
  ASSERT_TRUE(image->OpenPicture(8, 8));
  std::unique_ptr<cImage> copy(image->Clone(false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Bitmap(0), image->Bitmap(0));
  // One extra owner: the image and its copy hold the same bitmap.
  EXPECT_EQ(image->Bitmap(0)->ShareCount(), 1);
  EXPECT_EQ(copy->ImageWidth(), 8);
  EXPECT_EQ(copy->FrameIndex(), 1);
  // Read before the source closes, to compare with what the copy still holds.
  const tColor pixel = image->Bitmap(0)->GetPixel(3, 4);
  ASSERT_TRUE(image->Close());
  ASSERT_NE(copy->Bitmap(0), nullptr);
  EXPECT_EQ(copy->Bitmap(0)->GetPixel(3, 4), pixel);
  // Closing the source dropped its share, leaving the copy as the only owner.
  EXPECT_EQ(copy->Bitmap(0)->ShareCount(), 0);

  // Cloning an image into itself is refused with its own message, apart from the one for other
  // targets.
  EXPECT_EQ(copy->Clone(false, copy.get()), nullptr);
  EXPECT_EQ(last_failure(*copy), "279 {into=Self}");
  // A copy is always a new image: another image as the target is refused and left alone.
  cTestImage other;
  EXPECT_EQ(copy->Clone(false, &other), nullptr);
  EXPECT_EQ(last_failure(*copy), "279 {into<>NIL}");
  EXPECT_FALSE(other.IsOpened());
  ASSERT_NE(copy->Bitmap(0), nullptr);  // left as it was
  std::unique_ptr<cImage> again(copy->Clone(false));
  copy.reset();  // destroying one leaves the other's picture
  ASSERT_NE(again->Bitmap(0), nullptr);
  EXPECT_EQ(again->Bitmap(0)->GetPixel(3, 4), pixel);
}

TEST(Image, DeepCloneCopiesPictureAndFrames) {
  cTestImage image;
  ASSERT_TRUE(image.OpenPicture(8, 6));
  std::unique_ptr<cImage> deep(image.Clone(true));
  ASSERT_NE(deep, nullptr);
  EXPECT_NE(deep->Bitmap(0), image.Bitmap(0));
  EXPECT_TRUE(same_pixels(deep->Bitmap(0), image.Bitmap(0)));

  // The resize gives the frame both an original and a scaled bitmap, so that the clones below have
  // two kinds of bitmap to treat.
  ASSERT_TRUE(image.Resize(4, 3, bmNearest));
  std::unique_ptr<cImage> shallow(image.Clone(false));
  std::unique_ptr<cImage> deep_frames(image.Clone(true));
  ASSERT_NE(shallow, nullptr);
  ASSERT_NE(deep_frames, nullptr);
  const rBitmapFrame* mine = image.Frames()->Frame(1);
  const rBitmapFrame* shared = shallow->Frames()->Frame(1);
  const rBitmapFrame* cloned = deep_frames->Frames()->Frame(1);
  // A shallow clone shares the original, a deep one copies it.
  EXPECT_EQ(shared->original_bitmap, mine->original_bitmap);
  EXPECT_NE(cloned->original_bitmap, mine->original_bitmap);
  EXPECT_NE(shared->modified_bitmap, mine->modified_bitmap);  // owned: always cloned
  // The current pointer must lead to the clone's own scaled bitmap; one into the source's frame
  // would dangle once the source is gone.
  EXPECT_EQ(shared->current, shared->modified_bitmap);
  EXPECT_TRUE(same_pixels(shallow->Bitmap(0), image.Bitmap(0)));
  EXPECT_TRUE(same_pixels(deep_frames->Bitmap(0), image.Bitmap(0)));
  EXPECT_EQ(shallow->Width(), 4);
}

TEST(Image, FramesOffTheCanvasAreComposed) {
  cTestImage image;
  ASSERT_TRUE(image.OpenPicture(6, 4));
  // A refresh, done only to create the frame list that AddFrame needs.
  ASSERT_TRUE(image.Resize(0, 0, 0));
  auto* small = new cBitmap(2, 2, kind32RGBA);
  // The background is set before Create, which fills the small bitmap with it.
  small->SetBackgroundColor(0xFFFF0000u);
  ASSERT_TRUE(small->Create(0, 0));
  image.AddFrame(small, 3, 1, 0xFF0000FFu);
  EXPECT_EQ(image.FramesCount(), 2);
  // Asking for the frame composes it on a full canvas in the screen format. The 2 by 2 bitmap at
  // (3, 1) covers x 3..4 and y 1..2, so the pixels checked are its first and last and one outside
  // on either side.
  cBitmap* second = image.Bitmap(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(image.FrameIndex(), 2);
  EXPECT_EQ(second->Width(), 6);
  EXPECT_EQ(second->PixelGeometry()->pixel_format, px24BGR);
  EXPECT_EQ(second->GetPixel(2, 1), 0xFF0000FFu);  // the canvas background
  EXPECT_EQ(second->GetPixel(3, 1), 0xFFFF0000u);  // the frame at (3, 1)
  EXPECT_EQ(second->GetPixel(4, 2), 0xFFFF0000u);
  EXPECT_EQ(second->GetPixel(5, 3), 0xFF0000FFu);

  ASSERT_TRUE(image.Resize(3, 2, bmNearest));  // both frames scale; the composed one in place
  EXPECT_EQ(image.Bitmap(1)->Width(), 3);
  ASSERT_NE(image.Bitmap(2), nullptr);
  EXPECT_EQ(image.Bitmap(2)->Width(), 3);
  // Halving the size maps (2, 1) back to (4, 2), the last pixel the small frame covers.
  EXPECT_EQ(image.Bitmap(2)->GetPixel(2, 1), 0xFFFF0000u);
  EXPECT_EQ(image.Bitmap(2)->ResizeCount(), 1);
}

TEST(Image, FrameListCloneFailsForAFrameWithoutPicture) {
  cBitmapFrame frames;
  EXPECT_TRUE(frames.Identify(id_cBitmapFrame));
  // The new frame has no bitmap, so cloning the list must fail as a whole instead of giving a list
  // with an empty frame.
  auto* f = static_cast<rBitmapFrame*>(frames.Append());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(frames.Clone(), nullptr);
  // A usable flow, and below it a frame with a picture, so neither can be the reason why saving
  // fails.
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(nullptr, 0);
  ASSERT_TRUE(flow.CreateNew());
  f->original_bitmap = new cBitmap(1, 1, kind24RGB);
  EXPECT_FALSE(frames.SaveToFlow(&flow));  // addresses have no stored form
}

}  // namespace
