// Random edits checked against a plain model: the container against a vector of
// entry addresses, the memory and file streams against a string. They catch
// relayout and chunk-boundary faults that hand-picked cases miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/pmk_array.h"
#include "framework/pmk_array_iterator.h"
#include "framework/pmk_file_flow.h"
#include "framework/pmk_memory_flow.h"
#include "tests/support/framework_names.h"
#include "tests/support/temp_folder.h"

using namespace pmk;

// Each combination of mode and class gets its own run of edits. The model keeps every entry's
// address in order and tags keeps the serial written into it, so both a moved entry and a damaged
// payload show up. The generator is seeded once with a fixed number, so a failure repeats exactly.
TEST(ArrayModel, RandomEditsKeepOrderAddressesLinksAndCursor) {
  std::mt19937 rng(7);
  // Bit 1 of mode goes with the checks of Next, bit 2 with those of Prev; mode 0 has neither.
  for (int mode = 0; mode < 4; ++mode)
    for (int cls : {5, 6}) {
      // The 24 bytes of an entry include its links, so the payload is 24 minus LinkBytes.
      cArray a(24, cls, mode);
      std::vector<void *> model;
      uint32_t serial = 0;
      auto tag = [&](void *e) { return *reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(a.Data(e))); };
      std::vector<uint32_t> tags;
      for (int step = 0; step < 1200; ++step) {
        // Four in ten steps append, three insert and three delete. Adds outnumber deletes, so the
        // array keeps growing over the run.
        int op = rng() % 10;
        uint32_t n = 1 + rng() % 40;
        if (op < 4) {
          void *f = a.Append(n);
          ASSERT_NE(f, nullptr);
          for (uint32_t i = 0; i < n; ++i) {
            // Positions count from 1: with 10 entries after appending 3, the new ones are 8, 9 and
            // 10.
            void *e = a.Get(a.Count() - n + 1 + i);
            *reinterpret_cast<uint32_t *>(a.Data(e)) = ++serial;
            model.push_back(e);
            tags.push_back(serial);
          }
        } else if (op < 7) {
          // The position may be one past the last entry, which inserts at the end.
          uint32_t pos = 1 + rng() % (model.size() + 1);
          void *f = a.Insert(pos, n);
          ASSERT_NE(f, nullptr);
          if (pos > model.size()) pos = model.size() + 1;
          for (uint32_t i = 0; i < n; ++i) {
            void *e = a.Get(pos + i);
            // Inserted entries must arrive zeroed; this has to be checked before the serial is
            // written.
            for (int b = 0; b < 24 - (int)a.LinkBytes(); ++b)
              ASSERT_EQ(static_cast<uint8_t *>(a.Data(e))[b], 0);
            *reinterpret_cast<uint32_t *>(a.Data(e)) = ++serial;
            model.insert(model.begin() + pos - 1 + i, e);
            tags.insert(tags.begin() + pos - 1 + i, serial);
          }
        } else if (!model.empty()) {
          uint32_t pos = 1 + rng() % model.size();
          ASSERT_TRUE(a.Delete(pos, n));
          // Delete accepts a count that runs past the end and removes what is there: 10 entries,
          // position 8 and n = 5 remove 3.
          uint32_t k = std::min<uint32_t>(n, model.size() - pos + 1);
          model.erase(model.begin() + pos - 1, model.begin() + pos - 1 + k);
          tags.erase(tags.begin() + pos - 1, tags.begin() + pos - 1 + k);
        }
        ASSERT_EQ(a.Count(), model.size());
        // The full walk costs time in proportion to the array, so it runs every 50 steps and on
        // each of the last nine; the count is compared on every step.
        if (step % 50 == 0 || step > 1190) {
          for (size_t i = 0; i < model.size(); ++i) {
            // Equal addresses mean that edits elsewhere did not move the entry, so pointers to
            // entries stay usable.
            ASSERT_EQ(a.Get(i + 1), model[i]);
            ASSERT_EQ(tag(model[i]), tags[i]);
          }
          if (mode & 1) {
            void *e = a.First();
            for (size_t i = 0; i < model.size(); ++i) {
              ASSERT_EQ(e, model[i]);
              e = a.Next(e);
            }
            ASSERT_EQ(e, nullptr);
          }
          if (mode & 2) {
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(a.Prev(model[i]), i ? model[i - 1] : nullptr);
          }
          // The iterator must give the same order in every mode, with or without links.
          cArrayIterator it(&a);
          for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(it.Next(), model[i]);
          ASSERT_EQ(it.Next(), nullptr);
          if (!model.empty()) {
            cArrayIterator r(&a);
            ASSERT_EQ(r.Last(), model.back());
            // With 3 entries i takes 2 and 1, checking the second and then the first; Last has
            // already returned the third.
            for (size_t i = model.size(); i-- > 1;) ASSERT_EQ(r.Prev(), model[i - 1]);
          }
        }
      }
      // The comparison receives the start of each entry and not its data, so it skips the link
      // bytes itself.
      ASSERT_TRUE(a.Sort([&](const void *x, const void *y) {
        uint32_t p = *reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(x) + a.LinkBytes());
        uint32_t q = *reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(y) + a.LinkBytes());
        return p < q ? -1 : p > q;
      }));
      // Serials are unique, so there is just one right order. From here on the old addresses are
      // no longer compared.
      std::sort(tags.begin(), tags.end());
      for (size_t i = 0; i < tags.size(); ++i) ASSERT_EQ(tag(a.Get(i + 1)), tags[i]);
      if (mode & 1) {
        void *e = a.First();
        for (size_t i = 0; i < tags.size(); ++i) {
          ASSERT_EQ(tag(e), tags[i]);
          e = a.Next(e);
        }
        ASSERT_EQ(e, nullptr);
      }
      if (mode & 2) {
        for (size_t i = 1; i <= tags.size(); ++i) ASSERT_EQ(a.Prev(a.Get(i)), i > 1 ? a.Get(i - 1) : nullptr);
      }
    }
}
// How one stream is edited at random: how many steps, how large a piece, how large SetSize may
// make it, and whether Crop and the position after Insert, Delete, SetSize and Crop are checked
// (the file stream documents where it leaves its position).
struct EditPlan {
  int steps;
  // Exclusive: a piece has 0 to max_piece - 1 bytes, so empty edits occur too.
  int32_t max_piece;
  int64_t max_size;
  bool with_crop_and_positions;
};

