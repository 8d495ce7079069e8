#include "platform/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

// libcurl's global state is made once and never torn down: other users of OpenSSL in the process
// (GTK's network code) may still need it at exit.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool starts_without_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

struct transfer {
  const http_request* request;
  const http_abort* abort;
  http_response response;
  bool over_cap = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->request->max_body - t->response.body.size()) {
    t->over_cap = true;
    return 0;  // anything but n ends the transfer with CURLE_WRITE_ERROR
  }
  t->response.body.insert(t->response.body.end(), data, data + n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<const transfer*>(user);
  return t->abort != nullptr && t->abort->requested() ? 1 : 0;
}

struct easy_deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct multi_deleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

status fail(fault f) { return status{f, 0}; }

}  // namespace

result<http_response> http_get(const http_request& request, const http_abort* abort) {
  using R = result<http_response>;
  if (!starts_without_case(request.url, "http://") && !starts_without_case(request.url, "https://"))
    return R::failure(fail(fault::invalid_name));
  if (request.url.find('\0') != std::string::npos) return R::failure(fail(fault::invalid_name));
  if (!curl_ready()) return R::failure(fail(fault::io_error));
  std::unique_ptr<CURL, easy_deleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, multi_deleter> multi(curl_multi_init());
  if (!easy || !multi) return R::failure(fail(fault::out_of_memory));

  transfer t{&request, abort, {}, false};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // Redirects may lead elsewhere, but never to another scheme than these two (no file://, no ftp://).
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(request.max_redirects));
  // An empty proxy text switches the proxy off, environment variables included.
  curl_easy_setopt(e, CURLOPT_PROXY, request.proxy_host.c_str());
  if (!request.proxy_host.empty() && !request.proxy_port.empty()) {
    char* end = nullptr;
    const long port = std::strtol(request.proxy_port.c_str(), &end, 10);
    if (end != nullptr && *end == '\0' && port > 0 && port < 65536)
      curl_easy_setopt(e, CURLOPT_PROXYPORT, port);
  }
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(request.timeout_ms));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout_ms));
  // A promised length above the cap is refused before any byte of the body arrives.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_body));
  // Time-outs by signal would reach other threads of the program; the transfer runs on a loader thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Dialora/2.20");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  // The multi interface, polled in short slices, so that an abort is seen while nothing arrives too
  // (libcurl calls the progress routine only about once a second on an idle connection).
  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return R::failure(fail(fault::io_error));
  int running = 1;
  CURLcode code = CURLE_OK;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) break;
    if (abort != nullptr && abort->requested()) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  if (running == 0 && code == CURLE_OK) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) code = message->data.result;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  long answer = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer);
  t.response.status = int(answer);
  if (abort != nullptr && abort->requested()) return R::failure(fail(fault::aborted));
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      return R::failure(fail(fault::aborted));
    case CURLE_OPERATION_TIMEDOUT:
      return R::failure(fail(fault::timed_out));
    case CURLE_FILESIZE_EXCEEDED:
      return R::failure(fail(fault::too_large));
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return R::failure(fail(fault::invalid_name));
    case CURLE_OUT_OF_MEMORY:
      return R::failure(fail(fault::out_of_memory));
    case CURLE_WRITE_ERROR:
      if (t.over_cap) return R::failure(fail(fault::too_large));
      return R::failure(fail(fault::io_error));
    default:
      return R::failure(fail(fault::io_error));
  }
  if (answer >= 200 && answer < 300) return R{std::move(t.response), {}};
  const fault f = answer == 404                      ? fault::not_found
                  : (answer == 401 || answer == 403) ? fault::access_denied
                                                     : fault::io_error;
  return R::failure(fail(f), std::move(t.response));
}

}  // namespace platform
