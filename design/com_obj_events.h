// The elements a design carries for its events: "embedded" (a data block of the design container with
// a file name, the design's sounds) and "event" (one dated countdown, rObjEvent of
// com_skins_element.h, whose tag is read and written here). Both read their own tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "design/com_skins_element.h"

namespace dsn {

// A block from mem_alloc, owned: freed with mem_free.
struct rDataBlock {
  void* data = nullptr;
  int32_t size = 0;

  rDataBlock() = default;
  rDataBlock(const rDataBlock&) = delete;
  rDataBlock& operator=(const rDataBlock&) = delete;
  ~rDataBlock() { Clear(); }
  void Clear();
  // Frees what was held and keeps the block.
  void Take(void* block, int32_t block_size);
};

// "~{embedded <entry;name="alarm";filename="ring.ogg";link="uid:4">}".
class rObjEmbedded : public rObjElement {
 public:
  bool Read(const mkp::rRMToken*& cursor, rSkinClock& design, rDrawEntry& entry, cDrawEntries* list) override;
  void Write(pmk::cWriteFlow& flow, const rDrawEntry& entry, std::string_view indent) const override;
  // One block once loaded or taken.
  int32_t DataCount() const override;
  bool Data(int32_t index, const void*& data, int32_t& size) const override;
  // The container's data block of the uid; without a container or a uid, nothing to do.
  bool LoadData(cXFile* container) override;
  bool TakeData(cImageList* list) override;

  int32_t uid = 0;
  rDataBlock block;
  std::string file_name;
};

}  // namespace dsn
