// The desktop's own dialogs and menus as the application asks for them: open file, colour, message box
// with a "Don't ask next time" check box, an information box at a position, pop-up menus with images
// the application paints, and the tray icon. One interface, two backends: scripted_desktop_ui answers
// from a script the test writes (and logs every request); the GTK one (gtk_window_system.h) shows the
// real thing. All captions pass the translation hook (forms.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace platform {

struct open_file_request {
  std::string title;
  std::string initial_folder;
  // Pairs of a name and ';'-separated patterns: {"Pictures", "*.png;*.jpg"}.
  std::vector<std::pair<std::string, std::string>> filters;
  window_id owner = 0;
};

enum class message_kind : std::uint8_t { information, warning, error, question };
enum class message_buttons : std::uint8_t { ok, ok_cancel, yes_no };
enum class message_answer : std::uint8_t { none, ok, cancel, yes, no };

struct message_request {
  std::string title;
  std::string text;
  message_kind kind = message_kind::information;
  message_buttons buttons = message_buttons::ok;
  bool dont_ask_box = false;  // offer "Don't ask next time"
  bool dont_ask_checked = false;  // the box's state when the message opens
};

struct message_reply {
  message_answer answer = message_answer::none;
  bool dont_ask = false;  // the box was checked (only when offered)
};

// A 16 × 16 picture a menu item shows: premultiplied B, G, R, A, 64 bytes a row.
struct menu_image {
  static constexpr int size = 16;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(size * size * 4, 0);
};

struct menu_item {
  int id = 0;  // what popup_menu answers when it is chosen; 0 for a separator
  std::string caption;
  bool separator = false;
  bool visible = true;
  bool enabled = true;
  // Paints the item's image; empty for none.
  std::function<void(menu_image&)> paint_image;
};

enum class menu_align : std::uint8_t { left, centre };

enum class tray_event : std::uint8_t { left_click, right_click, mouse_move };
using tray_handler = std::function<void(tray_event, point screen)>;

// The longest tip the tray shows, in characters; longer ones are cut.
inline constexpr std::size_t tray_tip_limit = 63;
// The tip cut to tray_tip_limit characters (UTF-8 aware: never inside a character).
std::string cut_tray_tip(std::string_view tip);

class desktop_ui {
 public:
  virtual ~desktop_ui() = default;
  // The chosen file; empty when cancelled. The process's working directory stays as it is.
  virtual std::optional<std::string> open_file(const open_file_request& request) = 0;
  // A colour chooser with every colour open: RGB 0xRRGGBB in, the choice out; empty when cancelled.
  virtual std::optional<std::uint32_t> choose_colour(std::uint32_t initial, window_id owner) = 0;
  virtual message_reply message_box(const message_request& request) = 0;
  // A small information window at a screen point that closes by itself or on a click.
  virtual void info_box(const std::string& text, point screen) = 0;
  // Runs modally (a nested loop; timers keep running); answers the chosen item's id, 0 when none.
  virtual int popup_menu(const std::vector<menu_item>& items, point screen, menu_align align) = 0;

  // The tray icon: an icon of size × size premultiplied BGRA pixels. False when no tray can show it
  // (a desktop without a tray is no error: the program runs on without its icon).
  virtual bool tray_add(const std::vector<std::uint8_t>& icon, int size, std::string_view tip,
                        tray_handler handler) = 0;
  virtual void tray_remove() = 0;
  virtual bool tray_set_icon(const std::vector<std::uint8_t>& icon, int size) = 0;
  virtual bool tray_set_tip(std::string_view tip) = 0;
  virtual bool tray_present() const = 0;
  // The tip as the tray shows it (cut), and where the icon lies on the screen (empty when not shown).
  virtual std::string tray_tip() const = 0;
  virtual std::optional<rect> tray_icon_area() const = 0;
};

desktop_ui& current_desktop_ui();
desktop_ui* install_desktop_ui(desktop_ui* ui);

// Answers from a script: each request takes the next scripted answer of its kind (none left: cancel).
class scripted_desktop_ui final : public desktop_ui {
 public:
  std::deque<std::optional<std::string>> file_answers;
  std::deque<std::optional<std::uint32_t>> colour_answers;
  std::deque<message_reply> message_answers;
  // Menu choices by item id; a choice of an id that is not a visible, enabled item answers 0.
  std::deque<int> menu_answers;
  bool tray_available = true;

  // Everything asked, one line each ("open_file <title>", "menu 3 items at 10,20 centre", ...).
  std::vector<std::string> log;
  std::vector<message_request> messages;
  std::vector<menu_item> last_menu;
  std::vector<std::pair<std::string, point>> info_boxes;

  // The tray as it stands.
  bool tray_shown = false;
  std::string tray_tip_text;
  int tray_icon_size = 0;
  rect tray_area{1000, 0, 1016, 16};
  // The user acts on the tray icon.
  void tray_user(tray_event e, point screen);

  std::optional<std::string> open_file(const open_file_request& request) override;
  std::optional<std::uint32_t> choose_colour(std::uint32_t initial, window_id owner) override;
  message_reply message_box(const message_request& request) override;
  void info_box(const std::string& text, point screen) override;
  int popup_menu(const std::vector<menu_item>& items, point screen, menu_align align) override;
  bool tray_add(const std::vector<std::uint8_t>& icon, int size, std::string_view tip,
                tray_handler handler) override;
  void tray_remove() override;
  bool tray_set_icon(const std::vector<std::uint8_t>& icon, int size) override;
  bool tray_set_tip(std::string_view tip) override;
  bool tray_present() const override { return tray_shown; }
  std::string tray_tip() const override { return tray_shown ? tray_tip_text : std::string(); }
  std::optional<rect> tray_icon_area() const override;

 private:
  tray_handler tray_handler_;
};

}  // namespace platform
