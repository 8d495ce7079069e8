#include "gui/nrv_web_images.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include "framework/pmk_exception.h"
#include "framework/pmk_memory_flow.h"
#include "images/pmk_bitmaps.h"
#include "images/pmk_jng.h"
#include "images/pmk_jpeg.h"
#include "images/pmk_png.h"

namespace gui {
namespace {

bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::unique_ptr<img::cImage> make_decoder(tWebImageKind kind) {
  switch (kind) {
    case tWebImageKind::png:
      return std::make_unique<img::cImagePNG>();
    case tWebImageKind::jng:
      return std::make_unique<img::cImageJNG>();
    case tWebImageKind::jpeg:
      return std::make_unique<img::cImageJPEG>(0, 85);
    case tWebImageKind::none:
      break;
  }
  return nullptr;
}

}  // namespace

tWebImageKind web_image_kind(std::string_view address) {
  if (address.empty()) return tWebImageKind::none;
  std::string_view extension;
  const std::size_t dot = address.rfind('.');
  if (dot != std::string_view::npos) extension = address.substr(dot);
  while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
  if (same_without_case(extension, ".png")) return tWebImageKind::png;
  if (same_without_case(extension, ".jng")) return tWebImageKind::jng;
  return tWebImageKind::jpeg;  // ".jpg", ".jpeg", a camera script, no extension at all
}

img::cBitmap* web_image_decode(tWebImageKind kind, const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<img::cImage> image = make_decoder(kind);
  if (!image || size > std::size_t(INT64_MAX)) return nullptr;
  pmk::cMemoryFlow flow = pmk::cMemoryFlow::CreateFrom(data, std::int64_t(size));
  if (!flow.Open() || !image->Open(&flow)) return nullptr;
  return image->DetachBitmap();
}

// --- TURLImageTimer

TURLImageTimer::TURLImageTimer(std::string address, std::string proxy_host, std::string proxy_port,
                               std::int32_t refresh_seconds, bool refresh, tWebImageDelivery delivery,
                               tWebImageDelivered delivered)
    : mAddress(std::move(address)),
      mProxyHost(std::move(proxy_host)),
      mProxyPort(std::move(proxy_port)),
      mRefreshSeconds(refresh_seconds),
      mRefresh(refresh),
      mDelivery(std::move(delivery)),
      mDelivered(std::move(delivered)) {
  Request();
  if (mRefresh) {
    // A negative interval makes no sense as a period; it is read as "as often as possible", like 0.
    const std::uint32_t interval =
        refresh_seconds > 0
            ? std::uint32_t(std::min<std::int64_t>(std::int64_t(refresh_seconds) * 1000, INT32_MAX))
            : 10;
    mTimer = platform::current_window_system().start_timer(interval, [this] { Request(); });
  }
}

TURLImageTimer::~TURLImageTimer() {
  if (mTimer != 0) platform::current_window_system().stop_timer(mTimer);
  *mAlive = false;
  // The loader is taken under the timer's lock but stopped outside it: the loader holds its own lock
  // while it calls back into the timer (loader before timer), so stopping it under ours could deadlock.
  std::unique_ptr<TURLImageLoader> loader;
  {
    std::lock_guard<rnd::TMutexLock> hold(mLock);
    loader = std::move(mLoader);
    mLoaderRunning = false;
  }
  if (loader) {
    loader->Stop();
    loader->Join();
  }
}

void TURLImageTimer::Request() {
  std::unique_ptr<TURLImageLoader> ended;
  {
    std::lock_guard<rnd::TMutexLock> hold(mLock);
    if (mLoaderRunning) {
      mAgain = true;
      return;
    }
    ended = std::move(mLoader);
    mLoader = std::make_unique<TURLImageLoader>(this, mAlive);
    mLoaderRunning = true;
    mLoader->Start();
  }
  // The previous loader has told us it ended; after that it only leaves its thread. It is joined and
  // freed outside our lock, so that no loader's lock is ever taken under the timer's.
  ended.reset();
}

bool TURLImageTimer::Loading() {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  return mLoaderRunning;
}

bool TURLImageTimer::NextRound() {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  // The again flag is cleared as it is read: otherwise one request made during a download would keep
  // the loader fetching round after round without a pause for as long as the timer lives. Reading it
  // and ending happen under one hold, so a request cannot slip in between and be lost.
  if (std::exchange(mAgain, false)) return true;
  mLoaderRunning = false;
  return false;
}

// --- TURLImageLoader

TURLImageLoader::TURLImageLoader(TURLImageTimer* timer, std::shared_ptr<bool> alive)
    : mTimer(timer),
      mAddress(timer->mAddress),
      mProxyHost(timer->mProxyHost),
      mProxyPort(timer->mProxyPort),
      mDelivery(timer->mDelivery),
      mDelivered(timer->mDelivered),
      mAlive(std::move(alive)) {}

TURLImageLoader::~TURLImageLoader() { Join(); }

void TURLImageLoader::Start() {
  mThread = std::thread([this] { Run(); });
}

void TURLImageLoader::Stop() {
  std::lock_guard<rnd::TMutexLock> hold(mLock);
  mTimer = nullptr;
  mDelivery = nullptr;
  mDelivered = nullptr;
  mStop = true;
  mAbort.request();
}

void TURLImageLoader::Join() {
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void TURLImageLoader::Run() {
  while (!mStop) {
    Round();
    // Loader's lock, then the timer's (inside NextRound): the one order both sides keep. A stopped
    // loader has no timer any more and ends without a word.
    std::lock_guard<rnd::TMutexLock> hold(mLock);
    if (mTimer == nullptr || !mTimer->NextRound()) break;
  }
}

void TURLImageLoader::Round() {
  const tWebImageKind kind = web_image_kind(mAddress);
  if (kind == tWebImageKind::none) return;
  platform::http_request request;
  request.url = mAddress;
  request.proxy_host = mProxyHost;
  request.proxy_port = mProxyPort;
  if (mStop) return;
  // Outside every lock: Stop must be able to raise the abort while the transfer waits.
  platform::result<platform::http_response> got = platform::http_get(request, &mAbort);
  if (mStop || !got.ok()) return;
  const std::vector<std::uint8_t>& body = got.value.body;
  // A download that does not decode gives no picture and no message; the design keeps its last one.
  img::cBitmap* bitmap = web_image_decode(kind, body.data(), body.size());
  if (bitmap == nullptr) return;

  std::lock_guard<rnd::TMutexLock> hold(mLock);
  if (!mDelivery) {
    bitmap->Release();
    return;
  }
  bool taken = false;
  pmk::guarded_dropped(nullptr, [&] { taken = mDelivery(bitmap, mTimer); });
  if (!taken) {
    bitmap->Release();
    return;
  }
  if (mDelivered) {
    // The redraw goes to the main loop; the alive flag is read there, where the timer is destroyed.
    platform::current_window_system().post([alive = mAlive, delivered = mDelivered] {
      if (*alive) delivered();
    });
  }
}

}  // namespace gui
