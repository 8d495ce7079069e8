/*
 * Small services shared by the kit's windows: placement arithmetic, a stored window placement,
 * dialog colours, a cursor table and a confirmation box. The placement functions work on an
 * rWindowBox in memory; window_box_of fills one from a live window and window_box_apply sends one
 * back, so a typical path is read, adjust, apply. rFormConfig sits on top of them: CaptureFrom and
 * Write save a placement, Read and ApplyTo bring it back through the clamping functions. Colours
 * and cursors live in file-level tables that keep their defaults until ui_colors_from_skin and
 * register_kit_cursors are run, and a later run overwrites them in place.
 */
#include "gui/nrv_commons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "framework/pmk_convert.h"
#include "images/pmk_colors.h"
#include "markup/rnmk_reading.h"
#include "platform/forms.h"
#include "platform/screen.h"

namespace gui {

namespace {

std::string integer(int64_t v) {
  std::string out;
  pmk::int_to_text(0, 0, out, v);
  return out;
}

// Property names are compared in this form, upper case and trimmed, so "cw " from the padded text
// written by Write matches the literal "CW". Literals compared with the result must therefore be
// upper case.
std::string key_of(std::string_view text) {
  std::string k;
  pmk::string_upper_trim(text, k);
  return k;
}

// An odd or negative difference loses its fraction toward zero: a box 5 pixels wider than the
// screen gets -5 / 2 = -2, not -3.
int32_t idiv(int32_t a, int32_t b) { return a / b; }  // Pascal's div: truncates toward zero

}  // namespace

// ---- Placement

platform::point screen_size() {
  // Only the size is returned; the monitor's own position is dropped. Callers that combine the
  // result with an origin use (0, 0).
  for (const platform::monitor_info& m : platform::current_window_system().monitors())
    if (m.primary) return {m.geometry.width(), m.geometry.height()};
  const std::vector<platform::monitor_info> all = platform::current_window_system().monitors();
  // No monitor is marked primary, so the first one listed stands in for it.
  if (!all.empty()) return {all.front().geometry.width(), all.front().geometry.height()};
  platform::screen_service& screen = platform::current_screen();
  const platform::screen_handle h = screen.acquire();
  const platform::screen_metrics m = screen.metrics(h);
  // A zero handle means nothing was acquired, so there is nothing to give back. The metrics are
  // read before the release.
  if (h != 0) screen.release(h);
  return {m.width, m.height};
}

// The argument is both input and output. A caller that still needs screen coordinates afterwards
// must pass a copy, as the placement functions below do.
platform::rect monitor_rect_at_point(platform::point& point) {
  for (const platform::monitor_info& m : platform::current_window_system().monitors()) {
    if (m.geometry.contains(point)) {
      point.x -= m.geometry.left;
      point.y -= m.geometry.top;
      return m.geometry;
    }
  }
  const platform::point s = screen_size();
  return {0, 0, s.x, s.y};
}

// The incoming value of the point is ignored; on return it holds the pointer's position relative
// to the returned monitor, or in screen coordinates when no monitor contains it.
platform::rect monitor_rect_at_cursor(platform::point& point) {
  point = platform::current_window_system().pointer().position;
  return monitor_rect_at_point(point);
}

void window_place_at(rWindowBox& form, int32_t left, int32_t top) {
  platform::rect area;
  if (left == -1 && top == -1) {
    const platform::point s = screen_size();
    area = {0, 0, s.x, s.y};
    // A 400 x 300 box on a 1920 x 1080 screen lands at (760, 390). The centred position still
    // passes through the limits below.
    left = idiv(s.x - form.width, 2);
    top = idiv(s.y - form.height, 2);
  } else {
    // A copy, because the lookup makes its argument relative to the monitor, while left and top
    // must stay in screen coordinates for the sums below.
    platform::point p{left, top};
    area = monitor_rect_at_point(p);
  }
  const int32_t w = area.width();
  const int32_t h = area.height();
  // 10 pixels stay free at the right and 35 at the bottom, where a panel usually lies.
  if (left + form.width - area.left > w - 10) left = area.left + w - form.width - 10;
  // The lower limit comes after the right-hand one so that it wins. On a 1920 wide monitor at 0,
  // an 800 wide box asked for at 1500 moves to 1920 - 800 - 10 = 1110; a 2000 wide one would move
  // to -90 and is put at 1, which keeps its top-left corner in view.
  if (left <= 0) left = 1;
  if (top + form.height - area.top > h - 35) top = area.top + h - form.height - 35;
  if (top <= 0) top = 1;
  form.left = left;
  form.top = top;
}

// No clamping happens here: a box larger than its reference hangs over the edges. For mode 4, a
// 200 x 100 box in a reference at (100, 100) of 800 x 600 goes to (680, 580).
void window_place_relative(rWindowBox& form, const rWindowBox* reference, uint8_t mode) {
  int32_t rl, rt, rw, rh;
  if (reference != nullptr) {
    rl = reference->left, rt = reference->top, rw = reference->width, rh = reference->height;
  } else {
    // Again a copy, so that the lookup does not disturb the form's own position.
    platform::point p{form.left, form.top};
    const platform::rect m = monitor_rect_at_point(p);
    rl = m.left, rt = m.top, rw = m.width(), rh = m.height();
  }
  constexpr int32_t margin = 20;
  switch (mode) {
    case 1:
      form.left = rl + idiv(rw - form.width, 2);
      form.top = rt + idiv(rh - form.height, 2);
      break;
    case 2:
      form.left = rl + margin;
      form.top = rt + rh - form.height - margin;
      break;
    case 3:
      form.left = rl + margin;
      form.top = rt + margin;
      break;
    case 4:
      form.left = rl + rw - form.width - margin;
      form.top = rt + rh - form.height - margin;
      break;
    case 5:
      form.left = rl + rw - form.width - margin;
      form.top = rt + margin;
      break;
    default:
      break;
  }
}

void window_size_clamped(rWindowBox& form, int32_t width, int32_t height) {
  // The -1 must be replaced before the limits are applied, since the limits would turn it into 0.
  // A kept side is still cut down when it exceeds the monitor.
  if (width == -1) width = form.width;
  if (height == -1) height = form.height;
  platform::point p{form.left, form.top};
  const platform::rect m = monitor_rect_at_point(p);
  width = std::min(std::max(width, 0), m.width() - 10);
  height = std::min(std::max(height, 0), m.height() - 35);
  // The client size changes by the same amount as the outer size, which keeps the frame's
  // thickness: outer 816 with client 800, resized to 616, gives client 600. This has to precede
  // the assignments below, because it needs the old outer size.
  form.client_width += width - form.width;
  form.client_height += height - form.height;
  form.width = width;
  form.height = height;
}

rWindowBox window_box_of(platform::window_id window) {
  platform::window_system& ws = platform::current_window_system();
  rWindowBox box;
  const std::optional<platform::rect> r = ws.window_rect(window);
  if (!r) return box;
  box.left = r->left;
  box.top = r->top;
  box.width = r->width();
  box.height = r->height();
  // Without a known client origin the outer corner is used, which makes the frame zero and the
  // client area as large as the window.
  const platform::point origin = ws.client_origin(window).value_or(platform::point{r->left, r->top});
  // The frame's title bar and borders lie above and around the client area, symmetric at the sides.
  const int32_t side = origin.x - r->left;
  // With a window from 100 to 916 and its client origin at 108, the side border is 8 and the
  // client width 816 - 16 = 800. The height takes the title bar from the origin and assumes a
  // bottom border as thick as a side one.
  box.client_width = std::max(0, box.width - 2 * side);
  box.client_height = std::max(0, r->bottom - origin.y - side);
  return box;
}

// Only the outer rectangle reaches the window; the box's client size and maximized flag are not
// used.
void window_box_apply(platform::window_id window, const rWindowBox& box) {
  platform::window_system& ws = platform::current_window_system();
  ws.resize_window(window, box.width, box.height);
  ws.move_window(window, {box.left, box.top});
}

// ---- rFormConfig

void rFormConfig::Init() {
  maximized = 0;
  // ApplyTo gives these values a meaning: -1 for w and h keeps the form's own size, and -1 for
  // both x and y centres it. A freshly initialised config thus centres a form without resizing it,
  // apart from the monitor limits.
  x = y = w = h = cw = ch = -1;
}

void rFormConfig::Write(pmk::cWriteFlow& flow, std::string_view indent, std::string_view label) const {
  const std::string in(indent);
  flow.WriteLine(in +
                 (label.empty() ? std::string("~[FormConfig]") : "~[FormConfig@" + std::string(label) + "]"));
  // Read looks these names up by their upper-case form, so a name changed here has to change there
  // as well.
  flow.WriteLine(in + "  ~<max=" + (maximized != 0 ? "yes" : "no") + ">");
  flow.WriteLine(in + "  ~<x  =" + integer(x) + ">");
  flow.WriteLine(in + "  ~<y  =" + integer(y) + ">");
  flow.WriteLine(in + "  ~<w  =" + integer(w) + ">");
  flow.WriteLine(in + "  ~<h  =" + integer(h) + ">");
  flow.WriteLine(in + "  ~<cw =" + integer(cw) + ">");
  flow.WriteLine(in + "  ~<ch =" + integer(ch) + ">");
  flow.WriteLine(in + "~]");
}

bool rFormConfig::Read(const mkp::rRMToken*& cursor, std::string_view label) {
  // Matching works on a local pointer, so a failed match leaves the caller's cursor where it was.
  const mkp::rRMToken* t = cursor;
  mkp::rRMBlockMatch block;
  if (!mkp::rnmk_match_structure(t, "FormConfig", label, &block)) return false;
  const mkp::rRMToken* first = t->next;
  for (t = first; t != nullptr; t = t->next) {
    // The cursor follows before the end test, so it rests on the end token after a normal finish
    // and on the last token seen when the end is missing.
    cursor = t;
    if (mkp::rnmk_is_block_end(t, &block)) break;
    // The writer always puts a line break right after the begin, so that token's content is not
    // looked at; it is still tested for the end, so that an empty block does not swallow what follows.
    if (t == first) continue;
    if (t->kind != mkp::RMT_SPAN || t->payload.properties == nullptr) continue;
    // One span may carry several properties, so the whole chain is walked. Names not listed are
    // skipped, and a name that occurs twice is handed over twice.
    for (const mkp::rRMProperty* p = t->payload.properties->FirstProperty(); p != nullptr; p = p->next) {
      if (p->name == nullptr) continue;
      const std::string k = key_of(*p->name);
      if (k == "MAX")
        mkp::rnmk_property_bool(p, maximized);
      else if (k == "X")
        mkp::rnmk_property_int(p, x);
      else if (k == "Y")
        mkp::rnmk_property_int(p, y);
      else if (k == "W")
        mkp::rnmk_property_int(p, w);
      else if (k == "H")
        mkp::rnmk_property_int(p, h);
      else if (k == "CW")
        mkp::rnmk_property_int(p, cw);
      else if (k == "CH")
        mkp::rnmk_property_int(p, ch);
    }
  }
  return true;
}

bool rFormConfig::CaptureFrom(const rWindowBox& form) {
  // The comparison must come before the fields are overwritten. After Init, for example, a form at
  // (100, 80) differs from the stored -1 and gives true; capturing the same form again gives
  // false.
  const bool changed = form.left != x || form.top != y || form.width != w || form.height != h ||
                       form.maximized != (maximized != 0);
  maximized = form.maximized ? 1 : 0;
  x = form.left;
  y = form.top;
  w = form.width;
  h = form.height;
  cw = form.client_width;
  ch = form.client_height;
  return changed;
}

void rFormConfig::ApplyTo(rWindowBox& form, bool keep_size) const {
  if (maximized != 0) {
    form.maximized = true;
    return;
  }
  // Size comes before place, because window_place_at uses the form's final width and height to
  // centre it or pull it back from the edges.
  if (!keep_size) window_size_clamped(form, w, h);
  window_place_at(form, x, y);
}

// ---- UI colours

namespace {

// ui_colors hands out a reference to this object, so a caller holding that reference sees the new
// values after ui_colors_from_skin.
rUIColors g_ui_colors;

// Forces alpha to 255. The scheme's values are compared with the unset colour in their raw form,
// before this is applied.
constexpr uint32_t opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }
constexpr uint8_t red(uint32_t c) { return uint8_t(c >> 16); }
constexpr uint8_t green(uint32_t c) { return uint8_t(c >> 8); }
constexpr uint8_t blue(uint32_t c) { return uint8_t(c); }
bool all_below(uint32_t c, int v) { return red(c) < v && green(c) < v && blue(c) < v; }
bool all_above(uint32_t c, int v) { return red(c) > v && green(c) > v && blue(c) > v; }

img::rHSL to_hsl(uint32_t c) {
  const img::rRGB rgb{red(c), green(c), blue(c)};
  img::rHSL hsl{};
  img::color_rgb_to_hsl(&rgb, hsl);
  return hsl;
}

uint32_t from_hsl(const img::rHSL& hsl) {
  img::rRGB rgb{};
  img::color_hsl_to_rgb(&hsl, rgb);
  return 0xFF000000u | uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b;
}

constexpr uint32_t cnFallbackLight = 0xFFFCFDFEu;  // RGB(252, 253, 254)
constexpr uint32_t cnFallbackDark = 0xFFD3DAEDu;   // RGB(211, 218, 237)

}  // namespace

