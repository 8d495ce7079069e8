#include "gui/nrv_web_images.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/pmk_memory_flow.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_bitmaps_image.h"
#include "images/pmk_colors.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_png.h"
#include "platform/clock.h"
#include "platform/headless_windows.h"
#include "tests/support/http_test_server.h"

namespace {

using gui::TURLImageTimer;
using gui::tWebImageKind;
using std::chrono::milliseconds;
using test_support::http_reply;
using test_support::http_test_server;

// A 6 × 4 picture of one colour, encoded by one of our codecs (the tests are about which decoder a
// download goes through, not about the codecs, which have their own tests).
std::string encoded_picture(img::cImage& codec, img::tColor color) {
  img::cImage source(6, 4, color);
  if (!source.CreatePicture()) return {};
  pmk::cMemoryFlow out;
  out.CreateNew();
  if (!codec.SaveFrom(&out, &source)) return {};
  std::string bytes(std::size_t(out.Size()), '\0');
  out.Seek(0);
  out.Read(bytes.data(), std::int32_t(bytes.size()));
  return bytes;
}

http_reply web_reply(std::string body, std::uint32_t delay_ms = 0) {
  http_reply r;
  r.body = std::move(body);
  r.delay_ms = delay_ms;
  return r;
}

// Waits in real time until the timer has no loader running.
bool wait_until_idle(TURLImageTimer& timer, milliseconds limit = milliseconds(5000)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (timer.Loading()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// What the delivery callback saw, written on the loader thread and read after it ended.
struct deliveries {
  std::atomic<int> count{0};
  std::atomic<std::uint32_t> first_pixel{0};
  std::atomic<bool> on_loader_thread{true};
  std::thread::id main_thread = std::this_thread::get_id();

  gui::tWebImageDelivery callback() {
    return [this](img::cBitmap* bitmap, TURLImageTimer*) {
      if (std::this_thread::get_id() == main_thread) on_loader_thread = false;
      if (count++ == 0) first_pixel = bitmap->GetPixel(2, 2);
      bitmap->Release();  // taken: the callee's to free
      return true;
    };
  }
};

struct web_images_fixture {
  platform::virtual_clock clock;
  platform::headless_window_system windows{clock};
  platform::scoped_window_system use{windows};
  http_test_server server;
};

TEST(WebImages, TheDecoderFollowsTheAddresssExtension) {
  const struct {
    const char* address;
    tWebImageKind kind;
  } rows[] = {
      {"http://cam.example/view/cam.PNG", tWebImageKind::png},  // letter case does not count
      {"http://cam.example/cam.png  ", tWebImageKind::png},     // nor trailing blanks
      {"http://cam.example/cam.Jng", tWebImageKind::jng},
      {"http://cam.example/cam.jpeg", tWebImageKind::jpeg},
      {"http://cam.example/cam.cgi", tWebImageKind::jpeg},         // a camera script
      {"http://cam.example/snapshot", tWebImageKind::jpeg},        // the last "." is the host's
      {"http://cam.example/cam.png?size=2", tWebImageKind::jpeg},  // the text after the last "."
      {"", tWebImageKind::none},                                   // nothing is fetched
  };
  for (const auto& r : rows) EXPECT_EQ(gui::web_image_kind(r.address), r.kind) << r.address;
}

TEST(WebImages, DownloadsAreDecodedByExtensionAndDeliveredOnTheLoaderThread) {
  web_images_fixture f;
  img::cImagePNG png;
  img::cImageJPEG jpeg(0, 95);
  const img::tColor orange = img::color_rgb(250, 120, 10);
  const std::string png_bytes = encoded_picture(png, orange);
  const std::string jpeg_bytes = encoded_picture(jpeg, orange);
  ASSERT_FALSE(png_bytes.empty());
  ASSERT_FALSE(jpeg_bytes.empty());
  f.server.set("/view/cam.PNG", web_reply(png_bytes));
  f.server.set("/cam.cgi", web_reply(jpeg_bytes));
  f.server.set("/png_as.cgi", web_reply(png_bytes));    // a PNG where a JPEG is expected
  f.server.set("/jpeg_as.png", web_reply(jpeg_bytes));  // and the other way round
  const struct {
    const char* path;
    int delivered;
    int tolerance;  // PNG keeps the colour exactly; a flat JPEG block comes back within a few steps
  } rows[] = {
      {"/view/cam.PNG", 1, 0}, {"/cam.cgi", 1, 4},     {"/png_as.cgi", 0, 0},
      {"/jpeg_as.png", 0, 0},  {"/missing.png", 0, 0},  // 404: no picture, no message
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    deliveries seen;
    int redraws = 0;
    {
      TURLImageTimer timer(f.server.url(r.path), "", "", 0, false, seen.callback(), [&] { ++redraws; });
      ASSERT_TRUE(wait_until_idle(timer));
      EXPECT_EQ(seen.count, r.delivered);
      EXPECT_TRUE(seen.on_loader_thread);
      // The redraw waits for the main loop; nothing ran on the loader thread.
      EXPECT_EQ(redraws, 0);
      f.windows.run_pending();
      EXPECT_EQ(redraws, r.delivered);
    }
    if (r.delivered == 0) continue;
    std::uint8_t red = 0, green = 0, blue = 0;
    img::color_split_rgb(seen.first_pixel, red, green, blue);
    EXPECT_NEAR(int(red), 250, r.tolerance);
    EXPECT_NEAR(int(green), 120, r.tolerance);
    EXPECT_NEAR(int(blue), 10, r.tolerance);
  }
}

TEST(WebImages, ARedrawPostedBeforeTheTimerWentAwayDoesNotRun) {
  web_images_fixture f;
  img::cImagePNG png;
  f.server.set("/cam.png", web_reply(encoded_picture(png, img::color_rgb(1, 2, 3))));
  deliveries seen;
  int redraws = 0;
  {
    TURLImageTimer timer(f.server.url("/cam.png"), "", "", 0, false, seen.callback(), [&] { ++redraws; });
    ASSERT_TRUE(wait_until_idle(timer));
    ASSERT_EQ(seen.count, 1);
  }
  f.windows.run_pending();
  EXPECT_EQ(redraws, 0);
}

TEST(WebImages, WithoutRefreshExactlyOneDownloadHappens) {
  web_images_fixture f;
  f.server.set("/cam.jpg", web_reply("not a picture"));
  deliveries seen;
  TURLImageTimer timer(f.server.url("/cam.jpg"), "", "", 0, false, seen.callback());
  ASSERT_TRUE(wait_until_idle(timer));
  f.windows.advance_milliseconds(60000);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(f.server.requests("/cam.jpg"), 1);
  EXPECT_EQ(seen.count, 0);
}

TEST(WebImages, RefreshZeroAsksEveryTenMillisecondsOnceTheLastDownloadEnded) {
  web_images_fixture f;
  f.server.set("/cam.jpg", web_reply("x"));
  deliveries seen;
  TURLImageTimer timer(f.server.url("/cam.jpg"), "", "", 0, true, seen.callback());
  for (int round = 1; round <= 5; ++round) {
    ASSERT_TRUE(f.server.wait_for_requests(round, milliseconds(5000)));
    ASSERT_TRUE(wait_until_idle(timer));
    // 9 ms of the 10 ms period: no new request yet.
    f.windows.advance_milliseconds(9);
    std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(f.server.requests(), round);
    f.windows.advance_milliseconds(1);
  }
  ASSERT_TRUE(f.server.wait_for_requests(6, milliseconds(5000)));
  ASSERT_TRUE(wait_until_idle(timer));
  ASSERT_TRUE(f.server.wait_idle(milliseconds(2000)));
  // One loader at a time: each download began after the one before it had ended.
  const auto done = f.server.finished();
  ASSERT_EQ(done.size(), 6u);
  for (std::size_t i = 1; i < done.size(); ++i) EXPECT_GE(done[i].began, done[i - 1].ended) << i;
}

TEST(WebImages, ASlowServerGivesOneMoreRoundPerRequestNotAnEndlessLoop) {
  web_images_fixture f;
  // The first answer takes a second, long enough for the timer events below to meet it even on a
  // busy machine; the later ones come at once.
  f.server.set("/cam.jpg", web_reply("x", 1000));
  deliveries seen;
  TURLImageTimer timer(f.server.url("/cam.jpg"), "", "", 1, true, seen.callback());
  ASSERT_TRUE(f.server.wait_for_requests(1, milliseconds(5000)));
  f.server.set("/cam.jpg", web_reply("x"));
  // Three timer events while the first download waits on the server: one more round, not three.
  f.windows.advance_milliseconds(1000);
  f.windows.advance_milliseconds(1000);
  f.windows.advance_milliseconds(1000);
  ASSERT_TRUE(timer.Loading());
  ASSERT_TRUE(f.server.wait_for_requests(2, milliseconds(5000)));
  ASSERT_TRUE(wait_until_idle(timer));
  // With the request consumed the loader rests until the next timer event; a flag that stayed set
  // would fetch again and again here.
  std::this_thread::sleep_for(milliseconds(700));
  EXPECT_EQ(f.server.requests(), 2);
  EXPECT_FALSE(timer.Loading());
  f.windows.advance_milliseconds(1000);
  ASSERT_TRUE(f.server.wait_for_requests(3, milliseconds(5000)));
  ASSERT_TRUE(wait_until_idle(timer));
  EXPECT_EQ(f.server.requests(), 3);
}

TEST(WebImages, DestroyingTheTimerMidDownloadStopsTheThreadWithoutACallback) {
  web_images_fixture f;
  img::cImagePNG png;
  // The server would answer with a good picture, but only after ten seconds.
  f.server.set("/cam.png", web_reply(encoded_picture(png, img::color_rgb(9, 9, 9)), 10000));
  for (const bool refresh : {false, true}) {
    SCOPED_TRACE(refresh ? "refreshing" : "once");
    deliveries seen;
    int redraws = 0;
    const int before = f.server.requests();
    auto timer = std::make_unique<TURLImageTimer>(f.server.url("/cam.png"), "", "", 0, refresh,
                                                  seen.callback(), [&] { ++redraws; });
    ASSERT_TRUE(f.server.wait_for_requests(before + 1, milliseconds(5000)));
    f.windows.advance_milliseconds(50);  // refreshing: timer events meet the running download
    const auto start = std::chrono::steady_clock::now();
    timer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    ASSERT_TRUE(f.server.wait_idle(milliseconds(2000)));
    EXPECT_TRUE(f.server.finished().back().peer_closed);
    f.windows.advance_milliseconds(100);
    f.windows.run_pending();
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(f.server.requests(), before + 1);
  }
}

}  // namespace
