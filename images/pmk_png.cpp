#include "images/pmk_png.h"

#include <algorithm>
#include <cstring>
#include <new>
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

std::unique_ptr<cExceptionString> error_message_png(int32_t code) {
  static constexpr pmk::rErrorText kRows[] = {
      {"errPNGFlowCorrupted", "Failed to read required number of bytes from flow."},
      {"errPNGFlowWrite", "Failed to write required number of bytes to flow."},
      {"errPNGInvalidChunkType", "Invalid chunk type."},
      {"errPNGInvalidImageDims", "Invalid image dimensions."},
      {"errPNGIHDRNotFirst", "IHDR chunk is not first."},
      {"errPNGNonConsecutiveIDAT", "Non consecutive IDAT chunk found."},
      {"errPNGMissingNextIDAT", "Missing next IDAT chunk."},
      {"errPNGIHDRNotFound", "IHDR chunk not found."},
      {"errPNGInvalidChunkSize", "Invalid chunk size."},
      {"errPNGLoadChunkFailed", "Loading of chunk failed."},
      {"errPNGSaveChunkFailed", "Saving of chunk failed."},
      {"errPNGUnknownCriticalChunk",
       "Encountered an unknown critital chunk - cannot interpret properly the image."},
      {"errPNGInvalidCRC", "Encountered invalid CRC checksum - data may be corrupted."},
      {"errPNGLoadNonInterlaced", "Loading Non Interlaced failed."},
      {"errPNGLoadAdam7Interlaced", "Loading Adam7 Interlaced failed."},
      {"errPNGLoadRow", "Loading single image row failed."},
      {"errPNGSaveRow", "Saving single image row failed."},
      {"errPNGSaveIDAT", "Saving IDAT chunk failed."},
      {"errPNGTooBigMemRequirement", "Encountered too big memory allocation requirement in chunk header."},
      {"errPNGInvalidCTypeDepth", "Encountered invalid combination of Color Type and Bit Depth."},
      {"errPNGFailedCreatingAlpha", "Failed to build the alpha channel buffer."},
      {"errPNGPaletteChunkNF", "PLTE chunk Not Found & is required."},
      {"errPNGInvalidPaletteTrans", "tRNS chunk contains too much entries for palette."},
  };
  return pmk::error_message_from_table(code, errPNGFlowCorrupted, kRows, error_message_png);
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

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void read_exact(cFlow* flow, void* buffer, int32_t n, const char* phase) {
  if (!flow->Read(buffer, n) || flow->LastIO() != n) png_raise(errPNGFlowCorrupted, phase);
}

}  // namespace

cImagePNG::cImagePNG(tImageProgress progress) : cImage(0, 0, rgb_none), mProgress(progress) {}

cImagePNG::~cImagePNG() { delete mChunks; }

bool cImagePNG::Identify(int32_t id) const { return id == id_cImagePNG || cImage::Identify(id); }

void cImagePNG::Progress(double percent, std::string_view phase) {
  if (mProgress != nullptr && !mProgress(this, percent)) error_raise(errProgressBreak, phase);
}

cImage* cImagePNG::Clone(bool deep, cImage* into) {
  cImagePNG* made = nullptr;
  cImage* copy = guarded(this, static_cast<cImage*>(nullptr), [&]() -> cImage* {
    auto* to = into == nullptr ? (made = new cImagePNG(mProgress)) : dynamic_cast<cImagePNG*>(into);
    if (to == nullptr) error_raise_check(errPreCondition, "{into<>cImagePNG}");
    if (to == this) error_raise_check(errPreCondition, "{into=Self}");
    delete to->mChunks;
    to->mChunks = nullptr;
    to->mPresetPalette = nullptr;
    to->mPresetTransparency = nullptr;
    if (mChunks != nullptr) {
      auto* list = static_cast<cPNG_Entry*>(mChunks->Clone());
      if (list == nullptr) error_raise(errNEnoughMem, "{mChunks.Clone}");
      to->mChunks = list;
      list->SetOwner(to);
      // References into the old list move to the new one.
      for (uint32_t i = 1; i <= list->Count(); ++i) {
        cPNG_Chunk* c = list->Entry(i)->cobj;
        if (auto* g = dynamic_cast<cPNG_gAMA*>(c); g != nullptr && list->IHDR() != nullptr) g->table = list->IHDR()->gamma;
        if (auto* d = dynamic_cast<cPNG_IDAT*>(c); d != nullptr) {
          if (list->IHDR() != nullptr) d->gamma = list->IHDR()->gamma;
          if (list->IHDR() != nullptr && mChunks->IHDR() != nullptr && d->palette == mChunks->IHDR()->ramp) {
            d->palette = list->IHDR()->ramp;
          }
          if (list->PLTE() != nullptr && mChunks->PLTE() != nullptr && d->palette == mChunks->PLTE()->entries) {
            d->palette = list->PLTE()->entries;
          }
          if (list->tRNS() != nullptr && mChunks->tRNS() != nullptr && d->palette_alphas == mChunks->tRNS()->alphas) {
            d->palette_alphas = list->tRNS()->alphas;
          }
        }
      }
      if (mPresetPalette != nullptr && mPresetPalette == mChunks->PLTE()) to->mPresetPalette = list->PLTE();
      if (mPresetTransparency != nullptr && mPresetTransparency == mChunks->tRNS()) {
        to->mPresetTransparency = list->tRNS();
      }
    }
    to->mProgress = mProgress;
    to->mSkipSignatureRead = mSkipSignatureRead;
    to->mKeepChunks = mKeepChunks;
    to->mBlendBackground = mBlendBackground;
    to->mSkipSignatureWrite = mSkipSignatureWrite;
    to->mNoFilter = mNoFilter;
    to->mLevel = mLevel;
    to->mBackgroundRed = mBackgroundRed;
    to->mBackgroundGreen = mBackgroundGreen;
    to->mBackgroundBlue = mBackgroundBlue;
    if (cImage::Clone(deep, to) == nullptr) error_raise(errNEnoughMem, "{inherited Clone}");
    return to;
  });
  if (copy == nullptr) delete made;
  return copy;
}

