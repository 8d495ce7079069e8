/*
 * Keeps an image's picture in one of two forms: a single bitmap in mCommonImageSpace, or a list of
 * frames in mFrames. NewPicture makes the first form, and Resize turns it into the second through
 * MakeFrames. Each frame holds a counted reference to its original and is sole owner of a modified
 * bitmap, which is a composed or resized version; current merely points at one of the two. Bitmap
 * picks a frame and composes it when needed. The helpers raise errors, and the methods that call
 * them run their bodies inside guarded.
 */
#include "images/pmk_bitmaps_image.h"

#include <memory>

#include "framework/pmk_errors.h"

namespace img {

using namespace pmk;

// ---- cBitmapFrame ----

cBitmapFrame::cBitmapFrame() : cArray(sizeof(rBitmapFrame)) {}

// Virtual calls made from here still reach this class's FreeEntries; once the cArray destructor
// runs, they no longer would.
cBitmapFrame::~cBitmapFrame() { Clear(); }

bool cBitmapFrame::Identify(int32_t id) const { return id == id_cBitmapFrame || cArray::Identify(id); }

cArray* cBitmapFrame::NewInstance() const { return new cBitmapFrame(); }

// The original may have other owners, so it is released, while the modified bitmap belongs to this
// frame alone and is deleted. current is an alias of one of them and must not be freed as well.
void cBitmapFrame::FreeEntries(void* entry, uint32_t n) {
  auto* frame = static_cast<rBitmapFrame*>(entry);
  for (uint32_t i = 0; i < n; ++i, ++frame) {
    if (frame->original_bitmap != nullptr) frame->original_bitmap->Release();
    delete frame->modified_bitmap;
    *frame = rBitmapFrame{};
  }
}

// The deep field decides whether originals are cloned or shared by reference. Modified bitmaps are
// cloned in both cases, because each frame deletes its own.
bool cBitmapFrame::CopyEntries(const void* source, void* target, uint32_t n) {
  const auto* from = static_cast<const rBitmapFrame*>(source);
  auto* to = static_cast<rBitmapFrame*>(target);
  for (uint32_t i = 0; i < n; ++i, ++from, ++to) {
    // Nothing is shared or cloned for a frame that cannot be copied whole ("{src.original_bitmap=NIL}").
    if (from->original_bitmap == nullptr) return false;
    cBitmap* original = deep ? from->original_bitmap->Clone(0, 0, bmResize) : from->original_bitmap->AddRef();
    if (original == nullptr) return false;
    to->original_bitmap = original;
    if (from->modified_bitmap != nullptr) {
      to->modified_bitmap = from->modified_bitmap->Clone(0, 0, bmResize);
      if (to->modified_bitmap == nullptr) return false;  // "{src.modified_bitmap.Clone}"
    }
    // The alias is translated, not copied: a source showing its modified bitmap yields a target
    // showing its own modified bitmap. A copied address would dangle once the source list is
    // freed.
    to->current = from->current == nullptr                        ? nullptr
                  : from->current == from->modified_bitmap ? to->modified_bitmap
                                                                  : to->original_bitmap;
    to->background = from->background;
    to->x = from->x;
    to->y = from->y;
  }
  return true;
}

// Frames are addresses of live bitmaps: writing them out or reading them back would plant dangling
// pointers, so the list refuses both.
bool cBitmapFrame::ReadEntries(void*, uint32_t, cFlow*) { return false; }
bool cBitmapFrame::WriteEntries(const void*, uint32_t, cFlow*) { return false; }

// ---- cImage ----

cImage::cImage(int32_t width, int32_t height, tColor background) {
  // Only zero is replaced by 1; a negative size is kept as given.
  mWidth = width == 0 ? 1 : width;
  mHeight = height == 0 ? 1 : height;
  mBackgroundColor = background == rgb_none ? rgb_black : background;
}

cImage::cImage(const cImage& other, bool deep) : rImageSettings(other) {
  if (other.mFrames != nullptr) {
    // Clone takes no depth argument, so the choice is passed through the list's deep field, which
    // is written on the source's list even though other is const.
    other.mFrames->deep = deep ? 1 : 0;
    mFrames = static_cast<cBitmapFrame*>(other.mFrames->Clone());
    if (mFrames == nullptr) error_raise(errPMKCall, "{mFrames.Clone}");
  }
  if (other.mCommonImageSpace != nullptr) {
    mCommonImageSpace =
        deep ? other.mCommonImageSpace->Clone(0, 0, bmResize) : other.mCommonImageSpace->AddRef();
    if (mCommonImageSpace == nullptr) {
      DropPicture();  // a constructor that raises runs no destructor
      error_raise(errInvariant, "{copy.mCommonImageSpace=NIL}");
    }
  }
}

// Accepts nothing but null. The test for this image comes first, since the second test would also
// catch it and report the less exact message.
void cImage::CheckCloneTarget(const cImage* into) const {
  if (into == this) error_raise_check(errPreCondition, "{into=Self}");
  if (into != nullptr) error_raise_check(errPreCondition, "{into<>NIL}");
}

cImage::~cImage() { DropPicture(); }

bool cImage::Identify(int32_t id) const { return id == id_cImage || cException::Identify(id); }

// Clearing both pointers makes a repeated call harmless, which the destructor relies on after
// Close or DetachBitmap. The single bitmap is released, not deleted, because a shallow clone may
// share it.
void cImage::DropPicture() {
  delete mFrames;
  mFrames = nullptr;
  if (mCommonImageSpace != nullptr) mCommonImageSpace->Release();
  mCommonImageSpace = nullptr;
}

// The list takes precedence when it exists. A single bitmap counts as one frame, and with neither
// the answer is 0.
int32_t cImage::FramesCount() const {
  if (mFrames != nullptr) return int32_t(mFrames->Count());
  return mCommonImageSpace != nullptr ? 1 : 0;
}

cImage* cImage::Clone(bool deep, cImage* into) {
  return guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    CheckCloneTarget(into);
    return new cImage(*this, deep);
  });
}

