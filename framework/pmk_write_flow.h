// cWriteFlow, a memory flow for composing text: the settings store, the design writer and the
// gradient and form writers build their documents in it line by line.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_memory_flow.h"

namespace pmk {

// Created with a zero-filled first chunk of 1024 bytes and a chunk step of 1024: its Size is never
// below 1024 and the text written is the first Written() bytes.
class cWriteFlow : public cMemoryFlow {
 public:
  cWriteFlow();
  // A cMemoryFlow::CreateFixed flow; with fixed set it holds exactly `size` bytes.
  static cWriteFlow CreateFrom(uint8_t fixed, int64_t size, const void* data);

  bool Write(const void* buffer, int32_t size) override;
  int64_t Written() const { return mWritten; }

  // Both raise exError 287 "{not cWriteFlow.Write}" to the caller when the write fails (the flow's
  // own log holds the cause). WriteLine ends the text with CR LF, also an empty one.
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);

 protected:
  cWriteFlow(const void* data, uint8_t fixed, int64_t initial_size, int64_t maximum, int64_t chunk_step);
  cMemoryFlow* NewFlow() const override;

 private:
  int64_t mWritten = 0;
};

}  // namespace pmk
