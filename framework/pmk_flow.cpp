/*
 * Gives the base stream its default answers: an empty flow that counts as opened, accepts opening
 * and closing, and refuses transfers and size changes. A subclass inherits these answers for
 * whatever it doesn't override.
 */
#include "framework/pmk_flow.h"

namespace pmk {

bool cFlow::Identify(int32_t id) const { return id == id_cFlow || cException::Identify(id); }

cFlow* cFlow::Clone() { return nullptr; }
bool cFlow::Open() { return true; }
bool cFlow::OpenAppend() { return true; }
bool cFlow::CreateNew() { return true; }
bool cFlow::Close() { return true; }
int64_t cFlow::Size() { return 0; }
int64_t cFlow::Curr() { return 0; }
// True to match the size of 0: a loop that reads until the end stops at once.
bool cFlow::Eof() { return true; }
// Offset 0 is the only position an empty flow has.
bool cFlow::Seek(int64_t offset) { return offset == 0; }
bool cFlow::IsOpened() { return true; }
bool cFlow::IsReadable() { return false; }
bool cFlow::IsWritable() { return false; }
bool cFlow::IsScalable() { return false; }
bool cFlow::Read(void*, int32_t) { return false; }
bool cFlow::Write(const void*, int32_t) { return false; }
bool cFlow::Insert(int32_t, int64_t) { return false; }
bool cFlow::Delete(int32_t, int64_t) { return false; }
bool cFlow::Crop(int64_t) { return false; }
bool cFlow::SetSize(int64_t) { return false; }
bool cFlow::CopyFrom(cFlow*, int32_t) { return false; }
bool cFlow::CopyTo(cFlow*, int32_t) { return false; }
int32_t cFlow::LastIO() { return 0; }

}  // namespace pmk
