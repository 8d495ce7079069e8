#include "images/pmk_png.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pmk_localization.h"
#include "framework/pmk_memory.h"

namespace img {

using namespace pmk;

int32_t id_cImagePNG = 0;

void pmk_png_startup() {
  static const bool once = [] {
    class_id_new(id_cImagePNG);
    return true;
  }();
  (void)once;
}

namespace {
IMG_ERROR_TABLE(kPngErrors, IMG_PNG_ERRORS);
}  // namespace

std::unique_ptr<cExceptionString> error_message_png(int32_t code) {
  return error_message_from_table(code, errPNGFlowCorrupted, kPngErrors.texts, error_message_png);
}

void png_raise(int32_t code, std::string_view phase, std::string_view more) {
  error_raise_unit(code, error_message_png, phase, more);
}

bool png_check_type(const rPNG_Header& header, rPNG_Flags& flags) {
  uint8_t bits[4];
  bool letters = true;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = header.ch_type[i];
    letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    bits[i] = c & 0x20;
  }
  flags = rPNG_Flags{bits[0], bits[1], bits[2], bits[3]};
  return letters;
}

cImagePNG::cImagePNG(tImageProgress progress) : cImage(0, 0, rgb_none) { mProgress = progress; }

cImagePNG::~cImagePNG() { delete mChunks; }

bool cImagePNG::Identify(int32_t id) const { return id == id_cImagePNG || cImage::Identify(id); }

void cImagePNG::Progress(double percent, std::string_view phase) {
  if (mProgress != nullptr && !mProgress(this, percent)) error_raise(errProgressBreak, phase);
}

cImagePNG::cImagePNG(const cImagePNG& other, bool deep) : cImage(other, deep), rPNGOptions(other) {
  if (other.mChunks == nullptr) return;
  auto* list = static_cast<cPNG_Entry*>(other.mChunks->Clone());
  // Raising here still destroys the cImage part, and with it the picture.
  if (list == nullptr) error_raise(errNEnoughMem, "{mChunks.Clone}");
  mChunks = list;
  list->SetOwner(this);
  if (other.mPresetPalette != nullptr && other.mPresetPalette == other.mChunks->PLTE())
    mPresetPalette = list->PLTE();
  if (other.mPresetTransparency != nullptr && other.mPresetTransparency == other.mChunks->tRNS()) {
    mPresetTransparency = list->tRNS();
  }
}

cImage* cImagePNG::Clone(bool deep, cImage* into) {
  return guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    CheckCloneTarget(into);
    return new cImagePNG(*this, deep);
  });
}

// ---- reading ----

bool cImagePNG::Open(cFlow* flow) {
  return guarded(this, [&] { ReadStream(flow); });
}

void cImagePNG::MakePicture(uint32_t width, uint32_t height, bool alpha, tColor transparent, bool fill) {
  if (width == 0 || height == 0) png_raise(errPNGInvalidImageDims, "{dx or dy = 0}");
  // The standard allows 2^31-1 at most; a larger value would turn negative in the picture's size.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) {
    png_raise(errPNGInvalidImageDims, "{dx or dy > 2^31-1}");
  }
  mWidth = int32_t(width);
  mHeight = int32_t(height);
  const uint8_t kind = alpha ? (screen_pixel_format() == px24RGB ? kind32RGBA : kind32BGRA) : kindScreen;
  NewPicture(kind, transparent, false);
  cBitmap* picture = mCommonImageSpace;
  if (const cPNG_bKGD* bkgd = mChunks->bKGD(); bkgd != nullptr && bkgd->Color() != rgb_none) {
    picture->SetBackgroundColor(bkgd->Color());
  }
  if (!fill) return;
  const tColor colour = transparent != rgb_none ? transparent : picture->BackgroundColor();
  if (!picture->Clear(colour, -255, bmKeepCounts)) error_raise(errPMKCall, "{Bitmap.Clear}");
}

