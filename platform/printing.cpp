#include "platform/printing.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

namespace {

// The process without a print backend: no default printer, nothing opens, the dialog is cancelled.
class no_printers final : public print_service {
 public:
  std::string default_printer() override { return {}; }
  std::optional<print_settings> printer_settings(std::string_view) override { return std::nullopt; }
  std::unique_ptr<print_context> create_context(std::string_view, std::string_view, std::string_view,
                                                const print_settings&) override {
    return nullptr;
  }
  print_dialog_answer print_dialog(const print_dialog_request&) override { return {}; }
};

no_printers g_no_printers;
std::atomic<print_service*> g_installed{nullptr};

}  // namespace

print_service& current_print_service() {
  print_service* s = g_installed.load();
  return s != nullptr ? *s : g_no_printers;
}

print_service* install_print_service(print_service* s) { return g_installed.exchange(s); }

// ---- headless_printing ----

std::uint32_t headless_printing::page::rgb_at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::uint8_t* p = &bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// A context records into the service's document list; the service must outlive its contexts.
class headless_printing::context final : public print_context {
 public:
  context(headless_printing& owner, std::string device, print_caps caps)
      : owner_(owner), device_(std::move(device)), caps_(caps) {
    std::lock_guard lock(owner_.mutex_);
    ++owner_.open_contexts_;
  }
  ~context() override {
    std::lock_guard lock(owner_.mutex_);
    --owner_.open_contexts_;
  }

  print_caps caps() const override { return caps_; }

  int start_doc(std::string_view title) override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.failures_.start_doc || document_ >= 0) return 0;
    owner_.documents_.push_back(document{std::string(title), device_, {}, false});
    document_ = int(owner_.documents_.size()) - 1;
    return document_ + 1;
  }
  int end_doc() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.failures_.end_doc || document_ < 0) return 0;
    owner_.documents_[std::size_t(document_)].ended = true;
    document_ = -1;
    in_page_ = false;
    return 1;
  }
  int start_page() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.failures_.start_page || document_ < 0 || in_page_) return 0;
    page p;
    p.width = std::max(caps_.printable_width, 0);
    p.height = std::max(caps_.printable_height, 0);
    p.bgr.assign(std::size_t(p.width) * std::size_t(p.height) * 3, 0xFF);
    owner_.documents_[std::size_t(document_)].pages.push_back(std::move(p));
    in_page_ = true;
    return 1;
  }
  int end_page() override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.failures_.end_page || !in_page_) return 0;
    in_page_ = false;
    return 1;
  }
  int draw_rows(int x, int y, int width, int height, const std::uint8_t* bits, std::int64_t stride,
                int bit_count) override {
    std::lock_guard lock(owner_.mutex_);
    if (!in_page_ || bits == nullptr || (bit_count != 24 && bit_count != 32)) return 0;
    page& p = owner_.documents_[std::size_t(document_)].pages.back();
    const int step = bit_count / 8;
    int drawn = 0;
    for (int row = 0; row < height; ++row) {
      const int py = y + row;
      if (py < 0 || py >= p.height) continue;
      const std::uint8_t* in = bits + std::int64_t(row) * stride;
      for (int col = 0; col < width; ++col) {
        const int px = x + col;
        if (px < 0 || px >= p.width) continue;
        std::memcpy(&p.bgr[(std::size_t(py) * std::size_t(p.width) + std::size_t(px)) * 3], in + col * step, 3);
      }
      ++drawn;
    }
    return drawn;
  }

 private:
  headless_printing& owner_;
  std::string device_;
  print_caps caps_;
  int document_ = -1;
  bool in_page_ = false;
};

void headless_printing::add_printer(printer p) {
  std::lock_guard lock(mutex_);
  printers_.push_back(std::move(p));
}

void headless_printing::set_default(std::string profile_entry) {
  std::lock_guard lock(mutex_);
  default_ = std::move(profile_entry);
}

void headless_printing::script_dialog(dialog_script answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

std::vector<headless_printing::document> headless_printing::documents() const {
  std::lock_guard lock(mutex_);
  return documents_;
}

std::vector<print_dialog_request> headless_printing::dialog_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int headless_printing::open_contexts() const {
  std::lock_guard lock(mutex_);
  return open_contexts_;
}

const headless_printing::printer* headless_printing::find(std::string_view device) const {
  for (const printer& p : printers_) {
    if (p.device == device) return &p;
  }
  return nullptr;
}

std::string headless_printing::default_printer() {
  std::lock_guard lock(mutex_);
  return default_;
}

std::optional<print_settings> headless_printing::printer_settings(std::string_view device) {
  std::lock_guard lock(mutex_);
  const printer* p = find(device);
  if (p == nullptr || !p->can_open || p->settings.fields == 0) return std::nullopt;
  print_settings s = p->settings;
  s.device_name = p->device;
  return s;
}

std::unique_ptr<print_context> headless_printing::create_context(std::string_view driver, std::string_view device,
                                                                 std::string_view, const print_settings&) {
  print_caps caps;
  {
    std::lock_guard lock(mutex_);
    const printer* p = find(device);
    if (failures_.create_context || p == nullptr || p->driver != driver) return nullptr;
    caps = p->caps;
  }
  return std::make_unique<context>(*this, std::string(device), caps);
}

print_dialog_answer headless_printing::print_dialog(const print_dialog_request& request) {
  dialog_script answer;
  print_caps caps;
  printer chosen;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (script_.empty()) return {};  // nobody there to press OK
    answer = std::move(script_.front());
    script_.pop_front();
    const printer* p = find(answer.device);
    if (!answer.ok || p == nullptr) return {};
    chosen = *p;
    caps = p->caps;
  }
  print_dialog_answer result;
  result.ok = true;
  result.driver = chosen.driver;
  result.device = chosen.device;
  result.port = chosen.port;
  result.context = std::make_unique<context>(*this, chosen.device, caps);
  if (!answer.no_settings) {
    print_settings s = answer.settings ? *answer.settings : request.settings ? *request.settings : chosen.settings;
    s.device_name = chosen.device;
    result.settings = s;
  }
  return result;
}

}  // namespace platform