const rUIColors& ui_colors() { return g_ui_colors; }

void ui_colors_from_skin(const platform::color_scheme& skin) {
  constexpr uint32_t unset = platform::unset_colour;
  uint32_t a = opaque(skin.button_1);
  uint32_t b = opaque(skin.button_2);
  // The fallback pair is taken only when both button colours are unset; a single unset one is used
  // as it stands.
  if (skin.button_1 == unset && skin.button_2 == unset) a = cnFallbackLight, b = cnFallbackDark;
  // Lightness runs from 0 to 1 here. A grey of 102 has 0.4, becomes 0.9 and gives a panel of about
  // 230. The dark fallback has about 0.88 and overshoots, so the panel turns black, then becomes
  // the light fallback, and since that is above 245 in each channel it ends as the menu bar's
  // first colour.
  img::rHSL hsl = to_hsl(b);
  hsl.l += 0.5f;
  // Past full lightness the colour is taken as black, which the next step replaces by the first colour.
  uint32_t panel = hsl.l > 1.0f ? 0xFF000000u : from_hsl(hsl);
  if (all_below(panel, 50)) panel = a;
  if (all_above(panel, 245)) panel = opaque(skin.menubar_1);
  // Stands after the derived steps so that this scheme's fixed panel colour overrides them.
  if (skin.name == "Office 2007 Blue") panel = 0xFFE6EFFCu;  // RGB(230, 239, 252)
  uint32_t top = skin.window_1, bottom = skin.window_2;
  // The fallbacks form a chain, window colours, then title colours, then constants, and each step
  // again needs both colours to be unset.
  if (top == unset && bottom == unset) top = skin.title_1, bottom = skin.title_2;
  if (top == unset && bottom == unset) top = cnFallbackLight, bottom = cnFallbackDark;
  g_ui_colors.panel = panel;
  g_ui_colors.heading_top = opaque(top);
  g_ui_colors.heading_bottom = opaque(bottom);
}