bool cImage::Open(cFlow*) {
  return guarded(this, [&] { error_raise(errAbstractCall, "{cImage.Open}"); });
}

bool cImage::SaveFrom(cFlow*, cImage*) {
  return guarded(this, [&] { error_raise(errAbstractCall, "{cImage.SaveFrom}"); });
}

// Checks both ends of a save and returns the bitmap to write. Bitmap(0) selects the current frame
// and may compose it, so the source image can change. No reference is added: the result still
// belongs to from. order_phase is the caller's error text for a bitmap without a channel order or
// pixel data.
cBitmap* cImage::SaveSource(cFlow* flow, cImage* from, std::string_view order_phase) {
  if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
  if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
  if (from == nullptr) error_raise_check(errPreCondition, "{from=NIL}");
  if (!from->IsOpened()) error_raise_check(errPreCondition, "{not from.IsOpened}");
  cBitmap* source = from->Bitmap(0);
  if (source == nullptr) error_raise_check(errPreCondition, "{from.Bitmap=NIL}");
  if (source->Order() == nullptr || source->Data() == nullptr) error_raise_check(errPreCondition, order_phase);
  return source;
}

void cImage::NewPicture(uint8_t kind, tColor transparent, bool fill) {
  if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
  // The bitmap stays in the unique_ptr until it has been created, so an error raised on the way
  // frees it and leaves the image without a picture.
  auto picture = std::make_unique<cBitmap>(mWidth, mHeight, kind);
  bitmap_check_size(picture->Width(), picture->Height(), *picture->PixelGeometry());
  picture->SetBackgroundColor(mBackgroundColor);
  picture->SetTransparentColor(transparent);
  if (!(fill ? picture->Create(0, 0) : picture->CreateUnfilled(0, 0))) {
    error_raise(errPMKCall, "{mCommonImageSpace.Create}");
  }
  mCommonImageSpace = picture.release();
  mFrameIndex = 1;
  // The canvas size is read back from the bitmap, not from mWidth and mHeight. Bitmap and Resize
  // compare frames with it later.
  mImageWidth = mCommonImageSpace->Width();
  mImageHeight = mCommonImageSpace->Height();
}

bool cImage::CreatePicture() {
  return guarded(this, [&] { NewPicture(kindScreen); });
}

bool cImage::Close() {
  return guarded(this, [&] {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    DropPicture();
    // mWidth and mHeight are kept, so a later CreatePicture uses the same size.
    mFrameIndex = -1;
    mImageWidth = 0;
    mImageHeight = 0;
  });
}

