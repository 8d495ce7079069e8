// cFileFlow, the byte stream over a disk file, built on the open-file record and its primitives. The
// image loaders, the design reader and the settings store read and write files through it.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/pmk_file_name.h"
#include "framework/pmk_flow.h"
#include "framework/pmk_platform_file.h"

namespace pmk {

// Taken by the file module's start-up (pmk_platform_file_startup); 0 until then.
extern int32_t id_cFileFlow;

// Modes of a file flow.
inline constexpr int32_t cnFileFlowRead = 1;
inline constexpr int32_t cnFileFlowWrite = 2;
inline constexpr int32_t cnFileFlowReadWrite = 3;

// A file flow is created closed with a name and a mode; Open, OpenAppend or CreateNew open it, Close or
// the destructor close it. The name and mode change only while it is closed. Failures are logged in
// the flow's exception log: the checks of each operation with 279 or 281, a failed primitive with 287
// and the primitive's name as phase ("{file_open}"); the primitive's own code stays in File().
class cFileFlow : public cFlow {
 public:
  // A flow for the named file, never opened here; an empty name leaves the flow without one.
  explicit cFileFlow(std::string_view name = {}, int32_t mode = cnFileFlowReadWrite);
  // The same taking the FullName of a path object (ignored when nil or blank).
  cFileFlow(cFileName* name, int32_t mode);
  ~cFileFlow() override;
  bool Identify(int32_t id) const override;

  // Replace the name and the mode; only while closed.
  bool SetFile(std::string_view name, int32_t mode);
  bool SetFileName(cFileName* name, int32_t mode);

  // Always nil: a second stream cannot share one open file record.
  cFlow* Clone() override;
  bool Open() override;
  bool OpenAppend() override;
  // Creates the file, or empties an existing one, open for reading and writing whatever the mode.
  bool CreateNew() override;
  bool Close() override;
  int64_t Size() override;
  int64_t Curr() override;
  bool Eof() override;
  // -1 positions at the end.
  bool Seek(int64_t offset) override;
  bool IsOpened() override;
  bool IsReadable() override;
  bool IsWritable() override;
  bool IsScalable() override;
  bool Read(void* buffer, int32_t size) override;
  bool Write(const void* buffer, int32_t size) override;
  // offset -1: at the end. The position ends at the offset (the first byte of a new gap).
  bool Insert(int32_t size, int64_t offset) override;
  bool Delete(int32_t size, int64_t offset) override;
  bool Crop(int64_t size) override;
  bool SetSize(int64_t size) override;
  bool CopyFrom(cFlow* flow, int32_t size) override;
  bool CopyTo(cFlow* flow, int32_t size) override;
  // Counts above 2^31 - 1 (a SetSize across 2 GiB) read as 2^31 - 1.
  int32_t LastIO() override;

  cFileName& Name() { return mName; }
  int32_t Mode() const { return mMode; }
  // The open-file record, with the last error of the last primitive.
  const rFile& File() const { return mFile; }

 private:
  // The checks Insert and Delete share; answers the offset with -1 turned into the size.
  int64_t edit_target(int64_t offset);
  // Moves size bytes from reader to writer (one of them this flow) through the transfer block, which is
  // allocated on first use and kept until the flow closes; the phases name the failed side.
  void pump(cFlow& reader, cFlow& writer, int32_t size, const char* read_phase, const char* write_phase);

  rFile mFile;
  cFileName mName;
  int32_t mMode;
  int64_t mLastIO = -1;  // -1 until the first transfer
  unsigned char* mBlock = nullptr;
  int32_t mBlockSize = 65520;
};

}  // namespace pmk
