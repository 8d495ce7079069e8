/*
 * Checks the registry that maps signature texts to functions creating encodings. encoding_attach
 * looks for a registered signature at the start of an open flow, has the matching kind created and
 * attaches it behind the signature; without a match the flow is viewed as plain units from its
 * first byte. The registry is global, so a fixture replaces it around each test, and the failure
 * test relies on that because it destroys the registry itself.
 */
#include "framework/pmk_encoding_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pmk_memory_flow.h"

using namespace pmk;

namespace {

int g_created = 0;
// The user pointer is the one given to encoding_register; a test passes a counter there to see
// which flows caused a creation. The new object belongs to whoever asked for it.
cEncoding* create_counted(void* user) {
  ++g_created;
  if (user != nullptr) ++*static_cast<int*>(user);
  return new cEncoding();
}
cEncoding* create_nothing(void*) { return nullptr; }

std::u32string text_of(cEncoding& e) {
  std::u32string t;
  for (int32_t i = 1; i <= e.Length(); ++i) t += static_cast<char32_t>(e.Get(i));
  return t;
}

cMemoryFlow flow_of(const std::string& bytes) { return cMemoryFlow::CreateFrom(bytes.data(), int64_t(bytes.size())); }

// Each test starts from empty registries of its own and leaves empty ones behind.
class EncodingRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    encoding_registry_destroy();
    encoding_registry_create();
  }
  void TearDown() override {
    encoding_registry_destroy();
    // Needed also after a test that destroyed the registry: the second destroy does nothing, and
    // whatever runs next finds a registry again.
    encoding_registry_create();
  }
};

TEST_F(EncodingRegistry, WithoutKindsEveryFlowIsAttachedAsUcs) {
  const std::string bytes = "~{cp<#UTF-8>}text";
  cMemoryFlow flow = flow_of(bytes);
  ASSERT_TRUE(flow.Open());
  // Starts off non-zero so that success has to write 0.
  int32_t error = 99;
  std::unique_ptr<cEncoding> e(encoding_attach(&flow, 1, "", error));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(e->Length(), int32_t(bytes.size()));
  EXPECT_TRUE(e->IsReadOnly());
  EXPECT_EQ(e->Get(1), '~');

  std::unique_ptr<cEncoding> wide(encoding_attach(&flow, 2, "", error));
  ASSERT_NE(wide, nullptr);
  // 17 bytes make 8 units of 2 bytes; the odd byte is left out.
  EXPECT_EQ(wide->Length(), int32_t(bytes.size() / 2));

  // An explicit name is looked up among the registered kinds, so it fails here although the flow
  // starts with this very text.
  EXPECT_EQ(encoding_attach(&flow, 1, "~{cp<#UTF-8>}", error), nullptr);
  EXPECT_EQ(error, errEncoding_NotFound);
  EXPECT_EQ(encoding_attach(&flow, 3, "", error), nullptr);
  EXPECT_EQ(error, errEncoding_WrongInputParameters);
  EXPECT_EQ(encoding_create(encoding_default()), nullptr);
  ASSERT_TRUE(flow.Close());
  EXPECT_EQ(encoding_attach(&flow, 1, "", error), nullptr);
  EXPECT_EQ(error, errEncoding_WrongInputParameters);
  EXPECT_EQ(encoding_attach(nullptr, 1, "", error), nullptr);
  EXPECT_EQ(error, errEncoding_WrongInputParameters);
}

