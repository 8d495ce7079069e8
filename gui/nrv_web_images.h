// Web images: a picture a clock design takes from the web and fetches again at a refresh interval (a
// web-camera view). TURLImageTimer owns one such source: it starts a download at once and, when
// refreshing, again on each of its timer events; each download runs on a TURLImageLoader thread that
// fetches the address with HTTP GET (platform/http.h), decodes the answer as JPEG, PNG or JNG by the
// address's extension and hands the bitmap to the design's delivery callback on that thread. The
// design's image element makes one timer per web picture and destroys it with itself.
//   TURLImageTimer timer("http://cam.example/now.jpg", "", "", 60, true,
//                        [&](img::cBitmap* b, TURLImageTimer* t) { return design.DeliverWebImage(b, t); },
//                        [&] { scene.Invalidate(); });   // on the main loop, after a delivery
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/http.h"
#include "platform/window_system.h"
#include "render/mutex_lock.h"

namespace img {
class cBitmap;
}

namespace gui {

class TURLImageTimer;
class TURLImageLoader;

// Runs on the loader thread with the loader's lock held; true when it took the bitmap (then it is the
// callee's to Release). A false answer, or a raise, leaves the bitmap to the loader, which frees it.
using tWebImageDelivery = std::function<bool(img::cBitmap* bitmap, TURLImageTimer* timer)>;
// Runs on the main loop after a delivery was taken, and only while its timer lives: the place to ask
// for a redraw, since nothing may paint on the loader thread.
using tWebImageDelivered = std::function<void()>;

// The decoder a download goes through, chosen by the address's extension.
enum class tWebImageKind : std::uint8_t { none, jpeg, png, jng };
// The text from the address's last "." on, compared without letter case and trailing blanks: ".jpg"
// and ".jpeg" JPEG, ".png" PNG, ".jng" JNG; any other extension or none (a camera script) JPEG. An
// empty address fetches nothing (none).
tWebImageKind web_image_kind(std::string_view address);
// A downloaded document decoded as that kind (JPEG at quality 85, PNG, JNG); nil when it does not
// decode or the kind is none. The caller owns one reference (Release).
img::cBitmap* web_image_decode(tWebImageKind kind, const std::uint8_t* data, std::size_t size);

class TURLImageTimer {
 public:
  // Starts the first download at once. With refresh, a window-system timer asks again every
  // refresh_seconds × 1000 ms (10 ms for 0 seconds). Without a window system only the first download
  // happens.
  TURLImageTimer(std::string address, std::string proxy_host, std::string proxy_port,
                 std::int32_t refresh_seconds, bool refresh, tWebImageDelivery delivery,
                 tWebImageDelivered delivered = {});
  // Stops the timer, stops the running loader (its download is aborted, no callback reaches the owner
  // any more) and waits for its thread. Must not be called under a lock the delivery callback takes.
  ~TURLImageTimer();
  TURLImageTimer(const TURLImageTimer&) = delete;
  TURLImageTimer& operator=(const TURLImageTimer&) = delete;

  // The timer event: with a loader running, asks it for one more round when it ends; else starts a
  // new loader.
  void Request();
  // A loader is running.
  bool Loading();
  const std::string& Address() const { return mAddress; }
  std::int32_t RefreshSeconds() const { return mRefreshSeconds; }
  bool Refresh() const { return mRefresh; }

 private:
  friend class TURLImageLoader;
  // Asked by the loader after each round, on its thread under its lock: true (and the again flag
  // cleared) when a request came meanwhile, else the loader is marked ended. A request made while a
  // download runs buys exactly one more round.
  bool NextRound();

  rnd::TMutexLock mLock;                     // guards the loader fields and the again flag
  std::unique_ptr<TURLImageLoader> mLoader;  // the newest loader, running or ended
  bool mLoaderRunning = false;
  bool mAgain = false;
  const std::string mAddress, mProxyHost, mProxyPort;
  const std::int32_t mRefreshSeconds;
  const bool mRefresh;
  const tWebImageDelivery mDelivery;
  const tWebImageDelivered mDelivered;
  platform::timer_id mTimer = 0;
  // Read by work posted to the main loop: false once the timer is gone, so a late post does nothing.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// One download thread of a timer: rounds of GET, decode and delivery while the timer asks again.
class TURLImageLoader {
 public:
  TURLImageLoader(TURLImageTimer* timer, std::shared_ptr<bool> alive);
  // Waits for the thread; a running loader must be stopped first.
  ~TURLImageLoader();
  TURLImageLoader(const TURLImageLoader&) = delete;
  TURLImageLoader& operator=(const TURLImageLoader&) = delete;

  void Start();
  // Detaches it from its timer: no callback any more, the transfer aborted, no further round.
  void Stop();
  void Join();

 private:
  void Run();
  void Round();

  rnd::TMutexLock mLock;  // guards the timer link and the callbacks
  TURLImageTimer* mTimer;
  const std::string mAddress, mProxyHost, mProxyPort;
  tWebImageDelivery mDelivery;
  tWebImageDelivered mDelivered;
  std::shared_ptr<bool> mAlive;
  platform::http_abort mAbort;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

}  // namespace gui
