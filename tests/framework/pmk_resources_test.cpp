#include "framework/pmk_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pmk_convert.h"

using namespace pmk;

namespace {

const char kDesign[] = "first design";
const char kOther[] = "second design";
const char kLogo[] = "logo";

// Each test starts and ends without a registry.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override { resources_free(); }
  void TearDown() override { resources_free(); }
};

TEST_F(Resources, FindBeforeAnyRegistrationIsNil) {
  EXPECT_EQ(gResources, nullptr);
  EXPECT_EQ(resource_find("..\\ec.dl"), nullptr);
}

TEST_F(Resources, FirstRegistrationOfANameStays) {
  rResourceEntry* first = resource_register("..\\ec.dl", kDesign, sizeof kDesign);
  ASSERT_NE(first, nullptr);
  // A second registration under the same key form changes nothing and answers the first entry.
  EXPECT_EQ(resource_register("..\\ec.dl", kOther, sizeof kOther), first);
  EXPECT_EQ(resource_register("..\\EC.DL ", kOther, sizeof kOther), first);
  EXPECT_EQ(gResources->Count(), 1u);
  EXPECT_EQ(first->data, kDesign);
  EXPECT_EQ(first->size, static_cast<int32_t>(sizeof kDesign));
  EXPECT_STREQ(first->name, "..\\ec.dl");
}

TEST_F(Resources, LookupIgnoresCaseAndTrailingBlanksOnly) {
  ASSERT_NE(resource_register("..\\ec.dl", kDesign, sizeof kDesign), nullptr);
  ASSERT_NE(resource_register("..\\digit_i0.svg", kLogo, sizeof kLogo), nullptr);
  struct Case {
    std::string name;
    const void* data;  // nil: not found
  };
  const Case cases[] = {
      {"..\\ec.dl", kDesign},
      {"..\\EC.DL  ", kDesign},               // upper case and two trailing blanks
      {"..\\Ec.Dl", kDesign},
      {std::string("..\\ec.dl\0\0", 10), kDesign},  // trailing zero characters go with the blanks
      {" ..\\ec.dl", nullptr},                // leading blanks must match
      {"..\\ec.d", nullptr},
      {"..\\ec.dlx", nullptr},
      {"ec.dl", nullptr},                     // the folder prefix is part of the name
      {"..\\DIGIT_I0.SVG", kLogo},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rResourceEntry* e = resource_find(c.name);
    if (c.data == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->data, c.data);
    }
  }
}

TEST_F(Resources, RegisteredNameWithTrailingBlankIsFoundWithout) {
  ASSERT_NE(resource_register("..\\logo.png ", kLogo, sizeof kLogo), nullptr);
  EXPECT_NE(resource_find("..\\LOGO.PNG"), nullptr);
}

TEST_F(Resources, FindAnswersFirstInRegistrationOrder) {
  // Distinct names whose key forms agree cannot both register, so the order shows through Find on a
  // registry filled directly.
  cResources list;
  auto* a = static_cast<rResourceEntry*>(list.Append(2));
  ASSERT_NE(a, nullptr);
  auto* b = a->next;
  ASSERT_NE(b, nullptr);
  char first[] = "x.svg";
  char second[] = "X.SVG";
  a->name = first;
  b->name = second;
  EXPECT_EQ(list.Find("x.svg "), a);
  a->name = nullptr;  // not owned by the list
  b->name = nullptr;
}

TEST_F(Resources, RejectsNegativeSizeAndMissingBytes) {
  EXPECT_EQ(resource_register("a", kDesign, -1), nullptr);
  EXPECT_EQ(resource_register("b", nullptr, 4), nullptr);
  EXPECT_NE(resource_register("empty", nullptr, 0), nullptr);
}

TEST_F(Resources, CloneOwnsCopiesOfTheNames) {
  ASSERT_NE(resource_register("..\\ec.dl", kDesign, sizeof kDesign), nullptr);
  ASSERT_NE(resource_register("..\\logo.png", kLogo, sizeof kLogo), nullptr);
  cArray* copy = gResources->Clone();
  ASSERT_NE(copy, nullptr);
  auto* clone = dynamic_cast<cResources*>(copy);
  ASSERT_NE(clone, nullptr);
  const rResourceEntry* original = resource_find("..\\logo.png");
  const rResourceEntry* cloned = clone->Find("..\\logo.png");
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned->name, original->name);
  EXPECT_EQ(cloned->data, kLogo);
  // The registry's names go with it; the clone's must stay readable (ASan checks the reads).
  resources_free();
  EXPECT_STREQ(clone->Find("..\\ec.dl")->name, "..\\ec.dl");
  EXPECT_EQ(clone->Count(), 2u);
  delete clone;
}

TEST_F(Resources, CloneIntoExistingRegistryReplacesItsEntries) {
  ASSERT_NE(resource_register("..\\ec.dl", kDesign, sizeof kDesign), nullptr);
  cResources target;
  auto* old = static_cast<rResourceEntry*>(target.Append(1));
  ASSERT_NE(old, nullptr);
  old->name = pchar_duplicate("stale");  // owned by the target and freed when it is cleared
  EXPECT_EQ(gResources->Clone(&target), &target);
  EXPECT_EQ(target.Count(), 1u);
  EXPECT_NE(target.Find("..\\ec.dl"), nullptr);
  EXPECT_EQ(target.Find("stale"), nullptr);
}

TEST_F(Resources, CloneRefusesATargetThatWouldNotOwnTheNames) {
  ASSERT_NE(resource_register("..\\ec.dl", kDesign, sizeof kDesign), nullptr);
  cArray plain(sizeof(rResourceEntry), 6, 1);
  EXPECT_EQ(gResources->Clone(&plain), nullptr);
  EXPECT_EQ(gResources->LastError(), errPreCondition);
  EXPECT_EQ(plain.Count(), 0u);
}

}  // namespace