TEST_F(EncodingRegistry, SignatureAtTheStartSelectsTheKindAndIsSkipped) {
  int made = 0;
  const int32_t first = encoding_register("SIG", create_counted, &made);
  const int32_t second = encoding_register("SIGMA", create_counted, &made);
  const int32_t third = encoding_register("AB", create_counted, &made);
  EXPECT_GE(first, 1);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(encoding_register("SIG", create_counted, nullptr), errEncoding_SignatureExists);
  EXPECT_EQ(encoding_register("", create_counted, nullptr), errEncoding_WrongInputParameters);
  EXPECT_EQ(encoding_register("X", nullptr, nullptr), errEncoding_WrongInputParameters);

  struct Case {
    std::string bytes;
    int made;
    std::u32string text;
  };
  // In "SIGabc" the 'a' rules out SIGMA but SIG is already complete, so 3 bytes are skipped.
  // "SIxy" matches two bytes and then nothing, so the bytes compared during the search must be
  // part of the text again.
  const Case cases[] = {
      {"SIGabc", 1, U"abc"},  // the shorter of two signatures that begin alike
      {"ABxy", 1, U"xy"},
      {"SIxy", 0, U"SIxy"},  // a partial signature is no signature
      {"SI", 0, U"SI"},
      {"", 0, U""},
  };
  for (const auto& c : cases) {
    made = 0;
    cMemoryFlow flow = flow_of(c.bytes);
    ASSERT_TRUE(flow.Open());
    int32_t error = 99;
    std::unique_ptr<cEncoding> e(encoding_attach(&flow, 1, "", error));
    ASSERT_NE(e, nullptr) << c.bytes;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(made, c.made) << c.bytes;
    EXPECT_EQ(text_of(*e), c.text) << c.bytes;
  }

  std::unique_ptr<cEncoding> byHandle(encoding_create(second));
  EXPECT_NE(byHandle, nullptr);
  EXPECT_EQ(encoding_create(9999), nullptr);

  // Named explicitly, the kind is attached to the whole flow.
  const std::string bytes = "SIGabc";
  cMemoryFlow flow = flow_of(bytes);
  ASSERT_TRUE(flow.Open());
  int32_t error = 0;
  std::unique_ptr<cEncoding> named(encoding_attach(&flow, 1, "SIGMA", error));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(text_of(*named), U"SIGabc");
}

TEST_F(EncodingRegistry, FailuresAreReportedAsCodes) {
  ASSERT_GE(encoding_register("NONE", create_nothing, nullptr), 1);
  const std::string bytes = "NONE!";
  cMemoryFlow flow = flow_of(bytes);
  ASSERT_TRUE(flow.Open());
  int32_t error = 0;
  EXPECT_EQ(encoding_attach(&flow, 1, "", error), nullptr);
  EXPECT_EQ(error, errEncoding_CantCreate);
  EXPECT_EQ(encoding_attach(&flow, 1, "NONE", error), nullptr);
  EXPECT_EQ(error, errEncoding_CantCreate);

  encoding_registry_destroy();
  encoding_registry_destroy();  // nothing twice
  // Without a registry both ways of choosing a kind report a system failure, not a missing kind.
  EXPECT_EQ(encoding_attach(&flow, 1, "", error), nullptr);
  EXPECT_EQ(error, errEncoding_SystemFailure);
  EXPECT_EQ(encoding_attach(&flow, 1, "NONE", error), nullptr);
  EXPECT_EQ(error, errEncoding_SystemFailure);
  EXPECT_EQ(encoding_register("A", create_counted, nullptr), errEncoding_SystemFailure);
  EXPECT_EQ(encoding_create(1), nullptr);
}

TEST_F(EncodingRegistry, CloneOfTheRegistryOwnsItsSignatures) {
  ASSERT_GE(encoding_register("ONE", create_counted, nullptr), 1);
  ASSERT_GE(encoding_register("TWO", create_counted, nullptr), 1);
  std::unique_ptr<cArray> copy(gEncodingEntries->Clone());
  ASSERT_NE(copy, nullptr);
  auto* entries = dynamic_cast<cEncodingEntry*>(copy.get());
  ASSERT_NE(entries, nullptr);
  bool whole = false;
  // "TW" begins a signature without completing one: an entry comes back, but whole is false.
  ASSERT_NE(entries->FindPrefix("TW", whole), nullptr);
  EXPECT_FALSE(whole);
  // Both entries were found under the text "ONE", so this compares addresses: equal ones would
  // mean that the clone shares storage with the registry it was copied from.
  EXPECT_NE(entries->FindExact("ONE")->signature, gEncodingEntries->FindExact("ONE")->signature);
}
}  // namespace
