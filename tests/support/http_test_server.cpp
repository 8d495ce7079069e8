/*
 * Serves scripted replies on loopback with one accepting thread and one worker thread per
 * connection. The acceptor polls the listener and gives each accepted socket to a worker, which
 * reads the request head, counts it, copies the scripted reply, waits out its delay, sends and
 * closes. Scripts, counters, finished records and the worker list share one mutex, and a condition
 * variable wakes tests that wait on the counters. A script must be set before its request arrives,
 * because a worker looks it up only once.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace test_support {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    // Other codes still get a well-formed status line: 500 goes out as "HTTP/1.0 500 Status".
    default:
      return "Status";
  }
}

// Sends everything, or false when the peer went away. MSG_NOSIGNAL: a closed peer must not kill the
// test program with SIGPIPE.
bool send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part: if 400 of 1000 bytes go, the next round starts at byte 400 with 600
    // left.
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

http_test_server::http_test_server() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel choose a free port, so servers running side by side do not collide;
  // getsockname reads the choice back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

http_test_server::~http_test_server() {
  stopping_ = true;
  changed_.notify_all();
  // The acceptor is the only thread that adds workers, so once it is joined the list can no longer
  // grow.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    // Take the list under the lock but join outside it: a worker needs this mutex to record its
    // end, and joining while holding it would deadlock.
    std::lock_guard<std::mutex> hold(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& w : workers) w.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string http_test_server::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void http_test_server::set(const std::string& path, http_reply reply) {
  std::lock_guard<std::mutex> hold(mutex_);
  replies_[path] = std::move(reply);
}

int http_test_server::requests(std::string_view path) const {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto it = counts_.find(std::string(path));
  return it == counts_.end() ? 0 : it->second;
}

int http_test_server::requests() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return total_;
}

std::vector<http_test_server::request_record> http_test_server::finished() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return finished_;
}

bool http_test_server::wait_for_requests(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, timeout, [&] { return total_ >= count; });
}

bool http_test_server::wait_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  // A connection counts from its accept, not from the client's connect, so wait for the request
  // first when one is expected.
  return changed_.wait_for(hold, timeout, [&] { return active_.load() == 0; });
}

bool http_test_server::pause(int socket, std::uint32_t ms) {
  // Waits in slices of at most 5 ms so that a stop or a closed client is noticed early; with ms 0
  // it returns true without looking at either.
  const clock::time_point until = clock::now() + std::chrono::milliseconds(ms);
  while (clock::now() < until) {
    if (stopping_) return false;
    // A client that gave up closes its end: an end of input while it should be waiting.
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      char c;
      // Peeking leaves the input in place; 0 means the client closed and a negative result that
      // the connection failed.
      if (::recv(socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
    }
  }
  return true;
}

void http_test_server::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Counted before the worker starts, so wait_idle cannot see zero between the accept and the
    // serving.
    ++active_;
    std::lock_guard<std::mutex> hold(mutex_);
    workers_.emplace_back([this, socket] { serve(socket); });
  }
}

void http_test_server::serve(int socket) {
  request_record record;
  std::string head;
  char buffer[1024];
  // The request head, read until its blank line (the clients here send no body).
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_) {
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, std::size_t(n));
  }
  std::string path;
  const std::size_t first_blank = head.find(' ');
  if (first_blank != std::string::npos) {
    const std::size_t second_blank = head.find(' ', first_blank + 1);
    // For "GET /a.png?x=1 HTTP/1.0" the blanks are at 3 and 14, giving "/a.png?x=1", then
    // "/a.png". Without a second blank the rest of the head is taken.
    path = head.substr(first_blank + 1, second_blank - first_blank - 1);
    path = path.substr(0, path.find('?'));
  }
  record.path = path;
  record.began = clock::now();
  http_reply reply;
  reply.status = 404;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++counts_[path];
    ++total_;
    const auto it = replies_.find(path);
    // A copy, so the mutex is free during the delay and the sending.
    if (it != replies_.end()) reply = it->second;
  }
  // Announced before the delay, so a test can act while the answer is still pending.
  changed_.notify_all();

  bool complete = pause(socket, reply.delay_ms);
  if (complete) {
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    if (reply.announce_length)
      out += "Content-Length: " +
             std::to_string(reply.claimed_length != 0 ? reply.claimed_length : reply.body.size()) + "\r\n";
    out += "\r\n";
    // The cut does not change the announced length: a 1000-byte body with cut_after 400 claims
    // 1000 and sends 400.
    const std::size_t sent = std::min(reply.cut_after, reply.body.size());
    complete = send_all(socket, out.data(), out.size()) && send_all(socket, reply.body.data(), sent);
  }
  // The peer's close shows as an end of input; a client that aborted closes before reading it all.
  ::shutdown(socket, SHUT_WR);
  while (true) {
    // Reads on until the client closes or stays silent for 200 ms; closing with unread input could
    // reset the connection and lose reply bytes still under way.
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    if (::recv(socket, buffer, sizeof buffer, 0) <= 0) break;
  }
  ::close(socket);
  record.ended = clock::now();
  record.peer_closed = !complete;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    finished_.push_back(record);
    // Lowered under the same lock that adds the record, so when wait_idle succeeds, finished()
    // already holds it.
    --active_;
  }
  changed_.notify_all();
}

}  // namespace test_support