// Applies random writes, inserts, deletes, reads, resizes (and crops) to a stream and the same
// edits to a string, checking the stream against the string after each step.
void RandomEdits(cFlow& f, std::string& model, std::mt19937& rng, const EditPlan& plan) {
  const bool positions = plan.with_crop_and_positions;
  for (int step = 0; step < plan.steps; ++step) {
    int op = rng() % (positions ? 7 : 6);
    int32_t n = rng() % plan.max_piece;
    // May equal the size, so edits right at the end are covered.
    int64_t off = model.empty() ? 0 : rng() % (model.size() + 1);
    std::string data(n, 0);
    for (auto &ch : data) ch = 'a' + rng() % 26;
    if (op <= 1) {
      ASSERT_TRUE(f.Seek(off));
      ASSERT_TRUE(f.Write(data.data(), n));
      // A write overwrites what is there and extends the rest: size 10, offset 8 and 5 bytes
      // replace 2 and give size 13.
      model.replace(off, std::min<size_t>(n, model.size() - off), data);
    } else if (op == 2) {
      ASSERT_TRUE(f.Insert(n, off));
      // The opened gap must read as zeros.
      model.insert(off, std::string(n, 0));
      if (positions) { ASSERT_EQ(f.Curr(), off); }
    } else if (op == 3) {
      // The count is cut to the bytes behind the offset, so Delete is never asked to go past the
      // end; it may be 0.
      int32_t k = std::min<int64_t>(n, model.size() - off);
      ASSERT_TRUE(f.Delete(k, off)) << k << " " << off;
      model.erase(off, k);
      if (positions) { ASSERT_EQ(f.Curr(), off); }
    } else if (op == 4 && !model.empty()) {
      int32_t k = std::min<int64_t>(n, model.size() - off);
      if (k > 0) {
        ASSERT_TRUE(f.Seek(off));
        std::string got(k, 0);
        ASSERT_TRUE(f.Read(got.data(), k));
        ASSERT_EQ(got, model.substr(off, k));
      }
    } else if (op == 5) {
      int64_t ns = rng() % plan.max_size;
      ASSERT_TRUE(f.SetSize(ns));
      // Growing must fill with zeros, just as resize does here.
      model.resize(ns, 0);
      if (positions) { ASSERT_EQ(f.Curr(), 0); }
    } else if (op == 6) {
      // Crop takes bytes off the end and leaves the position at the new end.
      int64_t k = std::min<int64_t>(n, model.size());
      ASSERT_TRUE(f.Crop(k));
      model.resize(model.size() - k);
      ASSERT_EQ(f.Curr(), (int64_t)model.size());
    }
    ASSERT_EQ(f.Size(), (int64_t)model.size());
  }
}

TEST(FlowModel, RandomEditsOfAMemoryFlowMatchAString) {
  std::mt19937 rng(3);
  for (int64_t step0 : {0, 7, 6552}) {
    cMemoryFlow f = cMemoryFlow::CreateLimited(nullptr, 0, 0, step0 ? step0 : 1);
    ASSERT_TRUE(f.Open());
    std::string model;
    RandomEdits(f, model, rng, {800, 50, 300, false});
    if (HasFatalFailure()) return;
    std::string all(model.size(), 0);
    ASSERT_TRUE(f.Seek(0));
    // Reads everything in one piece, across whatever chunks the edits left behind.
    if (!model.empty()) { ASSERT_TRUE(f.Read(all.data(), all.size())); }
    ASSERT_EQ(all, model);
  }
}

TEST(FlowModel, RandomEditsOfAFileFlowMatchAString) {
  std::mt19937 rng(5);
  test_support::temp_folder folder;
  std::string name = platform_test::framework_form(folder.write("r.bin", ""));
  cFileFlow f(name, 3);
  ASSERT_TRUE(f.Open());
  std::string model;
  RandomEdits(f, model, rng, {400, 3000, 20000, true});
  if (HasFatalFailure()) return;
  // The file is compared from disk, so it must be closed first for all its data to have arrived
  // there.
  f.Close();
  EXPECT_EQ(folder.read("r.bin"), model);
}
