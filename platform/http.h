// One HTTP GET, for the design's web pictures (a web-camera view fetched again and again). libcurl does
// the transfer; this header keeps its names out of the layers above. Downloads are outside input, so a
// request is bounded: http and https only, a few redirects, a cap on the body, a time limit, and an
// abort flag another thread may raise at any time.
//   platform::http_abort stop;
//   platform::http_request request;
//   request.url = "http://example.org/cam.jpg";
//   auto got = platform::http_get(request, &stop);
//   if (got.ok()) decode(got.value.body);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

struct http_request {
  std::string url;         // "http://" or "https://" (any letter case); anything else is refused
  std::string proxy_host;  // empty: no proxy at all, whatever the environment says
  std::string proxy_port;  // decimal; empty: the proxy's usual port
  // 16 MiB: far above any camera picture, small enough that a hostile server cannot fill the memory.
  std::size_t max_body = std::size_t{16} << 20;
  std::uint32_t timeout_ms = 30000;  // the whole transfer, redirects included
  std::uint32_t connect_timeout_ms = 10000;
  int max_redirects = 3;
};

struct http_response {
  int status = 0;                  // the HTTP status of the last answer (after redirects)
  std::vector<std::uint8_t> body;  // as received; never more than max_body bytes
};

// Raised from any thread; a transfer notices it within a few tens of milliseconds and ends with
// fault::aborted.
class http_abort {
 public:
  void request() { flag_.store(true, std::memory_order_release); }
  bool requested() const { return flag_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flag_{false};
};

// The document at request.url. Fails with invalid_name (not http or https, or no address),
// too_large (the body would pass max_body), timed_out, aborted, not_found (404), access_denied
// (401, 403) or io_error (no connection, too many redirects, any other answer than 2xx); on an
// answer other than 2xx the value still holds its status and body.
result<http_response> http_get(const http_request& request, const http_abort* abort = nullptr);

}  // namespace platform
