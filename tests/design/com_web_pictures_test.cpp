// The design's web pictures end to end: a document's "draw_image" with a web address, the host's
// permission, the download from a server inside the test, the delivery into the element under the
// design lock and the change callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "design/com_draw_entries.h"
#include "design/com_obj_images.h"
#include "design/com_skins_model.h"
#include "framework/pmk_write_flow.h"
#include "images/pmk_bitmaps.h"
#include "platform/clock.h"
#include "platform/headless_windows.h"
#include "tests/design/container_fixtures.h"
#include "tests/support/http_test_server.h"

namespace {

using namespace dsn;
using std::chrono::milliseconds;

std::unique_ptr<rSkinClock> design_with(const std::string& image_tag) {
  const std::string text =
      "~\\dialora@clock\\\r\n~<minver = 1 >    2010 (R1)\r\n~<scdx = 380 >\r\n~<cofs = 0.12 >\r\n"
      "~<crad = 0.075 >\r\n~<zlen = 0.24 >\r\n~{spot <x=0.5;y=0.5>}\r\n~{initialize}\r\n~[back <group>]\r\n" +
      image_tag + "\r\n~]\r\n~\\\\";
  auto d = std::make_unique<rSkinClock>();
  pmk::cWriteFlow flow;
  EXPECT_TRUE(flow.CreateNew());
  EXPECT_TRUE(flow.Write(text.data(), int32_t(text.size())));
  EXPECT_TRUE(flow.Seek(0));
  EXPECT_TRUE(d->ReadFromFlow(&flow)) << d->ErrorText(0);
  return d;
}

// The cam element's picture, read under the design lock as the painters read it.
img::cBitmap* picture_of(rSkinClock& d) {
  d.Lock();
  const rDrawEntry* e = d.FindEntryByName("cam");
  img::cBitmap* picture =
      e != nullptr && e->element ? static_cast<rObjImage*>(e->element.get())->picture.get() : nullptr;
  d.Unlock();
  return picture;
}

struct web_fixture {
  platform::virtual_clock clock;
  platform::headless_window_system windows{clock};
  platform::scoped_window_system use{windows};
  test_support::http_test_server server;
};

TEST(DesignWebPictures, APermittedWebImageFetchesItsPictureAndTellsTheHost) {
  web_fixture f;
  test_support::http_reply reply;
  reply.body = design_test::solid_png(5, 4, 30, 60, 90);
  f.server.set("/cam.png", reply);
  auto d = design_with("~{draw_image <name=cam;x=0;y=0;width=1;height=1;webimg=yes;link=\"" +
                       f.server.url("/cam.png") + "\">}");
  EXPECT_TRUE(d->NeedsWebImages());
  std::atomic<int> changes{0};
  std::atomic<bool> change_on_main{false};
  const auto main_thread = std::this_thread::get_id();
  d->on_change = [&](void*) {
    if (std::this_thread::get_id() == main_thread) change_on_main = true;
    ++changes;
  };
  EXPECT_EQ(f.server.requests(), 0) << "nothing is fetched before the host allows it";
  d->AllowWebImages(true);
  const auto until = std::chrono::steady_clock::now() + milliseconds(5000);
  while (changes == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(2));
  ASSERT_EQ(changes, 1);
  EXPECT_FALSE(change_on_main) << "the change is told on the loader's thread; the host posts the redraw";
  img::cBitmap* picture = picture_of(*d);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 5);
  EXPECT_EQ(picture->Height(), 4);
  uint8_t r = 0, g = 0, b = 0;
  img::color_split_rgb(picture->GetPixel(2, 2), r, g, b);
  EXPECT_EQ(int(r), 30);
  EXPECT_EQ(int(g), 60);
  EXPECT_EQ(int(b), 90);
  EXPECT_EQ(f.server.requests(), 1);
  // The design goes away with its timer: nothing is left running.
  d.reset();
  EXPECT_TRUE(f.server.wait_idle(milliseconds(2000)));
}

TEST(DesignWebPictures, WithDownloadOffOrWithoutPermissionNothingIsFetched) {
  web_fixture f;
  const struct {
    const char* why;
    const char* switches;
    bool allow;
    bool needs;
  } rows[] = {
      {"download off", "webimg=yes;dowimg=no", true, false},
      {"not a web image", "webimg=no", true, false},
      {"no permission", "webimg=yes", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    auto d = design_with(std::string("~{draw_image <name=cam;x=0;y=0;width=1;height=1;") + r.switches +
                         ";link=\"" + f.server.url("/cam.png") + "\">}");
    EXPECT_EQ(d->NeedsWebImages(), r.needs);
    d->AllowWebImages(r.allow);
    const rDrawEntry* e = d->FindEntryByName("cam");
    ASSERT_TRUE(e != nullptr && e->element);
    EXPECT_EQ(static_cast<rObjImage*>(e->element.get())->web_timer, nullptr);
  }
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(f.server.requests(), 0);
}

TEST(DesignWebPictures, DestroyingTheDesignMidDownloadStopsWithoutADelivery) {
  web_fixture f;
  test_support::http_reply reply;
  reply.body = design_test::solid_png(2, 2, 1, 2, 3);
  reply.delay_ms = 10000;
  f.server.set("/slow.png", reply);
  auto d =
      design_with("~{draw_image <name=cam;x=0;y=0;width=1;height=1;webimg=yes;dorefr=yes;refr=0;link=\"" +
                  f.server.url("/slow.png") + "\">}");
  std::atomic<int> changes{0};
  d->on_change = [&](void*) { ++changes; };
  d->AllowWebImages(true);
  ASSERT_TRUE(f.server.wait_for_requests(1, milliseconds(5000)));
  const auto start = std::chrono::steady_clock::now();
  d.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_TRUE(f.server.wait_idle(milliseconds(2000)));
  EXPECT_EQ(changes, 0);
}

}  // namespace