// Hands the picture to the caller, who then holds a reference to it, and closes the image; any
// other frames are dropped. Null comes back when the list has no usable frame, and the image is
// closed all the same.
cBitmap* cImage::DetachBitmap() {
  return guarded(this, static_cast<cBitmap*>(nullptr), [&] {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    cBitmap* picture = mCommonImageSpace;
    mCommonImageSpace = nullptr;
    if (picture == nullptr && mFrames != nullptr) {
      // The picture lives in the frame list: hand over what Bitmap(0) would give rather than closing
      // the image on a lost picture. A modified bitmap leaves the frame; an original gains an owner.
      rBitmapFrame* frame = mFrames->Frame(mFrameIndex >= 1 ? uint32_t(mFrameIndex) : 1);
      if (frame != nullptr) {
        picture = frame->current != nullptr ? frame->current : frame->original_bitmap;
        if (picture != nullptr && picture == frame->modified_bitmap) {
          frame->modified_bitmap = nullptr;
        } else if (picture != nullptr) {
          // If the frame was the sole owner, the count goes from 1 to 2 here and back to 1 when
          // DropPicture frees the list, so the bitmap survives.
          picture->AddRef();
        }
        frame->current = nullptr;
      }
    }
    DropPicture();
    mFrameIndex = -1;
    mImageWidth = 0;
    mImageHeight = 0;
    return picture;
  });
}

// Draws the original at its offset on a background-coloured canvas of the image's size and stores
// that as the modified bitmap. The original must not be null, which callers check first. Callers
// also point current at the new canvas themselves.
void cImage::ComposeFrame(rBitmapFrame* at) {
  if (at == nullptr) error_raise_check(errPreCondition, "{at_frame=NIL}");
  // current has to leave the old modified bitmap before the delete below, or it would dangle if a
  // later step raises.
  if (at->current == at->modified_bitmap) at->current = at->original_bitmap;
  delete at->modified_bitmap;
  at->modified_bitmap = nullptr;
  auto canvas = std::make_unique<cBitmap>(mImageWidth, mImageHeight, kindScreen);
  canvas->SetBackgroundColor(at->background);
  if (!canvas->Create(0, 0)) error_raise(errPMKCall, "{at_frame.modified_bitmap.Create}");
  if (!canvas->CopyBitmap(at->original_bitmap, at->x, at->y, -1)) {
    error_raise(errPMKCall, "{at_frame.modified_bitmap.CopyBitmap}");
  }
  at->modified_bitmap = canvas.release();
}

// Composed when placed off the origin or of another size than the canvas.
static bool needs_canvas(const rBitmapFrame& f, int32_t canvas_width, int32_t canvas_height) {
  // On a 20 by 20 canvas, a 10 by 10 frame needs composing even at the origin, while a 20 by 20
  // frame at 0, 0 can be shown as it is.
  return f.x != 0 || f.y != 0 || f.original_bitmap->Width() != canvas_width ||
         f.original_bitmap->Height() != canvas_height;
}

// Moves the single bitmap into a list of one frame. The image's reference passes to the frame
// without AddRef, so mCommonImageSpace must be cleared or the bitmap would be released twice.
// Nothing changes hands until Append has succeeded.
void cImage::MakeFrames() {
  if (mCommonImageSpace == nullptr) error_raise(errInvariant, "{mCommonImageSpace=NIL}");
  auto frames = std::make_unique<cBitmapFrame>();
  auto* frame = static_cast<rBitmapFrame*>(frames->Append());
  if (frame == nullptr) error_raise(errPostCondition, "{new_frame=NIL}");
  frame->original_bitmap = mCommonImageSpace;
  frame->current = mCommonImageSpace;
  frame->background = mBackgroundColor;
  mCommonImageSpace = nullptr;
  mFrames = frames.release();
}

