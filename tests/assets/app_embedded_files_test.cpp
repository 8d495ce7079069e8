// The built-in files in the embedded-file registry: every name of the start-up tables, in their
// order, found whatever the letter case, with the bytes of the generated tables; the design container
// that the build packs comes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/app_embedded_files.h"
#include "framework/pmk_resources.h"
#include "tests/assets/assets_test_support.h"

namespace {

// The registry's names in the order the program body registers them.
const std::vector<std::string> kRegisteredOrder = {
    "..\\ec.dl",
    "..\\page-back-nrv.jpg",
    "..\\qa-logo-co+slog.svg",
    "..\\digit_i0.svg",
    "..\\digit_i1.svg",
    "..\\digit_i2.svg",
    "..\\digit_i3.svg",
    "..\\digit_i4.svg",
    "..\\digit_i5.svg",
    "..\\digit_i6.svg",
    "..\\digit_i7.svg",
    "..\\digit_i8.svg",
    "..\\digit_i9.svg",
    "..\\digit_idot.svg",
    "..\\digit_n0.svg",
    "..\\digit_n1.svg",
    "..\\digit_n2.svg",
    "..\\digit_n3.svg",
    "..\\digit_n4.svg",
    "..\\digit_n5.svg",
    "..\\digit_n6.svg",
    "..\\digit_n7.svg",
    "..\\digit_n8.svg",
    "..\\digit_n9.svg",
    "..\\digit_ndot.svg",
    "..\\dlg_confirmation.png",
    "..\\dlg_custom.png",
    "..\\dlg_error.png",
    "..\\dlg_information.png",
    "..\\dlg_warning.png",
    "..\\head_color.png",
    "..\\head_info.png",
    "..\\head_print.png",
    "..\\down_alladd.png",
    "..\\down_alldel.png",
    "..\\down_hdd.png",
    "..\\down_tabadd.png",
    "..\\down_tabdel.png",
    "..\\menu_help2.png",
    "..\\tool_preview.png",
};

std::vector<std::string> registry_names() {
  std::vector<std::string> out;
  if (pmk::gResources == nullptr) return out;
  for (void* e = pmk::gResources->First(); e != nullptr; e = pmk::gResources->Next(e)) {
    out.emplace_back(static_cast<pmk::rResourceEntry*>(e)->name);
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return s;
}

TEST(EmbeddedFiles, RegisteredInTheStartUpOrder) { EXPECT_EQ(registry_names(), kRegisteredOrder); }

TEST(EmbeddedFiles, FoundInAnyLetterCaseAndWithTrailingBlanks) {
  std::vector<app::rEmbeddedFile> all;
  for (const auto& f : app::embedded_design()) all.push_back(f);
  for (const auto& f : app::embedded_drawings()) all.push_back(f);
  for (const auto& f : app::embedded_pictures()) all.push_back(f);
  ASSERT_EQ(all.size(), kRegisteredOrder.size());
  for (const app::rEmbeddedFile& f : all) {
    for (const std::string& asked : {std::string(f.name), upper(f.name), std::string(f.name) + "  "}) {
      const pmk::rResourceEntry* e = pmk::resource_find(asked);
      ASSERT_NE(e, nullptr) << asked;
      EXPECT_EQ(e->data, f.data) << asked;  // the program's own bytes, not a copy
      EXPECT_EQ(e->size, f.size) << asked;
      EXPECT_GT(e->size, 100) << asked;
    }
  }
  // Without the prefix a name is another name.
  EXPECT_EQ(pmk::resource_find("digit_n0.svg"), nullptr);
}

TEST(EmbeddedFiles, TheDesignContainerIsTheProgramsOwnBytes) {
  ASSERT_EQ(app::embedded_design().size(), 1u);
  const app::rEmbeddedFile& design = app::embedded_design()[0];
  for (const char* asked : {"..\\ec.dl", "..\\EC.DL"}) {
    const pmk::rResourceEntry* e = pmk::resource_find(asked);
    ASSERT_NE(e, nullptr) << asked;
    EXPECT_EQ(e->data, design.data) << asked;
  }
  // A container starts with its header's length and text.
  const std::string header = "~{Runemark <format=\"Dialora\";version=1.0>}";
  ASSERT_GT(design.size, int32_t(header.size()) + 1);
  EXPECT_EQ(design.data[0], header.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(design.data) + 1, header.size()), header);
}

TEST(EmbeddedFiles, RegisteringAgainChangesNothing) {
  const std::vector<std::string> before = registry_names();
  const pmk::rResourceEntry* first = pmk::resource_find("..\\digit_i0.svg");
  app::app_register_embedded_files();
  EXPECT_EQ(registry_names(), before);
  EXPECT_EQ(pmk::resource_find("..\\digit_i0.svg"), first);
}

}  // namespace
