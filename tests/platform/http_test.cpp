/*
 * Runs platform::http_get against a local http_test_server and checks the fault code and the body
 * that come back. Each test starts its own server, registers replies by path with set, and builds
 * its requests from the server's address or port. The helpers at the top keep the reply and
 * request tables short. The server's request counts and its list of finished connections then show
 * what the client did on the wire, beyond what the result itself says.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/http_test_server.h"

namespace {

using platform::fault;
using test_support::http_reply;
using test_support::http_test_server;

// With the defaults this is a plain 200 reply without a redirect target. A test that needs a
// delay, a missing length or a truncated body changes those fields on the returned value.
http_reply answer(std::string body, int status = 200, std::string location = {}) {
  http_reply r;
  r.body = std::move(body);
  r.status = status;
  r.location = std::move(location);
  return r;
}

// Sets the address alone; the other fields keep the defaults of http_request until a test
// overrides them.
platform::http_request get_request(std::string url) {
  platform::http_request r;
  r.url = std::move(url);
  return r;
}

// Copies the whole range instead of stopping at a zero byte, so comparisons cover each byte
// received.
std::string http_body_text(const std::vector<std::uint8_t>& body) {
  return std::string(body.begin(), body.end());
}

TEST(HttpGet, AnswersAsTheServerAnswersWithinTheBounds) {
  http_test_server server;
  ASSERT_NE(server.port(), 0);
  const std::string big(3000, 'x');
  server.set("/pic", answer("picture"));
  server.set("/gone", answer("no such page", 404));
  server.set("/moved", answer("", 302, "/pic"));
  server.set("/loop1", answer("", 302, "/loop2"));
  server.set("/loop2", answer("", 302, "/loop1"));
  server.set("/to_file", answer("", 302, "file:///etc/hostname"));
  server.set("/big", answer(big));
  // The same 3000 bytes without a stated length: the cap can then be enforced only while the body
  // arrives.
  http_reply unannounced = answer(big);
  unannounced.announce_length = false;
  server.set("/big_unannounced", unannounced);
  // The row for this path allows 10000 bytes, so the cap cannot be what fails it; the expected
  // io_error comes from the 2900 bytes that never arrive.
  http_reply cut = answer(big);
  cut.cut_after = 100;
  server.set("/cut", cut);
  http_reply slow = answer("late");
  // 3000 ms is far beyond the 200 ms this path's row allows but below the 5000 ms of the other
  // rows, so timed_out shows that the limit was taken from the request.
  slow.delay_ms = 3000;
  server.set("/slow", slow);
  struct row {
    const char* why;
    std::string url;
    std::size_t max_body;
    std::uint32_t timeout_ms;
    fault expected;
    std::string body;  // compared when the call succeeds
  };
  // The body of /big has 3000 bytes: a cap of 1000 gives too_large and a cap of 3000 passes, so
  // the limit is inclusive. The rows share one server, and the request counts checked after the
  // loop add up over all of them.
  const row rows[] = {
      {"a plain answer", server.url("/pic"), 1000, 5000, fault::none, "picture"},
      {"the scheme in capitals", "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/pic", 1000, 5000,
       fault::none, "picture"},
      {"a redirect is followed", server.url("/moved"), 1000, 5000, fault::none, "picture"},
      {"404 is not found, not a document", server.url("/gone"), 1000, 5000, fault::not_found, ""},
      {"a redirect loop ends after a few hops", server.url("/loop1"), 1000, 5000, fault::io_error, ""},
      {"a redirect to another scheme is refused", server.url("/to_file"), 1000, 5000, fault::invalid_name,
       ""},
      {"a promised body above the cap is refused", server.url("/big"), 1000, 5000, fault::too_large, ""},
      {"an unannounced body above the cap is cut off", server.url("/big_unannounced"), 1000, 5000,
       fault::too_large, ""},
      {"a body exactly at the cap passes", server.url("/big"), 3000, 5000, fault::none, big},
      {"a body cut short is no document", server.url("/cut"), 10000, 5000, fault::io_error, ""},
      {"a server that does not answer in time", server.url("/slow"), 1000, 200, fault::timed_out, ""},
      {"file: is not fetched", "file:///etc/hostname", 1000, 5000, fault::invalid_name, ""},
      {"ftp: is not fetched", "ftp://127.0.0.1/x", 1000, 5000, fault::invalid_name, ""},
      {"no address", "", 1000, 5000, fault::invalid_name, ""},
  };
  for (const row& r : rows) {
    platform::http_request request = get_request(r.url);
    request.max_body = r.max_body;
    request.timeout_ms = r.timeout_ms;
    const auto got = platform::http_get(request);
    EXPECT_EQ(got.error.code, r.expected) << r.why << ": " << platform::describe(got.error.code);
    if (r.expected == fault::none) {
      EXPECT_EQ(http_body_text(got.value.body), r.body) << r.why;
    }
    // Checked for failed requests as well: whatever part of a body is left beside a fault must
    // still fit the cap.
    EXPECT_LE(got.value.body.size(), r.max_body) << r.why;
  }
  // The redirect loop: the first request and at most three more.
  EXPECT_LE(server.requests("/loop1") + server.requests("/loop2"), 4);
  // A single row asks for this path, so a count of 1 means that a 404 is not tried again.
  EXPECT_EQ(server.requests("/gone"), 1);
}

TEST(HttpGet, AnAbortFromAnotherThreadEndsAWaitingTransferAtOnce) {
  http_test_server server;
  http_reply stall = answer("late");
  stall.delay_ms = 10000;
  server.set("/stall", stall);
  platform::http_abort stop;
  // Waits until the server has seen the request, so that the abort meets a transfer already in
  // flight while the main thread is blocked in http_get.
  std::thread stopper([&] {
    server.wait_for_requests(1, std::chrono::seconds(5));
    stop.request();
  });
  const auto start = std::chrono::steady_clock::now();
  const auto got = platform::http_get(get_request(server.url("/stall")), &stop);
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before any assertion that could return early: destroying a joinable std::thread ends
  // the program, and this one holds references to server and stop.
  stopper.join();
  EXPECT_EQ(got.error.code, fault::aborted);
  // Far below libcurl's once-a-second progress call on an idle connection and the server's 10 s.
  EXPECT_LT(took, std::chrono::milliseconds(500));
  // The server must be idle before its finished list is read. The one entry is the aborted
  // transfer, and peer_closed shows that the client dropped the connection instead of sitting out
  // the delay.
  EXPECT_TRUE(server.wait_idle(std::chrono::seconds(2)));
  ASSERT_EQ(server.finished().size(), 1u);
  EXPECT_TRUE(server.finished()[0].peer_closed);
}

TEST(HttpGet, AProxyGetsTheWholeAddressAndTheEnvironmentsProxyIsIgnored) {
  http_test_server server;
  // Keyed by the whole address, because a client puts the absolute address in the request line
  // when it talks to a proxy. Names under .invalid are reserved and do not resolve, so this answer
  // can come only through the proxy.
  server.set("http://camera.invalid/cam.jpg", answer("through the proxy"));
  server.set("/direct", answer("direct"));
  platform::http_request through = get_request("http://camera.invalid/cam.jpg");
  through.proxy_host = "127.0.0.1";
  through.proxy_port = std::to_string(server.port());
  const auto proxied = platform::http_get(through);
  ASSERT_TRUE(proxied.ok()) << platform::describe(proxied.error.code);
  EXPECT_EQ(http_body_text(proxied.value.body), "through the proxy");
  // A proxy named by the environment that does not exist would fail this request.
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  // The variable is unset straight after this call and before the checks, since an early return
  // from ASSERT_TRUE would leave it set for later tests in the process.
  const auto direct = platform::http_get(get_request(server.url("/direct")));
  ::unsetenv("http_proxy");
  ASSERT_TRUE(direct.ok()) << platform::describe(direct.error.code);
  EXPECT_EQ(http_body_text(direct.value.body), "direct");
}

}  // namespace