void cImagePNG::ReadStream(cFlow* flow) {
  if (IsOpened()) error_raise(errInvariant, "{IsOpened}");
  if (flow == nullptr) error_raise_check(errPreCondition, "{flow=NIL}");
  if (!flow->IsOpened()) error_raise_check(errPreCondition, "{not flow.IsOpened}");
  if (mChunks != nullptr) {
    mChunks->Clear();
  } else {
    mChunks = new cPNG_Entry();
  }
  cChunkReader reader(flow);
  if (mSkipSignatureRead == 0) reader.ReadSignature(cnPNG_Signature, "{pngh<>cnPNG_Signature}");
  Progress(0.0, "{cImagePNG.Open}");

  bool image_read = false;
  for (;;) {
    const rPNG_Header header = reader.ReadHeader();
    rPNG_Flags flags;
    if (!png_check_type(header, flags)) png_raise(errPNGInvalidChunkType, "{CheckType}");
    if (png_type_is(header, "IHDR") && mChunks->Count() > 0)
      png_raise(errPNGIHDRNotFirst, "{mChunks.Count>0}");
    if (!png_type_is(header, "IDAT")) {
      ReadChunk(reader, header, flags);
      if (png_type_is(header, "IEND")) break;
    } else if (!image_read) {
      image_read = true;
      ReadImage(reader, header);
    } else {
      // Image data after other chunks that followed the image: noted, skipped, reading goes on.
      log_warning(this, [] { png_raise(errPNGNonConsecutiveIDAT, "[warning]"); });
      reader.Skip(header);
    }
  }
  // Header and end without image data: there is no picture, and that is a broken stream rather than
  // an opened image without one.
  if (mCommonImageSpace == nullptr) error_raise(errInvariant, "{mCommonImageSpace=NIL}");
  Progress(100.0, "{cImagePNG.Open}");
  if (mKeepChunks == 0) {
    delete mChunks;
    mChunks = nullptr;
  }
}

rPNG_Entry* cImagePNG::ReadChunk(cChunkReader& reader, const rPNG_Header& header, const rPNG_Flags& flags,
                                 cPNG_Chunk* object) {
  // Ancillary chunks are extras a picture can be shown without: once the header is known, one that is
  // damaged or repeated is dropped with a warning instead of refusing the picture. Before the header
  // the stream is not a PNG as it should begin, and critical chunks are never optional.
  const bool droppable = flags.ancillary != 0 && mChunks->IHDR() != nullptr;
  const std::string type(reinterpret_cast<const char*>(header.ch_type), 4);
  rPNG_Header added = header;
  rPNG_Entry* entry = mChunks->AddChunk(added, this, flags, nullptr, object);
  if (entry == nullptr) {
    if (!droppable) png_raise(errPNGInvalidChunkType, "{entry=NIL}");
    reader.ReadData(header);
    log_warning(this, [&] { png_raise(errPNGInvalidChunkType, "[warning] {" + type + " again}"); });
    return nullptr;
  }
  if (entry->cobj == nullptr) {
    if (flags.ancillary == 0) png_raise(errPNGUnknownCriticalChunk, "{not flags.ancillary}");
    reader.Skip(header);
    return entry;
  }
  const uint8_t* data = reader.ReadData(header);
  if (entry->cobj->LoadChunk(reader.Flow(), data, int32_t(header.dt_size), header)) return entry;
  if (!droppable) png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
  // The chunk's own error is in the log already; the warning names the chunk that went.
  mChunks->DeleteLast();
  log_warning(this, [&] { png_raise(errPNGLoadChunkFailed, "[warning] {" + type + " dropped}"); });
  return nullptr;
}