// ---- reading ----

bool cImagePNG::Open(cFlow* flow) {
  return guarded(this, [&] { ReadStream(flow); });
}

void cImagePNG::MakePicture(cPNG_IHDR& ihdr, cPNG_IDAT& idat) {
  if (ihdr.width == 0 || ihdr.height == 0) png_raise(errPNGInvalidImageDims, "{dx or dy = 0}");
  // The standard allows 2^31-1 at most; a larger value would turn negative in the picture's size.
  if (ihdr.width > uint32_t(INT32_MAX) || ihdr.height > uint32_t(INT32_MAX)) {
    png_raise(errPNGInvalidImageDims, "{dx or dy > 2^31-1}");
  }
  mWidth = int32_t(ihdr.width);
  mHeight = int32_t(ihdr.height);
  const uint8_t kind = idat.alpha_output != 0 ? kind32BGRA : kindScreen;
  const cPNG_tRNS* trns = mChunks->tRNS();
  const cPNG_bKGD* bkgd = mChunks->bKGD();
  const tColor transparent = trns != nullptr ? trns->Color() : rgb_none;
  NewPicture(kind, transparent);
  cBitmap* picture = mCommonImageSpace;
  if (bkgd != nullptr) {
    tColor background = bkgd->Color();
    if (background != rgb_none) picture->SetBackgroundColor(background);
  }
  const tColor fill = picture->TransparentColor() != rgb_none ? picture->TransparentColor() : picture->BackgroundColor();
  if (fill != rgb_none && fill != rgb_black && !picture->Clear(fill, -1, 0, nullptr)) {
    error_raise(errPMKCall, "{Bitmap.Clear}");
  }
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
  const int64_t flow_size = flow->Size();
  std::vector<uint8_t> buffer;
  int64_t aloc = 0;
  // One block serves every chunk; it grows to the longest chunk, never past what the flow holds.
  auto ensure_buffer = [&](int64_t length) {
    if (!buffer.empty() && length <= aloc) return;
    if (buffer.empty()) aloc = flow_size >= 0 ? std::min<int64_t>(flow_size, cnSafeBlock) : cnSafeBlock;
    if (length > aloc) aloc = length;
    if (aloc < 1) aloc = 1;
    if (flow_size >= 0 && aloc > flow_size) png_raise(errPNGInvalidChunkSize, "{aloc>flow.Size}");
    if (aloc > int64_t(cnSafeBlock) * cnPNG_MAXSAFE) {
      png_raise(errPNGTooBigMemRequirement, "{aloc>cnSafeBlock*cnPNG_MAXSAFE}");
    }
    try {
      std::vector<uint8_t>().swap(buffer);
      buffer.resize(size_t(aloc));
    } catch (const std::bad_alloc&) {
      error_raise(errNEnoughMem, "{mem_alloc}");
    }
  };

  if (mSkipSignatureRead == 0) {
    uint8_t signature[8];
    read_exact(flow, signature, 8, "{flow.Read}");
    if (std::memcmp(signature, cnPNG_Signature, 8) != 0) error_raise(errInvariant, "{pngh<>cnPNG_Signature}");
  }
  Progress(0.0, "{cImagePNG.Open}");

  bool image_read = false;
  for (;;) {
    uint8_t head[8];
    read_exact(flow, head, 8, "{flow.Read}");
    rPNG_Header header{be32(head), {head[4], head[5], head[6], head[7]}};
    rPNG_Flags flags;
    if (!png_check_type(header, flags)) png_raise(errPNGInvalidChunkType, "{CheckType}");
    if (header.dt_size > uint32_t(INT32_MAX)) png_raise(errPNGInvalidChunkSize, "{dt_size>2^31-1}");
    const auto length = int32_t(header.dt_size);
    if (png_type_is(header, "IHDR") && mChunks->Count() > 0) png_raise(errPNGIHDRNotFirst, "{mChunks.Count>0}");

    if (!png_type_is(header, "IDAT")) {
      rPNG_Entry* entry = mChunks->AddChunk(header, this, flags, nullptr, nullptr);
      if (entry == nullptr) png_raise(errPNGInvalidChunkType, "{entry=NIL}");
      if (entry->cobj != nullptr) {
        if (length > 0) {
          ensure_buffer(length);
          read_exact(flow, buffer.data(), length, "{flow.Read}");
        }
        uint8_t stored[4];
        read_exact(flow, stored, 4, "{flow.Read}");
        uint32_t crc = crc32_update(0xFFFFFFFFu, header.ch_type, 4);
        if (length > 0) crc = crc32_update(crc, buffer.data(), length);
        if (be32(stored) != ~crc) png_raise(errPNGInvalidCRC, "{lcrc<>ccrc}");
        if (!entry->cobj->LoadChunk(flow, length > 0 ? buffer.data() : nullptr, length, header)) {
          png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
        }
      } else {
        if (flags.ancillary == 0) png_raise(errPNGUnknownCriticalChunk, "{not flags.ancillary}");
        if (!flow->Seek(flow->Curr() + int64_t(length) + 4)) error_raise(errPMKCall, "{flow.Seek}");
      }
    } else if (!image_read) {
      image_read = true;
      rPNG_Flags none{};
      if (mPresetPalette != nullptr && mChunks->PLTE() == nullptr) {
        rPNG_Header h{0, {}};
        rPNG_Entry* e = mChunks->AddChunk(h, this, none, "PLTE", nullptr);
        if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
        if (!e->cobj->LoadChunk(flow, nullptr, 0, h)) png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
      }
      if (mPresetTransparency != nullptr && mChunks->tRNS() == nullptr) {
        rPNG_Header h{0, {}};
        rPNG_Entry* e = mChunks->AddChunk(h, this, none, "tRNS", nullptr);
        if (e == nullptr) png_raise(errPNGInvalidChunkType, "{mChunks.AddChunk}");
        if (!e->cobj->LoadChunk(flow, nullptr, 0, h)) png_raise(errPNGLoadChunkFailed, "{entry.cobj.LoadChunk}");
      }
      cPNG_IDAT idat(this, header);
      cPNG_IHDR* ihdr = mChunks->IHDR();
      const cPNG_tRNS* trns = mChunks->tRNS();
      if (ihdr != nullptr) {
        idat.alpha_output = ihdr->color_type == cnCM_GrayAlpha || ihdr->color_type == cnCM_RGBA ||
                                    (ihdr->color_type == cnCM_Palette && trns != nullptr && trns->alpha_count > 1)
                                ? 1
                                : 0;
      }
      if (ihdr == nullptr) png_raise(errPNGIHDRNotFound, "{mChunks.IHDR=NIL}");
      MakePicture(*ihdr, idat);
      ensure_buffer(1);
      if (!idat.LoadChunk(flow, buffer.data(), int32_t(aloc), header)) {
        png_raise(errPNGLoadChunkFailed, "{IDAT.LoadChunk}");
      }
    } else {
      // Image data after other chunks that followed the image: noted, skipped, reading goes on.
      try {
        png_raise(errPNGNonConsecutiveIDAT, "[warning]");
      } catch (const exError& e) {
        exception_log(&e, this);
      }
      if (!flow->Seek(flow->Curr() + int64_t(length) + 4)) error_raise(errPMKCall, "{flow.Seek}");
    }
    if (png_type_is(header, "IEND")) break;
  }

  if (const cPNG_tRNS* trns = mChunks->tRNS(); trns != nullptr) {
    // A transparency chunk with no image data to apply it to is a broken stream.
    if (mCommonImageSpace == nullptr) error_raise(errInvariant, "{mCommonImageSpace=NIL}");
    tColor key = trns->Color();
    mCommonImageSpace->SetTransparentColor(key);
    if (key != rgb_none && !mCommonImageSpace->ConvertTransparencyToAlpha(0, 0, 0)) {
      error_raise(errPMKCall, "{Bitmap.ConvertTransparencyToAlpha}");
    }
  }
  Progress(100.0, "{cImagePNG.Open}");
  if (mKeepChunks == 0) {
    delete mChunks;
    mChunks = nullptr;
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
