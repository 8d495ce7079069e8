// Encodings, decoding feeds and character expressions on arbitrary bytes: adopt and attach in every
// unit, walk the text both ways, edit it, run a feeding session with raw reads, and evaluate the input
// as one expression. Results must stay within what the interfaces promise.
#include <string>
#include <vector>

#include "framework/pmk_encoding.h"
#include "framework/pmk_encoding_expression.h"
#include "framework/pmk_encoding_feed.h"
#include "framework/pmk_full_strings.h"
#include "framework/pmk_memory_flow.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kUnits[] = {1, 2, 4, 3};  // 3 is no unit: the calls must refuse it

void walk(pmk::cEncoding& e) {
  const int32_t length = e.Length();
  int32_t forward = 0;
  for (int32_t c = e.First(); c >= 0 && forward <= length; c = e.Next()) ++forward;
  FUZZ_CHECK(length < 0 || forward <= length);
  for (int32_t i = 0; i < 8 && e.Prev() >= 0; ++i) {
  }
  (void)e.Last();
  if (length > 0) (void)e.Get(length / 2 + 1);
  std::string bytes;
  pmk::encoding_to_charstring(&e, bytes);
  int32_t capacity = 0;
  uint8_t probe[1];
  const int32_t needed = e.CopyData(probe, capacity, false);
  if (needed > 0 && needed < (1 << 20)) {
    std::vector<uint8_t> out(static_cast<size_t>(needed));
    capacity = needed;
    FUZZ_CHECK(e.CopyData(out.data(), capacity, false) == needed);
  }
}

void session(pmk::cEncoding& e, fuzz::Input& in) {
  if (e.DFStart() < 0) return;
  for (int32_t i = 0; i < 64 && e.DFNext() >= 0; ++i) {
  }
  uint8_t raw[64];
  const int32_t from = in.byte();
  const int32_t count = in.byte() % sizeof raw;
  (void)e.DFRawRead(from, count, raw);
  (void)e.DFRawPosition();
}

void edit(pmk::cEncoding& e, fuzz::Input& in) {
  for (int ops = in.byte() % 6; ops > 0; --ops) {
    const int32_t a = int32_t(in.byte()) - 8;
    const int32_t b = int32_t(in.byte()) - 8;
    const int32_t cp = int32_t(in.u32() & 0x1FFFFF) - 16;
    switch (in.byte() % 5) {
      case 0: (void)e.Modify(a, cp); break;
      case 1: (void)e.SetLength(a, cp); break;
      case 2: (void)e.Insert(a, b, cp); break;
      case 3: (void)e.Delete(a, b); break;
      default: (void)e.SetUnitSize(a, kUnits[b & 3], cp); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::framework_once();
  fuzz::Input in(data, size);
  const uint8_t mode = in.byte();
  const int32_t unit = kUnits[mode & 3];
  const bool insertable = (mode & 4) != 0;
  const int32_t from = in.byte() % 8;
  // The edits and the raw read take their parameters from a block of their own; the rest is the text.
  const fuzz::Input params = in.take(in.byte() % 32);
  const std::string text(in.text());

  pmk::cEncoding adopted;
  (void)adopted.AdoptBuffer(text.data(), unit, int32_t(text.size()), from, insertable);
  walk(adopted);
  fuzz::Input edit_in = params;
  edit(adopted, edit_in);
  walk(adopted);

  // A view of a region in the middle of a stream, so raw reads past the region have bytes to find.
  const std::string stream = "<<" + text + ">>";
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(stream.data(), int64_t(stream.size()));
  if (flow.Open()) {
    pmk::cEncoding view;
    if (view.AttachFlow(&flow, unit, 2, int64_t(text.size()), from) >= 0) {
      walk(view);
      fuzz::Input session_in = params;
      session(view, session_in);
      pmk::cEncoding copy;
      (void)copy.AdoptEncoding(&view, insertable);
      walk(copy);
    }
  }

  // The feed over the raw block, and the whole text as one expression.
  pmk::rDataFeed feed;
  int32_t steps = 0;
  for (int32_t c = pmk::feed_open_buffer(text.data(), unit, int32_t(text.size()), &feed, insertable);
       c >= 0 && steps <= int32_t(text.size()) * 16; c = pmk::feed_next(&feed)) {
    ++steps;
  }
  pmk::feed_close(&feed);
  pmk::tFullString expression = pmk::fullstring_create(int32_t(text.size()));
  if (expression != nullptr) {
    pmk::fullstring_setlength(expression, int32_t(text.size()), 1);
    for (size_t i = 0; i < text.size(); ++i) pmk::fullstring_set(expression, int32_t(i) + 1, uint8_t(text[i]));
    pmk::tFullString result = nullptr;
    (void)pmk::rnmk_insertable_parse(expression, result);
    pmk::fullstring_free(result);
    pmk::fullstring_free(expression);
  }
  return 0;
}