// Frames are numbered from 1, and 0 means the one selected last. The returned bitmap stays the
// image's property, and a later Resize may delete it.
cBitmap* cImage::Bitmap(int32_t index) {
  return guarded(this, static_cast<cBitmap*>(nullptr), [&]() -> cBitmap* {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    const int32_t count = FramesCount();
    if (count < 1) error_raise(errInvariant, "{FramesCount<1}");
    if (index == 0) index = mFrameIndex;
    if (index < 1 || index > count) error_raise_check(errPreCondition, "{index<>0..FramesCount}");
    if (mFrames == nullptr) {
      mFrameIndex = 1;
      return mCommonImageSpace;
    }
    rBitmapFrame* frame = mFrames->Frame(uint32_t(index));
    if (frame == nullptr || frame->original_bitmap == nullptr) error_raise(errInvariant, "{get_frame=NIL}");
    // Composing happens once, on first use. A bitmap left by Resize also stops it here, so a
    // resized frame is not replaced by a canvas of the old size.
    if (frame->modified_bitmap == nullptr && needs_canvas(*frame, mImageWidth, mImageHeight)) {
      ComposeFrame(frame);
      frame->current = frame->modified_bitmap;
    }
    if (frame->current == nullptr) frame->current = frame->original_bitmap;
    mFrameIndex = index;
    return frame->current;
  });
}

// Works from the originals each time, so repeated resizing does not add up losses. A call that
// keeps the canvas size, without crop, tile or frames flags, is a refresh that drops earlier
// resizing. On a 100 by 80 canvas, 0 by 0 or 100 by 0 refreshes, but 50 by 0 is refused because
// height is below 1.
bool cImage::Resize(int32_t width, int32_t height, uint16_t flags, int32_t x, int32_t y, int32_t w, int32_t h) {
  return guarded(this, [&] {
    if (!IsOpened()) error_raise(errInvariant, "{not IsOpened}");
    if (FramesCount() < 1) error_raise(errInvariant, "{FramesCount<1}");
    const bool refresh = (width == 0 || width == mImageWidth) && (height == 0 || height == mImageHeight) &&
                         (flags & (bmCrop | bmTile | bmFrames)) == 0;
    if (!refresh) {
      if (width < 1) error_raise_check(errPreCondition, "{width<1}");
      if (height < 1) error_raise_check(errPreCondition, "{height<1}");
    }
    if (mFrames == nullptr) MakeFrames();
    for (uint32_t i = 1; i <= mFrames->Count(); ++i) {
      rBitmapFrame* frame = mFrames->Frame(i);
      if (frame == nullptr || frame->original_bitmap == nullptr) error_raise(errInvariant, "{resize_frame=NIL}");
      int32_t changes = 0, resizes = 0;
      if (frame->modified_bitmap != nullptr) {
        // The counts must be read before the delete; a frame resized 3 times passes 3 on, and its
        // replacement starts at 4.
        changes = frame->modified_bitmap->ChangeCount();
        resizes = frame->modified_bitmap->ResizeCount();
        delete frame->modified_bitmap;
        frame->modified_bitmap = nullptr;
        frame->current = frame->original_bitmap;
      }
      // An offset or odd-sized frame is composed first, so its position and background are resized
      // along with its pixels.
      if (needs_canvas(*frame, mImageWidth, mImageHeight)) ComposeFrame(frame);
      if (refresh) {
        frame->current = frame->modified_bitmap != nullptr ? frame->modified_bitmap : frame->original_bitmap;
        continue;
      }
      // Without a canvas the original is cloned at the new size and stays untouched; a fresh
      // canvas belongs to the frame and can be resized in place.
      if (frame->modified_bitmap == nullptr) {
        frame->modified_bitmap = frame->original_bitmap->Clone(width, height, flags, x, y, w, h);
        if (frame->modified_bitmap == nullptr) error_raise(errPMKCall, "{resize_frame.original_bitmap.Clone}");
        // The counts continue those of the bitmap it replaces, so caches see a new size.
        frame->modified_bitmap->SetCounts(changes, resizes + 1);
      } else if (!frame->modified_bitmap->Resize(width, height, flags, x, y, w, h)) {
        error_raise(errPMKCall, "{resize_frame.modified_bitmap.Resize}");
      }
      frame->current = frame->modified_bitmap;
    }
    // Reached only when all frames have succeeded. mImageWidth and mImageHeight keep the canvas
    // size, which the next refresh returns to.
    mWidth = refresh ? mImageWidth : width;
    mHeight = refresh ? mImageHeight : height;
  });
}

}  // namespace img
