// cImage, the common base of the image codecs (PNG, JNG, JPEG): one decoded picture held as a bitmap,
// its presented size, and a frame list (cBitmapFrame) once the picture is resized. A codec adds Open
// (decode from a flow) and SaveFrom (encode another image); callers take the picture with Bitmap(0)
// or DetachBitmap():
//   cImagePNG png;                       // a codec derived from cImage
//   if (png.Open(&flow)) use(png.Bitmap(0));
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_array.h"
#include "framework/pmk_exception.h"
#include "framework/pmk_flow.h"
#include "images/pmk_bitmaps.h"

namespace img {

// One frame of an image.
struct rBitmapFrame {
  cBitmap* original_bitmap;  // the frame as decoded; shared through its share count
  cBitmap* modified_bitmap;  // composed on the canvas and/or resized; owned, or nil
  cBitmap* current;          // what Bitmap hands out: original_bitmap or modified_bitmap
  tColor background;         // colour of the canvas under the frame
  int32_t x, y;              // position on the canvas (0 for every frame this system makes)
};

// The frames of an image, numbered from 1. Removing a frame releases its original and destroys its
// modified bitmap; Clone shares each original (or clones it when `deep` is set) and clones each
// modified bitmap. Frames hold addresses, so the list has no stored form.
class cBitmapFrame : public pmk::cArray {
 public:
  cBitmapFrame();
  ~cBitmapFrame() override;
  bool Identify(int32_t id) const override;

  void FreeEntries(void* entry, uint32_t n) override;
  // False (and nothing shared or cloned for that frame) for a frame without an original bitmap or
  // when a clone fails; the list's Clone then fails.
  bool CopyEntries(const void* source, void* target, uint32_t n) override;
  bool ReadEntries(void* entry, uint32_t n, pmk::cFlow* flow) override;
  bool WriteEntries(const void* entry, uint32_t n, pmk::cFlow* flow) override;

  rBitmapFrame* Frame(uint32_t index) const { return static_cast<rBitmapFrame*>(Get(index)); }

  uint8_t deep = 0;

 protected:
  pmk::cArray* NewInstance() const override;
};

// A codec's progress routine: (the image, percent 0..100); false stops the operation with 297.
using tImageProgress = bool (*)(pmk::cBase* sender, double percent);

// What an image's copy takes over as it is: the frame shown, the presented and the canvas size, the
// background and the options.
struct rImageSettings {
  int32_t mFrameIndex = -1;
  int32_t mWidth = 1;
  int32_t mHeight = 1;
  tColor mBackgroundColor = rgb_black;
  int32_t mImageWidth = 0;
  int32_t mImageHeight = 0;
  uint8_t mOptions = 2;
};

class cImage : public pmk::cException, protected rImageSettings {
 public:
  // Width and height 0 become 1, background 0 becomes opaque black. Codecs construct it with (0, 0, 0).
  cImage(int32_t width = 0, int32_t height = 0, tColor background = rgb_none);
  ~cImage() override;
  bool Identify(int32_t id) const override;

  // A new image of the same class through its copy constructor: the settings copied, the frame list
  // copied, the picture cloned when deep and shared otherwise. Nil on failure (logged here). `into` must
  // be nil (279 "{into=Self}" for the image itself, "{into<>NIL}" for another): a copy is always new.
  virtual cImage* Clone(bool deep, cImage* into = nullptr);
  // Codec contract: 281 "{IsOpened}", 279 "{flow=NIL}", "{not flow.IsOpened}"; read the size into
  // mWidth and mHeight, make the picture with NewPicture(kind), decode rows through Row, RowBytes,
  // PixelGeometry and Order; log own errors and answer false. The base fails with 293 "{cImage.Open}".
  virtual bool Open(pmk::cFlow* flow);
  // An empty px24BGR picture of mWidth × mHeight in the background colour.
  virtual bool CreatePicture();
  // Codec contract: 279 "{flow=NIL}", "{not flow.IsOpened}", "{from=NIL}", "{not from.IsOpened}",
  // "{from.Bitmap=NIL}", "{from.Bitmap.Order=NIL}"; encode from's current frame. The base fails with
  // 293 "{cImage.SaveFrom}".
  virtual bool SaveFrom(pmk::cFlow* flow, cImage* from);
  virtual bool Close();
  virtual bool IsOpened() const { return mFrames != nullptr || mCommonImageSpace != nullptr; }
  // Scales every frame from its original bitmap with cBitmap::Clone's flags and arguments; width and
  // height 0 or the canvas size without bmCrop, bmTile or bmFrames only refresh the frames.
  virtual bool Resize(int32_t width, int32_t height, uint16_t flags, int32_t x = 0, int32_t y = 0, int32_t w = 0,
                      int32_t h = 0);
  // Frame index (1-based; 0: the current frame); the image keeps ownership. Nil on failure.
  virtual cBitmap* Bitmap(int32_t index);

  // 1 with only the picture, the frame count with a frame list, 0 when closed.
  int32_t FramesCount() const;
  // Hands the current picture to the caller (who then owns one reference) and closes the image. After
  // a Resize that is the current frame's bitmap as Bitmap(0) gives it, rather than nil and a lost
  // picture. Nil with 281 "{not IsOpened}" when closed.
  cBitmap* DetachBitmap();

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  int32_t ImageWidth() const { return mImageWidth; }
  int32_t ImageHeight() const { return mImageHeight; }
  int32_t FrameIndex() const { return mFrameIndex; }
  tColor BackgroundColor() const { return mBackgroundColor; }
  void SetBackgroundColor(tColor color) { mBackgroundColor = color; }
  uint8_t Options() const { return mOptions; }
  cBitmapFrame* Frames() const { return mFrames; }

 protected:
  // The copy Clone makes: settings as they are, the frame list copied (its originals shared, or cloned
  // when deep), the picture cloned when deep and shared otherwise. Raises when a copy fails, keeping
  // nothing. A codec's copy constructor adds its own options on top.
  cImage(const cImage& other, bool deep);
  // Clone's check of its target: nil is the only one it takes.
  void CheckCloneTarget(const cImage* into) const;
  // For codecs inside their guarded Open: makes mCommonImageSpace of mWidth × mHeight in the working
  // kind with the background colour (and transparent colour unless rgb_none) and allocates it, filled
  // with the background unless the codec writes every pixel itself (fill false); frame index 1 and the
  // canvas mWidth × mHeight. Raises on failure, leaving no picture: 281 "{IsOpened}", 279 for a size
  // beyond the bitmap limits (bitmap_check_size), 287 "{mCommonImageSpace.Create}".
  void NewPicture(uint8_t kind, tColor transparent = rgb_none, bool fill = true);
  // Frees the frame list and releases the picture.
  void DropPicture();
  // For codecs inside their guarded SaveFrom: checks the flow and the picture to save and answers the
  // first frame's bitmap, raising 279 with "{flow=NIL}", "{not flow.IsOpened}", "{from=NIL}",
  // "{not from.IsOpened}", "{from.Bitmap=NIL}" or order_phase (a bitmap without order or data).
  static cBitmap* SaveSource(pmk::cFlow* flow, cImage* from,
                             std::string_view order_phase = "{from.Bitmap.Order=NIL}");

  cBitmapFrame* mFrames = nullptr;
  cBitmap* mCommonImageSpace = nullptr;

 private:
  void ComposeFrame(rBitmapFrame* at);
  void MakeFrames();
};

}  // namespace img
