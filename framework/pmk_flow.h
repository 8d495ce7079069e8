// cFlow, the abstract byte stream with 64-bit sizes and offsets through which every byte transfer of
// the system goes: codecs, the markup parser, the design container reader and the settings store.
#pragma once

#include <cstdint>

#include "framework/pmk_exception.h"

namespace pmk {

// A size or offset that cannot be told.
inline constexpr int64_t cnUndefinedValue = -1;

// The contract of every flow. The bodies here are the base behaviour (a flow that can do nothing);
// a subclass overrides what it supports. Failing operations of a subclass record their error in the
// flow's exception log and return false, -1 or nil.
class cFlow : public cException {
 public:
  bool Identify(int32_t id) const override;

  // A new flow with the same content and state, owned by the caller; nil when not supported.
  virtual cFlow* Clone();
  // Open: the existing content, position 0. OpenAppend: position at the end. CreateNew: new content.
  virtual bool Open();
  virtual bool OpenAppend();
  virtual bool CreateNew();
  virtual bool Close();

  // The byte count, cnUndefinedValue when it cannot be told.
  virtual int64_t Size();
  virtual int64_t Curr();
  virtual bool Eof();
  virtual bool Seek(int64_t offset);

  virtual bool IsOpened();
  virtual bool IsReadable();
  virtual bool IsWritable();
  // Whether the size may change.
  virtual bool IsScalable();

  // True only when all bytes were moved; both move the position.
  virtual bool Read(void* buffer, int32_t size);
  virtual bool Write(const void* buffer, int32_t size);
  // Opens a gap of zero bytes at the offset / removes bytes there, the rest moving.
  virtual bool Insert(int32_t size, int64_t offset);
  virtual bool Delete(int32_t size, int64_t offset);
  // Cuts bytes off the end / grows (with zeros) or shrinks at the end.
  virtual bool Crop(int64_t size);
  virtual bool SetSize(int64_t size);
  // Reads size bytes from the other flow's position and writes them here; CopyTo is the mirror.
  virtual bool CopyFrom(cFlow* flow, int32_t size);
  virtual bool CopyTo(cFlow* flow, int32_t size);
  // The bytes moved by the last transfer, 0 when undefined.
  virtual int32_t LastIO();
};

}  // namespace pmk