uint32_t color_darker(uint32_t colour, float amount) {
  img::rHSL hsl = to_hsl(colour);
  // Lightness 0.3 lowered by 0.5 stops at 0, which is black.
  hsl.l = std::max(0.0f, hsl.l - amount);
  return from_hsl(hsl);
}

// ---- Cursors

namespace {

// The cursor field means something only while assigned is true; until then it holds an arrow as a
// filler.
struct rKitCursorSlot {
  int id;
  const char* name;
  bool assigned;
  platform::cursor_kind cursor;
};

// The size must equal the number of entries in GUI_KIT_CURSORS: ids 1 to 36 and 99 make 37. A
// larger list does not compile, and a shorter one leaves a trailing slot with id 0 and a null
// name.
std::array<rKitCursorSlot, 37> g_cursors = {{
#define GUI_KIT_CURSOR_SLOT(id, name) {id, #name, false, platform::cursor_kind::arrow},
    GUI_KIT_CURSORS(GUI_KIT_CURSOR_SLOT)
#undef GUI_KIT_CURSOR_SLOT
}};

// Ids are not array positions, as 99 comes right after 36, hence the search.
rKitCursorSlot* slot_of(int id) {
  for (rKitCursorSlot& s : g_cursors)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

const char* kit_cursor_name(int id) {
  const rKitCursorSlot* s = slot_of(id);
  return s != nullptr ? s->name : nullptr;
}

void register_kit_cursors() {
  const platform::window_system& ws = platform::current_window_system();
  // Cleared first, so that a second run after a change of window system keeps no registration from
  // the earlier one.
  for (rKitCursorSlot& s : g_cursors) s.assigned = false;
  // The program's only cursor of its own is the hyperlink hand; the desktop's theme supplies it.
  rKitCursorSlot* href = slot_of(crHRef);
  // The pointer is used without a test, so id 99 has to stay in GUI_KIT_CURSORS.
  href->cursor = platform::cursor_kind::link;
  href->assigned = ws.cursor_available(platform::cursor_kind::link);
}

// The pointer leads into the static table: it stays valid for the program's life, but a later
// register_kit_cursors can change what it shows.
const platform::cursor_kind* kit_cursor(int id) {
  const rKitCursorSlot* s = slot_of(id);
  return s != nullptr && s->assigned ? &s->cursor : nullptr;
}

platform::cursor_kind hyperlink_cursor() {
  const platform::cursor_kind* c = kit_cursor(crHRef);
  return ptr_assigned(c) ? *c : platform::cursor_kind::hand;
}

// ---- Small services

void checker_pattern(rnd::cRendererSurface& renderer) {
  // White covers the whole tile first; the two grey squares then leave the other two quarters
  // white. The pen is off so that no outline is drawn around them.
  renderer.ClearARGB(0xFFFFFFFFu);
  renderer.PenOff();
  renderer.FillSolid();
  renderer.SetFillColorARGB(0xFFD2D2D2u);  // RGB(210, 210, 210)
  renderer.Rectangle(nullptr, 0, 0, 8, 8);
  renderer.Rectangle(nullptr, 8, 8, 16, 16);
}

// The caller sets colour to its own default beforehand, since a null control or one of another
// kind leaves it as it is.
void control_background_color(const platform::control* control, uint32_t& colour) {
  if (control != nullptr && control->kind() == platform::control_kind::panel)
    colour = 0xFF000000u | (control->colour() & 0xFFFFFFu);
}

const rLicenceFragments& licence_fragments() {
  // Built once, so the captions keep the translation in force at the first call; later calls
  // return the same texts.
  static const rLicenceFragments fragments = [] {
    rLicenceFragments f;
    f.maker = platform::translate_caption("Made by the Dialora developers.~)All rights reserved.~)");
    f.links = platform::translate_caption(
        "Updates and help: ~<href=\"https://dialora.example.org\">dialora.example.org~>~)");
    // The version numbers are joined in before the translation hook sees the text, so the text it
    // receives changes with them.
    f.credits = platform::translate_caption(
        std::string("~(p)This Product uses in part:~)~{text <alignx=left>}~[tags <twidth:ch=3>]") +
        "~{tag}~<b>-~>~}Norvane SDK, version " + cnSdkVersion +
        "~{tag}~<b>-~>~}the SDK's vector rasterizer, version " + cnRasterizerVersion +
        ", based on a classic anti-aliased scanline rasterizer~]");
    return f;
  }();
  return fragments;
}

std::string help_window_type() { return std::string(); }

platform::message_answer message_dialog_with_check(std::string_view text, platform::message_kind kind,
                                                   platform::message_buttons buttons, bool& ask) {
  return message_dialog_with_check(platform::current_desktop_ui(), text, kind, buttons, ask);
}

platform::message_answer message_dialog_with_check(platform::desktop_ui& ui, std::string_view text,
                                                   platform::message_kind kind,
                                                   platform::message_buttons buttons, bool& ask) {
  platform::message_request request;
  request.title = platform::translate_caption("Dialog Title");
  request.text = std::string(text);
  request.kind = kind;
  request.buttons = buttons;
  request.dont_ask_box = true;
  // The box asks the opposite of ask. With ask true the check box starts empty; if the user ticks
  // it and answers, ask becomes false. An unanswered box leaves ask alone, even if the tick was
  // changed.
  request.dont_ask_checked = !ask;
  const platform::message_reply reply = ui.message_box(request);
  if (reply.answer != platform::message_answer::none) ask = !reply.dont_ask;
  return reply.answer;
}

}  // namespace gui
