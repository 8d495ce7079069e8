/*
 * Turns caught exceptions into log records and counts the failures that callers chose to swallow.
 * exception_log finds the log belonging to an object, creating it on the first error, and passes
 * it to exception_log_record, which builds the record and appends it. A record in a log owns its
 * message text, so copying an entry duplicates that text and freeing one releases it. The
 * dropped-failure counters are process-wide and kept apart from the logs.
 */
#include "framework/pmk_exception.h"

#include <atomic>
#include <cstring>

namespace pmk {

namespace {
char* text_duplicate(const char* text) {
  // Null and empty text both give null, so a null result alone does not mean that the allocation
  // failed.
  if (text == nullptr || *text == '\0') return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = nullptr;
  if (!mem_alloc(copy, static_cast<int64_t>(n))) return nullptr;
  std::memcpy(copy, text, n);
  return copy;
}
}  // namespace

cExceptionLog::cExceptionLog() : cAddressArray(sizeof(rExceptionLog), 5, 0) {}

// Clearing belongs here because virtual calls made from a base destructor would no longer reach
// this class's FreeEntries.
cExceptionLog::~cExceptionLog() { Clear(); }

bool cExceptionLog::Identify(int32_t id) const { return id == id_cExceptionLog || cArray::Identify(id); }

cArray* cExceptionLog::NewInstance() const { return new cExceptionLog(); }

void cExceptionLog::FreeEntries(void* entry, uint32_t n) {
  if (entry == nullptr || n == 0) return;
  auto* r = static_cast<rExceptionLog*>(entry);
  mem_free(r->message);
}

bool cExceptionLog::CopyEntries(const void* source, void* target, uint32_t n) {
  if (n == 0) return true;
  if (source == nullptr || target == nullptr || n > 1) return false;
  const auto* from = static_cast<const rExceptionLog*>(source);
  auto* to = static_cast<rExceptionLog*>(target);
  // The old text is freed first, since the assignment below overwrites its pointer; the target
  // must therefore hold a valid or null message on entry.
  mem_free(to->message);
  *to = *from;
  // After the plain assignment both records point at one text; this gives the target its own.
  to->message = text_duplicate(from->message);
  return from->message == nullptr || to->message != nullptr;
}

cException::~cException() { delete mExceptionLog; }

bool cException::Identify(int32_t id) const { return id == id_cException || cBase::Identify(id); }

// Kept out of line because the return address read below must be that of a real caller.
__attribute__((noinline)) void exception_log_record(const std::exception* e, cExceptionLog* log,
                                                    const void* handler_address) {
  if (e == nullptr || log == nullptr) return;
  if (handler_address == nullptr) handler_address = __builtin_extract_return_addr(__builtin_return_address(0));
  rExceptionLog r{};
  if (const auto* x = dynamic_cast<const exError*>(e)) {
    r = x->Record();
    r.message = text_duplicate(x->what());
  } else {
    r.code = exception_code(*e);
    r.message_fn = error_message_base;
    date_today(r.date);
    time_now(r.time);
  }
  r.handler_address = handler_address;
  auto* entry = static_cast<rExceptionLog*>(log->Append(1));
  if (entry == nullptr) {
    // Ownership of the text passes to the log only with the final assignment, so a failed append
    // has to free it here.
    mem_free(r.message);
    return;
  }
  *entry = r;
}

__attribute__((noinline)) void exception_log(const std::exception* e, cBase* object) {
  if (e == nullptr || object == nullptr) return;
  // Read here and handed down, since exception_log_record would otherwise see an address inside
  // this function.
  const void* handler = __builtin_extract_return_addr(__builtin_return_address(0));
  // dynamic_cast recognises the framework's kinds even before the class identifiers are handed out.
  if (auto* owner = dynamic_cast<cException*>(object)) {
    if (owner->mExceptionLog == nullptr) {
      owner->mExceptionLog = guarded_answer(static_cast<cExceptionLog*>(nullptr), [] { return new cExceptionLog(); });
      if (owner->mExceptionLog == nullptr) return;
    }
    exception_log_record(e, owner->mExceptionLog, handler);
  } else if (auto* log = dynamic_cast<cExceptionLog*>(object)) {
    exception_log_record(e, log, handler);
  }
}

namespace {
std::atomic<uint64_t> gDroppedCount{0};
std::atomic<int32_t> gDroppedLastCode{0};
}  // namespace

void note_dropped_failure(const std::exception& e) {
  gDroppedLastCode.store(error_code_of(e), std::memory_order_relaxed);
  gDroppedCount.fetch_add(1, std::memory_order_relaxed);
}

// The two loads are independent, so during concurrent failures the count and the code may belong
// to different ones.
rDroppedFailures dropped_failures() {
  return {gDroppedCount.load(std::memory_order_relaxed), gDroppedLastCode.load(std::memory_order_relaxed)};
}

}  // namespace pmk
