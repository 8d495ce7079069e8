/*
 * Holds the pointer to the desktop in use and implements the scripted one, which shows nothing: it
 * records requests and returns at once. A request that needs an answer takes the front one of its
 * queue, or a default when the queue is empty. The tray calls share the shown flag: until an add
 * succeeds, icon and tip changes are refused and user events dropped, and a removal brings that
 * state back.
 */
#include "platform/desktop_ui.h"

#include <utility>

#include "platform/forms.h"

namespace platform {

namespace {

// Until the program installs its desktop, every dialog is cancelled and no tray shows.
scripted_desktop_ui& fallback_ui() {
  static scripted_desktop_ui ui = [] {
    scripted_desktop_ui u;
    u.tray_available = false;
    return u;
  }();
  return ui;
}

// Not owned: whoever installs a desktop keeps it alive while it is installed. Null selects the
// fallback.
desktop_ui* g_ui = nullptr;

std::string point_text(point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

// Counts a lead byte with its continuation bytes as one character, so 70 two-byte letters are cut
// to 63 letters, which is 126 bytes.
std::string cut_tray_tip(std::string_view tip) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < tip.size() && characters < tray_tip_limit) {
    ++i;
    // Continuation bytes belong to the character before them.
    while (i < tip.size() && (static_cast<unsigned char>(tip[i]) & 0xC0) == 0x80) ++i;
    ++characters;
  }
  return std::string(tip.substr(0, i));
}

desktop_ui& current_desktop_ui() { return g_ui ? *g_ui : fallback_ui(); }
// Returns the previous pointer, null if the fallback was in use; passing it back in restores the
// former state.
desktop_ui* install_desktop_ui(desktop_ui* ui) { return std::exchange(g_ui, ui); }

// A queued empty answer is a scripted cancel and is used up like any other.
std::optional<std::string> scripted_desktop_ui::open_file(const open_file_request& request) {
  log.push_back("open_file " + translate_caption(request.title));
  if (file_answers.empty()) return std::nullopt;
  auto answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

std::optional<std::uint32_t> scripted_desktop_ui::choose_colour(std::uint32_t initial, window_id) {
  log.push_back("choose_colour " + std::to_string(initial & 0xFFFFFF));
  if (colour_answers.empty()) return std::nullopt;
  auto answer = colour_answers.front();
  colour_answers.pop_front();
  if (answer) *answer &= 0xFFFFFF;
  return answer;
}

message_reply scripted_desktop_ui::message_box(const message_request& request) {
  message_request shown = request;
  shown.title = translate_caption(request.title);
  shown.text = translate_caption(request.text);
  messages.push_back(shown);
  log.push_back("message " + shown.title);
  message_reply reply;
  if (!message_answers.empty()) {
    reply = message_answers.front();
    message_answers.pop_front();
  } else {
    // With no scripted answer the box gives its declining button: no for yes/no, cancel for
    // ok/cancel, and ok where that is the only button.
    reply.answer = request.buttons == message_buttons::yes_no ? message_answer::no
                   : request.buttons == message_buttons::ok   ? message_answer::ok
                                                              : message_answer::cancel;
    reply.dont_ask = request.dont_ask_checked;  // unanswered: the box stays as it was
  }
  // Applies to scripted replies too, so a reply cannot report a check box that the request never
  // offered.
  if (!request.dont_ask_box) reply.dont_ask = false;
  return reply;
}

void scripted_desktop_ui::info_box(const std::string& text, point screen) {
  info_boxes.emplace_back(translate_caption(text), screen);
  log.push_back("info_box at " + point_text(screen));
}

int scripted_desktop_ui::popup_menu(const std::vector<menu_item>& items, point screen, menu_align align) {
  last_menu = items;
  for (menu_item& item : last_menu) item.caption = translate_caption(item.caption);
  log.push_back("menu " + std::to_string(items.size()) + " items at " + point_text(screen) +
                (align == menu_align::centre ? " centre" : " left"));
  if (menu_answers.empty()) return 0;
  const int choice = menu_answers.front();
  menu_answers.pop_front();
  // The choice is already taken from the queue, so one that matches no usable item is spent and
  // answers 0. An id of 0 never counts as chosen, because it means "none".
  for (const menu_item& item : items)
    if (!item.separator && item.visible && item.enabled && item.id == choice && choice != 0) return choice;
  return 0;
}

bool scripted_desktop_ui::tray_add(const std::vector<std::uint8_t>& icon, int size, std::string_view tip,
                                   tray_handler handler) {
  if (!tray_available) return false;
  // Four bytes a pixel: a size of 16 needs at least 1024 bytes. The product is formed in size_t to
  // keep it out of int range limits.
  if (size <= 0 || icon.size() < static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)
    return false;
  tray_shown = true;
  tray_icon_size = size;
  tray_tip_text = cut_tray_tip(tip);
  tray_handler_ = std::move(handler);
  log.push_back("tray add");
  return true;
}

void scripted_desktop_ui::tray_remove() {
  if (!tray_shown) return;
  tray_shown = false;
  // Dropping the handler also releases whatever it captured.
  tray_handler_ = nullptr;
  log.push_back("tray remove");
}

bool scripted_desktop_ui::tray_set_icon(const std::vector<std::uint8_t>& icon, int size) {
  if (!tray_shown || size <= 0 ||
      icon.size() < static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)
    return false;
  tray_icon_size = size;
  return true;
}

bool scripted_desktop_ui::tray_set_tip(std::string_view tip) {
  if (!tray_shown) return false;
  tray_tip_text = cut_tray_tip(tip);
  return true;
}

std::optional<rect> scripted_desktop_ui::tray_icon_area() const {
  if (!tray_shown) return std::nullopt;
  return tray_area;
}

void scripted_desktop_ui::tray_user(tray_event e, point screen) {
  if (tray_shown && tray_handler_) {
    // Without the copy, a handler that calls tray_remove would destroy the function object while
    // it is still running.
    tray_handler copy = tray_handler_;  // the handler may remove the icon
    copy(e, screen);
  }
}

}  // namespace platform