void cImagePNG::ReadImage(cChunkReader& reader, const rPNG_Header& header) {
  const rPNG_Flags none{};
  if (mPresetPalette != nullptr && mChunks->PLTE() == nullptr) {
    rPNG_Header h{0, {}};
    rPNG_Entry* e = mChunks->AddChunk(h, this, none, "PLTE", nullptr);
    if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
    if (!e->cobj->LoadChunk(reader.Flow(), nullptr, 0, h))
      png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
  }
  if (mPresetTransparency != nullptr && mChunks->tRNS() == nullptr) {
    rPNG_Header h{0, {}};
    rPNG_Entry* e = mChunks->AddChunk(h, this, none, "tRNS", nullptr);
    if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
    if (!e->cobj->LoadChunk(reader.Flow(), nullptr, 0, h))
      png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
  }
  const cPNG_IHDR* ihdr = mChunks->IHDR();
  if (ihdr == nullptr) png_raise(errPNGIHDRNotFound, "{mChunks.IHDR=NIL}");
  cPNG_IDAT idat(this, header);
  // Alpha comes from the data (grey or colour with alpha), from palette alphas, or from a transparent
  // colour key, which the decoder compares with the samples as stored.
  const uint8_t ct = ihdr->color_type;
  const bool transparency =
      mChunks->tRNS() != nullptr &&
      (ct == cnCM_Gray || ct == cnCM_RGB || (ct == cnCM_Palette && mChunks->tRNS()->alpha_count > 0));
  idat.alpha_output = ct == cnCM_GrayAlpha || ct == cnCM_RGBA || transparency ? 1 : 0;
  MakePicture(ihdr->width, ihdr->height, idat.alpha_output != 0, rgb_none, false);
  if (!idat.Decode(reader, header)) {
    // Nothing was decoded: there is no picture to keep, and none is filled for nothing.
    if (idat.rows_decoded == 0) {
      DropPicture();
      mFrameIndex = -1;
      mImageWidth = mImageHeight = 0;
    }
    png_raise(errPNGLoadChunkFailed, "{IDAT.LoadChunk}");
  }
}

// ---- writing ----

bool cImagePNG::SaveFrom(cFlow* flow, cImage* from) {
  bool ok = guarded(this, [&] { WriteStream(flow, from); });
  mSaveBitmap = nullptr;
  return ok;
}

void cImagePNG::WriteStream(cFlow* flow, cImage* from) {
  cBitmap* source = SaveSource(flow, from, "{from.Bitmap._Order=NIL}");
  mSaveBitmap = source;
  if (mChunks != nullptr) {
    mChunks->Clear();
  } else {
    mChunks = new cPNG_Entry();
  }
  rPNG_Flags none{};
  rPNG_Header header{0, {}};
  mChunks->AddChunk(header, this, none, "IHDR", nullptr);
  const uint8_t format = source->PixelGeometry()->pixel_format;
  if (source->TransparentColor() != rgb_none && (format == px24RGB || format == px24BGR)) {
    mChunks->AddChunk(header, this, none, "tRNS", nullptr);
  }
  mChunks->AddChunk(header, this, none, "tIME", nullptr);
  std::memcpy(header.ch_type, "IDAT", 4);
  mChunks->AddChunk(header, this, none, "IDAT", new cPNG_IDAT(this, header));

  Progress(0.0, "{cImagePNG.SaveFrom}");
  if (mSkipSignatureWrite == 0 && (!flow->Write(cnPNG_Signature, 8) || flow->LastIO() != 8)) {
    png_raise(errPNGFlowWrite, "{flow.Write}");
  }
  for (uint32_t i = 1; i <= mChunks->Count(); ++i) {
    cPNG_Chunk* chunk = mChunks->Entry(i)->cobj;
    if (chunk != nullptr && !chunk->SaveChunk(flow)) png_raise(errPNGSaveChunkFailed, "{entry.cobj.SaveChunk}");
  }
  delete mChunks;
  mChunks = nullptr;
  png_write_chunk(flow, "IEND", nullptr, 0);
  Progress(100.0, "{cImagePNG.SaveFrom}");
}

}  // namespace img
