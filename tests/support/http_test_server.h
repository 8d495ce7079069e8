// A small HTTP/1.0 server on 127.0.0.1 inside a test: it answers each path as the test scripted it
// (a body, a status, a redirect, a delay before answering, a connection cut mid-body), counts the
// requests and notes when each began and ended. Used by the HTTP call's and the web pictures' tests.
//   test_support::http_test_server server;
//   test_support::http_reply reply;
//   reply.body = png_bytes;
//   server.set("/cam.png", reply);
//   fetch(server.url("/cam.png"));
//   EXPECT_EQ(server.requests("/cam.png"), 1);
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

struct http_reply {
  int status = 200;
  std::string body;
  std::string location;              // sent as "Location" (for a 3xx status)
  std::uint32_t delay_ms = 0;        // waited before the head is sent
  std::size_t cut_after = SIZE_MAX;  // the connection closes after this many body bytes
  bool announce_length = true;       // "Content-Length" with the whole body's size
  std::size_t claimed_length = 0;    // when not 0: the "Content-Length" sent instead of the real one
};

class http_test_server {
 public:
  using clock = std::chrono::steady_clock;
  struct request_record {
    std::string path;
    clock::time_point began;   // the request's head was read
    clock::time_point ended;   // the answer was sent (or cut) and the connection closed
    bool peer_closed = false;  // the client went away before the answer was complete
  };

  http_test_server();
  ~http_test_server();
  http_test_server(const http_test_server&) = delete;
  http_test_server& operator=(const http_test_server&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;
  // The answer for a path (the query part is ignored); unknown paths get 404.
  void set(const std::string& path, http_reply reply);
  // Requests whose head arrived, for a path or in total.
  int requests(std::string_view path) const;
  int requests() const;
  // Connections being answered now.
  int active() const { return active_.load(); }
  // Every finished request in the order they ended.
  std::vector<request_record> finished() const;
  // Waits (real time) until `count` requests have arrived; false after the timeout.
  bool wait_for_requests(int count, std::chrono::milliseconds timeout) const;
  // Waits until no connection is being answered; false after the timeout.
  bool wait_idle(std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(int socket);
  // Waits up to ms before answering; false when the server stops or the client closed meanwhile.
  bool pause(int socket, std::uint32_t ms);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> active_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, http_reply> replies_;
  std::map<std::string, int> counts_;
  int total_ = 0;
  std::vector<request_record> finished_;
  std::vector<std::thread> workers_;
};

}  // namespace test_support
