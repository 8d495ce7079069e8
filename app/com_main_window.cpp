/*
 * Runs the clock's top-level window, from creation and placement to the tray icon, menu, dialogs
 * and saving on exit. The free functions at the top compute menu items, positions and the colour
 * scheme from facts passed in; cMainWindow gathers those facts and acts on the results. Create
 * must come first, since it makes the window and the control and loads the settings that
 * FinishStart and Show use. Menu choices go through RunMenuItem, and leaving ends in CloseNow.
 * cMainSettingsHost passes the settings dialog's requests on to the same window and host.
 */
#include "app/com_main_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/com_autostart.h"
#include "app/com_clock_layers.h"
#include "app/com_clock_lock.h"
#include "framework/pmk_memory.h"
#include "gui/nrv_commons.h"
#include "gui/win_interfaces.h"
#include "platform/autostart.h"
#include "platform/forms.h"
#include "platform/shell_open.h"
#include "platform/window_system.h"

namespace app {

namespace {

// A nil caption makes the row a separator, and image -1 means the row has no picture of its own.
struct rMenuRow {
  int id;
  const char* caption;
  int image;
};
#define APP_MENU_ROW(item, caption, image) rMenuRow{mi##item, caption, image},
// The table's order is the menu's order. ShowContextMenu also relies on it to find the picture of
// an item by its index.
constexpr std::array<rMenuRow, miCount - 1> kMenuRows{{APP_MENU_ITEMS(APP_MENU_ROW)}};
#undef APP_MENU_ROW

// An absolute tolerance, tight enough that it forgives only the last digits: 1e-10 already counts
// as different from 0.
bool same(double a, double b) { return std::fabs(a - b) <= 1e-14; }

// The link token: 18 lower-case letters and digits. The addresses below are kept xor-ed with it, so
// that they are not plain text in the program (obfuscation, not a secret).
constexpr std::string_view kLinkToken = "d1a0ra7k3x9qv2m5e8";

// N counts the closing zero of the literal, which is not stored, hence N - 1 bytes. The token
// repeats over a longer text: byte 18 uses its first character again. consteval makes the compiler
// do the xor, so only the result is stored.
template <size_t N>
struct rCiphered {
  std::array<char, N - 1> bytes{};
  consteval explicit rCiphered(const char (&plain)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) bytes[i] = char(plain[i] ^ kLinkToken[i % kLinkToken.size()]);
  }
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};
constexpr rCiphered kHelpPage("https://dialora.example.org/help");
constexpr rCiphered kMoreClocksPage("https://dialora.example.org/clocks");
constexpr rCiphered kBuildPage("https://dialora.example.org/build-your-own");

// Right and bottom edges are exclusive, so a point on a shared border belongs to one monitor: with
// two screens 1920 wide side by side, x = 1920 is on the second. A point outside them all falls
// back to the first; nil means the list is empty. The result points into the caller's vector.
const platform::monitor_info* monitor_holding(const std::vector<platform::monitor_info>& monitors,
                                              platform::point p) {
  for (const platform::monitor_info& m : monitors) {
    const platform::rect& r = m.geometry;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return &m;
  }
  return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace

// Makes one item for each row of the table, hidden ones included, so that indexes keep matching
// kMenuRows. Visibility follows from comparing the present size, angle and corners with their
// reset values.
std::vector<platform::menu_item> clock_menu_items(const rMenuFacts& f) {
  const bool size_shown = !(f.client_width == cnClockSide && f.client_height == cnClockSide);
  const bool angle_shown = !same(f.angle, 0);
  bool corners_moved = false;
  for (int i = 0; i < 8; ++i) {
    // Even i is an x and odd i a y: i = 5 is the y of corner 2. Without a design the corners are
    // compared with 0, the same values that Reset3D would set.
    const double own = f.design_placement != nullptr ? (i % 2 == 0 ? f.design_placement->corners[i / 2].x
                                                                   : f.design_placement->corners[i / 2].y)
                                                     : 0.0;
    if (!same(f.corners[i], own)) corners_moved = true;
  }
  const bool restore_shown = f.design_placement != nullptr;
  // The three separate deviations are counted because "reset all" is offered only from two on;
  // with a single one its own reset item does the same work.
  const int resets = int(size_shown) + int(angle_shown) + int(corners_moved);

  std::vector<platform::menu_item> items;
  for (const rMenuRow& row : kMenuRows) {
    platform::menu_item item;
    // A separator gets id 0, but the switch below tests row.id, so a separator row can still be
    // hidden by its own id.
    item.id = row.caption != nullptr ? row.id : 0;
    item.separator = row.caption == nullptr;
    // "&&" stands for one "&" in the captions' table; the desktop's menu shows captions as they are.
    if (row.caption != nullptr)
      for (const char* c = row.caption; *c != '\0'; ++c)
        if (!(c[0] == '&' && c[1] == '&')) item.caption += *c;
    switch (row.id) {
      case miP1:
        item.visible = restore_shown || resets > 0;
        break;
      case mibuiltinPos:
        item.visible = restore_shown;
        break;
      case mireset3D:
        item.visible = corners_moved;
        break;
      case miresetAngle:
        item.visible = angle_shown;
        break;
      case miresetPos:
        item.visible = size_shown;
        break;
      case miresetAll:
        item.visible = resets >= 2;
        break;
      case miSetCountdown1:
        item.visible = f.allow_custom_cdown;
        break;
      case miSetAlarm1:
        item.visible = f.allow_custom_alarm;
        break;
      case miStopAlarm1:
        item.visible = f.ringing;
        break;
      case miStopSound1:
        item.visible = f.sound_playing;
        break;
      case miShowClock1:
        item.caption = f.clock_visible ? "Hide Clock" : "Show Clock";
        break;
      default:
        break;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The first line is the title and version, the second the design's name with its marks removed:
// "Big~)Ben" becomes "Big" and "Ben" on two lines. The result is cut to what a tray tip can hold.
std::string tray_tip_text(std::string_view product_title, std::string_view design_name) {
  std::string tip(product_title);
  tip += ' ';
  tip += cnProductVersion;
  if (!design_name.empty()) {
    tip += "\r\n";
    for (size_t i = 0; i < design_name.size(); ++i) {
      if (design_name[i] != '~') {
        tip += design_name[i];
        continue;
      }
      // "~)" is a line break; any other "~x" is a format mark the tip has no use for.
      if (i + 1 < design_name.size() && design_name[i + 1] == ')') tip += "\r\n";
      // Skips the character after the tilde. A tilde at the very end simply ends the loop.
      ++i;
    }
  }
  return platform::cut_tray_tip(tip);
}

platform::point dialog_size(eDialog dialog) {
  switch (dialog) {
    case eDialog::about:
      return {550, 530};
    case eDialog::settings:
      return {480, 410};
    case eDialog::set_alarm:
      return {380, 390};
    case eDialog::set_countdown:
      return {390, 390};
    case eDialog::event_sound:
      return {390, 230};
    case eDialog::exit_confirm:
      return {380, 200};
  }
  return {0, 0};
}

// Picks a first position beside the taskbar or the clock, then corrects it for the monitor holding
// that point. The result is the dialog's top left corner in screen coordinates.
platform::point dialog_position(eDialog dialog, const rPlaceFacts& f) {
  const platform::point size = dialog_size(dialog);
  const int32_t w = size.x, h = size.y;
  const int32_t cw = f.clock.right - f.clock.left, ch = f.clock.bottom - f.clock.top;
  platform::point p;
  if (f.from_tray && f.taskbar) {
    const platform::rect& t = *f.taskbar;
    // The value names the side the taskbar is on: 0 right, 1 left, 2 top, anything else bottom.
    // The dialog stands 10 pixels off the bar, centred on the cursor. With a bottom bar at y =
    // 1040 and the cursor at x = 1000, the 550 x 530 dialog goes to 725, 500.
    switch (f.taskbar_edge) {
      case 0:
        p = {t.left - w - 10, f.cursor.y - h / 2};
        break;
      case 1:
        p = {t.right + 10, f.cursor.y - h / 2};
        break;
      case 2:
        p = {f.cursor.x - w / 2, t.bottom + 10};
        break;
      default:
        p = {f.cursor.x - w / 2, t.top - h - 10};
        break;
    }
  } else {
    p = {f.clock.left + cw + 15, f.clock.top};
    if (dialog == eDialog::set_countdown) {
      // Overlaps the clock by 12 percent of its width and is centred on its height. For a clock of
      // 300 x 300 at 100, 100 that is x = 100 + 300 - 36 + 15 = 379 and y = 100 - 45 = 55.
      p.x = f.clock.left + cw - int32_t(std::trunc(cw * 0.12)) + 15;
      p.y = f.clock.top + int32_t(std::trunc((ch - 390) / 2.0));
    } else if (dialog == eDialog::exit_confirm) {
      p.y = f.clock.top + ch / 5;
    }
  }
  if (const platform::monitor_info* m = monitor_holding(f.monitors, p)) {
    const platform::rect& r = m->geometry;
    // A dialog that would pass the right edge moves to the clock's left side: on a 1920 wide
    // screen with the clock at 1500, 300 wide, the 550 wide dialog starts at 1815, does not fit
    // and goes to 950. Forty pixels stay free at the bottom. The left and top limits are applied
    // after these moves, so the top left corner stays visible even when the dialog is larger than
    // the screen.
    if (r.right < p.x + w) p.x = f.clock.left - w;
    p.x = std::max(p.x, r.left);
    if (r.bottom - 40 < p.y + h) p.y = r.bottom - h - 40;
    p.y = std::max(p.y, r.top);
  }
  return p;
}

// The box is taken as 500 x 150 here; the 190 below is that height plus the 40 pixels left free at
// the bottom. The correction for the monitor works as in dialog_position.
platform::point info_box_position(const rPlaceFacts& f) {
  const int32_t cw = f.clock.right - f.clock.left, ch = f.clock.bottom - f.clock.top;
  platform::point p{f.clock.left + cw + 15, f.clock.top + ch / 3};
  if (const platform::monitor_info* m = monitor_holding(f.monitors, p)) {
    const platform::rect& r = m->geometry;
    if (r.right < p.x + 500) p.x = f.clock.left - 500;
    p.x = std::max(p.x, r.left);
    if (r.bottom - 40 < p.y + 150) p.y = r.bottom - 190;
    p.y = std::max(p.y, r.top);
  }
  return p;
}

// Collects the built-in schemes first and the user's files after them, then looks up the saved
// name. It also writes to commons: the loaded marks of the files and, when the saved name is
// unknown, app_skin.
rSchemeChoice choose_color_scheme(
    rAppCommons& commons, const std::function<std::optional<std::string>(const std::string&)>& read_file) {
  rSchemeChoice c;
  for (const platform::color_scheme& s : platform::builtin_color_schemes())
    if (platform::find_color_scheme(cnExcludedScheme) != &s) c.offered.push_back(s);
  std::erase_if(c.offered, [](const platform::color_scheme& s) { return s.name == cnExcludedScheme; });
  for (rSkinFile& f : commons.skin_files.entries) {
    if (f.loaded != 0 || !read_file) continue;
    const std::optional<std::string> text = read_file(f.srcf);
    if (!text) continue;
    const platform::scheme_read r = platform::parse_color_scheme(*text);
    // A file that cannot be read, does not parse or carries the excluded name is passed over
    // without a message and keeps loaded at 0; the mark is set only once its scheme is in the
    // list.
    if (r.error != platform::scheme_error::ok || r.scheme.name == cnExcludedScheme) continue;
    c.offered.push_back(r.scheme);
    f.loaded = 1;
  }
  const auto named = [&](std::string_view name) {
    return std::find_if(c.offered.begin(), c.offered.end(), [&](const platform::color_scheme& s) {
      // The sizes must be compared first, because std::equal with three iterators would read past
      // a shorter name. The casts keep negative char values away from tolower, which is undefined
      // for them.
      return s.name.size() == name.size() &&
             std::equal(s.name.begin(), s.name.end(), name.begin(),
                        [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
    });
  };
  auto it = named(commons.app_skin);
  if (it == c.offered.end()) {
    // The replacement name is stored in the settings, so the default is what gets saved. If even
    // the default is not offered, chosen keeps its initial value.
    commons.app_skin = std::string(cnDefaultScheme);
    it = named(cnDefaultScheme);
  }
  if (it != c.offered.end()) c.chosen = *it;
  return c;
}

std::string web_page_address(eWebPage page) {
  std::string_view ciphered;
  switch (page) {
    case eWebPage::help:
      ciphered = kHelpPage.view();
      break;
    case eWebPage::more_clocks:
      ciphered = kMoreClocksPage.view();
      break;
    case eWebPage::build_your_own:
      ciphered = kBuildPage.view();
      break;
  }
  std::string out;
  // Xor is its own inverse: applying the token a second time gives the plain address back.
  pmk::string_xor(ciphered, kLinkToken, out);
  return out;
}

// --- cMainWindow

cMainWindow::cMainWindow(rParts parts)
    : mParts(std::move(parts)),
      mUi(platform::current_desktop_ui()),
      mHost(std::make_unique<cHost>(cHost::rParts{mParts.commons, mParts.tasks, mParts.loader,
                                                  mParts.wait_form, mParts.sound, *this, &mUi,
                                                  mParts.identity.product_caption})) {
  // Hooks the caller left empty get working defaults here, so ExitClockAsked can call ask without
  // testing it.
  if (!mParts.ask)
    mParts.ask = [](const gui::rMessageDialogRequest& r) { return gui::message_dialog_open(r); };
  if (!mParts.read_file)
    mParts.read_file = [](const std::string& path) -> std::optional<std::string> {
      std::ifstream in(path, std::ios::binary);
      if (!in) return std::nullopt;
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    };
}

// The order matters. The tray callback holds this object, so the icon goes first; the painter
// works on the images and goes before them; the control refers to the host and to the window, so
// both outlive it. Nothing is saved here: CloseNow does that.
cMainWindow::~cMainWindow() {
  if (mTrayAdded) mUi.tray_remove();
  mMenuPainter.reset();
  mMenuImages.reset();
  mControl.reset();
  mHost->FreeClockParts();
  if (mWindow != 0) platform::current_window_system().destroy_window(mWindow);
}

void cMainWindow::Create() {
  platform::window_system& ws = platform::current_window_system();
  rAppCommons& c = mParts.commons;
  const std::string& title = mParts.identity.product_title_version;
  gui::set_dialog_program_title(title);
  mWindow =
      ws.create_window(platform::window_options{platform::window_kind::layered, 0,
                                                platform::rect{0, 0, cnClockSide, cnClockSide}, title, true},
                       [this](const platform::window_event& e) { OnWindowEvent(e); });
  mStacking = std::make_unique<cStackingOwner>(mWindow);

  // Settings come before the design, because whether any were loaded decides where the options
  // come from.
  const bool loaded = mParts.load_settings && mParts.load_settings(c);
  // CloseNow writes this copy back into the settings before they are saved. Without loaded
  // settings it stays unset there and help_tab is saved as it is.
  if (loaded) mHelpTab = c.help_tab;
  mHost->LoadEmbeddedDesign();
  if (mHost->Design() != nullptr) {
    // With no saved settings the design's own options become the user's. Further down they travel
    // the other way, from the settings into the design.
    if (!loaded) mHost->PullOptionsFromDesign();
    mHost->ApplyDesignColours();
  }

  mControl = std::make_unique<cClock>(*mHost, *this, mWindow, cnClockSide, cnClockSide);
  if (c.tz_using != 0) mControl->RefreshZoneShift(false);

  // Without a design this part is left out, and the window and its control exist all the same.
  if (dsn::rSkinClock* d = mHost->Design()) {
    d->ResetHover();
    d->ResetPushed();
    mHost->PushOptionsToDesign();
    mHost->ApplyFlip3DPolicy(gui::tWindow(mWindow));
    mHost->UpdateDesignState(true);
    mHost->RebuildTodayTasks();
  }
  // Comes after the control is made, because the mode sets the control's background and would
  // otherwise skip it.
  SetInWindowMode(c.isin_win != 0);
  SetTaskbarButton(c.isontask != 0);
}

void cMainWindow::FinishStart() {
  rAppCommons& c = mParts.commons;

  // Reads app_skin and the list of scheme files, so Create must have loaded the settings before.
  mSchemes = choose_color_scheme(c, mParts.read_file);
  gui::ui_colors_from_skin(mSchemes.chosen);

  mMenuImages = std::make_unique<gui::cMenuImages>();
  mMenuImages->Add(112, "..\\menu_help2.png", 0);
  // The painter keeps a pointer to the image list, which must therefore outlive it.
  mMenuPainter = std::make_unique<gui::cCustomDraw>(mMenuImages.get());

  TrayAdd();

  ApplyAutostartMarker(c, mParts.identity);
  SyncAutostart(c, platform::current_autostart(), mParts.identity,
                mParts.identity.app_folder + mParts.identity.base_name);
}

void cMainWindow::TrayAdd() {
  // Repeated calls add no second icon, and once the clock has closed none can come back.
  if (mTrayAdded || mClosed) return;
  // A desktop without a tray is no error: the clock runs on without its icon.
  std::vector<uint8_t> icon(size_t(32 * 32 * 4));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Distances are taken from pixel centres to the middle of the 32 x 32 picture. Within radius
      // 15 lies the face, with a coloured rim beyond 13. The hands are two pixels wide, 11 pixels
      // up and 8 to the right. Pixels outside the disc keep their zero bytes and so stay
      // transparent.
      const double dx = x + 0.5 - 16, dy = y + 0.5 - 16, r = std::hypot(dx, dy);
      uint8_t* p = &icon[size_t(y * 32 + x) * 4];
      const bool hand =
          (std::fabs(dx) < 1.5 && dy < 0 && dy > -11) || (std::fabs(dy) < 1.5 && dx > 0 && dx < 8);
      if (r < 15) {
        const uint8_t v = (r > 13 || hand) ? 0x30 : 0xF4;
        p[0] = uint8_t(r > 13 ? 0xB0 : v), p[1] = uint8_t(r > 13 ? 0x60 : v),
        p[2] = uint8_t(r > 13 ? 0x20 : v);
        p[3] = 0xFF;
      }
    }
  // The answer is stored, so after a failure TrayRemove does nothing and a later TrayAdd tries
  // again.
  mTrayAdded = mUi.tray_add(icon, 32, TrayTip(),
                            [this](platform::tray_event e, platform::point p) { TrayEvent(e, p); });
}

void cMainWindow::TrayRemove() {
  if (mTrayAdded) mUi.tray_remove();
  mTrayAdded = false;
}

// The name must match exactly here, while the lookup at start ignores case; SkinNames hands out
// the exact strings. An unknown name changes nothing.
bool cMainWindow::SwitchSkin(const std::string& name) {
  for (const platform::color_scheme& s : mSchemes.offered)
    if (s.name == name) {
      mSchemes.chosen = s;
      mParts.commons.app_skin = name;
      RefreshUiColours();
      return true;
    }
  return false;
}

void cMainWindow::RefreshUiColours() {
  gui::ui_colors_from_skin(mSchemes.chosen);
  mParts.dialogs.RefreshOpenDialogs();
}

std::string cMainWindow::TrayTip() const {
  const dsn::rSkinClock* d = mHost->Design();
  return tray_tip_text(platform::translate_caption(mParts.identity.product_title),
                       d != nullptr ? d->settings.clock_name : "");
}

// Applies the saved placement to the window and the control, then shows the window without
// activating it if the settings say so. Create must have run, since the control is used without a
// test.
void cMainWindow::Show() {
  platform::window_system& ws = platform::current_window_system();
  rAppCommons& c = mParts.commons;
  const dsn::rClockState& s = c.clock_state;
  platform::rect r = ws.window_rect(mWindow).value_or(platform::rect{0, 0, cnClockSide, cnClockSide});
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  // A saved -1 means "not set", separately for each field: with x = -1 and y = 50 the window keeps
  // its present left edge and moves only vertically.
  if (s.x != -1) r.left = s.x;
  if (s.y != -1) r.top = s.y;
  if (s.dx != -1) w = s.dx;
  if (s.dy != -1) h = s.dy;
  mControl->mAngle = s.angle;
  for (int i = 0; i < 4; ++i)
    mControl->mCorners[2 * i] = s.corners[i].x, mControl->mCorners[2 * i + 1] = s.corners[i].y;
  mControl->mUse3D = s.use3d != 0;
  ws.move_window(mWindow, {r.left, r.top});
  // The control is a square; in the in-window mode the window fits it.
  const int32_t side = std::max(std::min(w, h), cnClockMinSide);
  // With 400 x 300 saved, the in-window mode gives 300 x 300, while the borderless window keeps
  // 400 x 300 and SetClientSize centres the clock in it.
  SetClientSize(mInWindow ? side : w, mInWindow ? side : h);
  SetWindowOrderNow(c.clockpos);
  if (c.is_visib != 0) {
    ws.show_window(mWindow, platform::show_mode::no_activate);
    mShown = true;
    if (mHost->Features().allow_cdownset_on1strun != 0 && c.str_cdok == 0) {
      // Marked before the dialog opens, so the countdown is offered once even if the user closes
      // it unchanged. The short delay lets Show finish its painting first.
      c.str_cdok = 1;
      ws.call_once(10, [this] { OpenDialog(eDialog::set_countdown); });
    }
  } else {
    mShown = false;
  }
  mControl->InvalidateLayers();
  mControl->Paint();
}

void cMainWindow::SetClientSize(int32_t width, int32_t height) {
  platform::window_system& ws = platform::current_window_system();
  ws.resize_window(mWindow, width, height);
  // The control is the largest square that fits, centred: 400 x 300 gives a side of 300 at offset
  // 50, 0.
  const int32_t side = std::min(width, height);
  ws.resize_window(mControl->Handle(), side, side);
  ws.move_window(mControl->Handle(), {(width - side) / 2, (height - side) / 2});
  mControl->Resized(side, side);
  mControl->SetLayerSize(nullptr, side, side);
}

platform::rect cMainWindow::ClockRect() const {
  return platform::current_window_system().window_rect(mWindow).value_or(platform::rect{});
}

rMenuFacts cMainWindow::MenuFacts() const {
  rMenuFacts f;
  const platform::rect r = ClockRect();
  f.client_width = r.right - r.left;
  f.client_height = r.bottom - r.top;
  if (mControl) {
    f.angle = mControl->mAngle;
    std::copy(std::begin(mControl->mCorners), std::end(mControl->mCorners), f.corners);
  }
  const dsn::rSkinClock* d = mHost->Design();
  // This points into the design itself, so the facts must be used up before the design is
  // replaced.
  f.design_placement = d != nullptr ? d->ClockState() : nullptr;
  f.ringing = d != nullptr && d->StateQuery(3);
  f.sound_playing = mHost->SoundPlaying();
  f.clock_visible = mParts.commons.is_visib != 0;
  f.allow_custom_alarm = mHost->Features().allow_custom_alarm != 0;
  f.allow_custom_cdown = mHost->Features().allow_custom_cdown != 0;
  return f;
}

void cMainWindow::ShowContextMenu(int32_t x, int32_t y, bool from_tray, int32_t alignment) {
  std::vector<platform::menu_item> items = clock_menu_items(MenuFacts());
  // items[k] belongs to kMenuRows[k], because clock_menu_items adds an item for every row and
  // leaves none out.
  for (size_t k = 0; k < items.size(); ++k) {
    platform::menu_item& i = items[k];
    if (!i.separator) i.caption = platform::translate_caption(i.caption);
    // Items with a picture of their own have it painted by the menu image painter.
    const int image = kMenuRows[k].image;
    if (image != -1 && mMenuPainter && mMenuImages->Find(image, 0) != nullptr)
      i.paint_image = [this, image](platform::menu_image& canvas) {
        mMenuPainter->DrawItemImage(image, canvas, false);
      };
  }
  // Stored before the menu opens: a dialog opened by the chosen item reads both through PlaceFacts
  // to find its place.
  mFromTray = from_tray;
  mCursor = {x, y};
  // While the menu is up NothingOpen answers false, so a click on the tray icon does not open the
  // information pop-up over it.
  mMenuUp = true;
  const int chosen = mUi.popup_menu(
      items, {x, y}, alignment == 2 ? platform::menu_align::centre : platform::menu_align::left);
  mMenuUp = false;
  if (chosen != miNone) RunMenuItem(chosen);
}

// Covers the menu, modal boxes and visible dialogs. The information pop-up is not counted;
// TrayEvent asks about it separately.
bool cMainWindow::NothingOpen() {
  if (mMenuUp || mModalUp) return false;
  const platform::window_system& ws = platform::current_window_system();
  for (platform::window_id w : mDialogs)
    if (w != 0 && ws.is_visible(w)) return false;
  return true;
}

void cMainWindow::ShowInfoPopup(int32_t x, int32_t y, int32_t mode) {
  calls.push_back("info " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(mode));
  mParts.dialogs.ShowInfoPopup(x, y, mode);
}

void cMainWindow::CloseInfoPopup() { mParts.dialogs.CloseInfoPopup(); }

void cMainWindow::OpenCalendar() {
  calls.push_back("calendar");
  mParts.dialogs.OpenCalendar();
}

// A left click switches the information pop-up on or off; a right click opens the menu centred on
// the click.
void cMainWindow::TrayEvent(platform::tray_event event, platform::point screen) {
  platform::window_system& ws = platform::current_window_system();
  mCursor = screen;
  if (event == platform::tray_event::left_click) {
    // Asked before the window is brought forward and used for both tests below. With the clock
    // pinned to the desktop and nothing open, a click leaves it where it is.
    const bool nothing_open = NothingOpen();
    if (mParts.commons.clockpos != woPinDesk || !nothing_open) ws.force_foreground(mWindow);
    if (mParts.commons.info_clk != 0 && nothing_open && !InfoPopupOpen()) {
      mFromTray = true;
      int32_t mode = 0;
      gui::rWinRect bar;
      uint8_t edge = 3;
      // Turns the taskbar's side into the pop-up's mode: right 2, left 3, top 1, bottom 0. When
      // the taskbar cannot be found, mode stays 0.
      if (gui::taskbar_position(bar, edge)) mode = edge == 0 ? 2 : edge == 1 ? 3 : edge == 2 ? 1 : 0;
      ShowInfoPopup(screen.x, screen.y, mode);
    } else if (InfoPopupOpen()) {
      CloseInfoPopup();
    }
  } else if (event == platform::tray_event::right_click) {
    ws.force_foreground(mWindow);
    ShowContextMenu(screen.x, screen.y, true, 2);
  }
}

rPlaceFacts cMainWindow::PlaceFacts() const {
  rPlaceFacts f;
  f.from_tray = mFromTray;
  gui::rWinRect bar;
  uint8_t edge = 3;
  // When this fails, taskbar stays unset, and dialog_position places the dialog beside the clock
  // even for a request from the tray.
  if (gui::taskbar_position(bar, edge)) f.taskbar = bar, f.taskbar_edge = edge;
  f.cursor = mCursor;
  f.clock = ClockRect();
  f.monitors = platform::current_window_system().monitors();
  return f;
}

// Keeps one window for each kind of dialog: a visible one is brought to the front, otherwise a new
// one is opened and its id replaces the old one in the slot.
void cMainWindow::OpenDialog(eDialog dialog) {
  platform::window_system& ws = platform::current_window_system();
  platform::window_id& slot = mDialogs[size_t(dialog)];
  if (slot != 0 && ws.is_visible(slot)) {
    ws.force_foreground(slot);
    return;
  }
  const rDesignFeatures& f = mHost->Features();
  const bool simple = dialog == eDialog::about      ? f.allow_about_simple != 0
                      : dialog == eDialog::settings ? f.allow_settings_simple != 0
                                                    : false;
  slot = mParts.dialogs.Open(dialog, simple, dialog_position(dialog, PlaceFacts()), dialog_size(dialog));
}

void cMainWindow::OpenWebPage(eWebPage page) {
  const std::string address = web_page_address(page);
  if (platform::current_shell_opener().open(address).ok()) return;
  // The box counts as something open for as long as it is up, as the exit question does.
  mModalUp = true;
  mUi.info_box(platform::translate_caption("Cannot open ") + "\"" + address + "\"" +
                   platform::translate_caption(".") + "\r\n" +
                   platform::translate_caption("Please, connect to the Internet to access the page."),
               info_box_position(PlaceFacts()));
  mModalUp = false;
}

// Goes back to the design's corners, or to zeros without a design, in which case mUse3D is left
// alone. It does not repaint: the callers invalidate the layers once they have made all their
// changes.
void cMainWindow::Reset3D() {
  const dsn::rClockState* own = mHost->Design() != nullptr ? mHost->Design()->ClockState() : nullptr;
  for (int i = 0; i < 4; ++i) {
    mControl->mCorners[2 * i] = own != nullptr ? own->corners[i].x : 0;
    mControl->mCorners[2 * i + 1] = own != nullptr ? own->corners[i].y : 0;
  }
  if (own != nullptr) mControl->mUse3D = own->use3d != 0;
}

void cMainWindow::ResetSize() { SetClientSize(cnClockSide, cnClockSide); }

void cMainWindow::RunMenuItem(int id) {
  rAppCommons& c = mParts.commons;
  switch (id) {
    case miAbout1:
      OpenDialog(eDialog::about);
      break;
    case miSettings1:
      OpenDialog(eDialog::settings);
      break;
    case miHelp1:
      OpenWebPage(eWebPage::help);
      break;
    case miMoreClocks1:
      OpenWebPage(eWebPage::more_clocks);
      break;
    case miBuildYourownClock1:
      OpenWebPage(eWebPage::build_your_own);
      break;
    case mibuiltinPos:
      if (const dsn::rClockState* own = mHost->Design() ? mHost->Design()->ClockState() : nullptr) {
        mControl->mAngle = own->angle;
        Reset3D();
        platform::window_system& ws = platform::current_window_system();
        // Taken before the move, so fields the design leaves at -1 keep the window's present
        // position and size.
        const platform::rect r = ClockRect();
        ws.move_window(mWindow, {own->x != -1 ? own->x : r.left, own->y != -1 ? own->y : r.top});
        SetClientSize(own->dx != -1 ? own->dx : r.right - r.left, own->dy != -1 ? own->dy : r.bottom - r.top);
        mControl->InvalidateLayers();
        mHost->ShowClock();
      }
      break;
    case mireset3D:
      Reset3D();
      mControl->InvalidateLayers();
      break;
    case miresetAngle:
      mControl->mAngle = 0;
      mControl->InvalidateLayers();
      break;
    case miresetPos:
      // Sets only the size back to the default square; the window's position is not changed.
      ResetSize();
      break;
    case miresetAll:
      Reset3D();
      mControl->mAngle = 0;
      ResetSize();
      mControl->InvalidateLayers();
      break;
    case miSetCountdown1:
      OpenDialog(eDialog::set_countdown);
      break;
    case miSetAlarm1:
      OpenDialog(eDialog::set_alarm);
      break;
    case miStopAlarm1:
      mHost->StopAlarm();
      break;
    case miStopSound1:
      mHost->StopSound();
      break;
    case miShowClock1:
      // The setting is switched first and the window follows it, so the choice is also what gets
      // saved on exit.
      c.is_visib = c.is_visib != 0 ? 0 : 1;
      ShowClockWindowNow(c.is_visib != 0);
      break;
    case miExit1:
      ExitClockAsked();
      break;
    default:
      break;
  }
}

void cMainWindow::SetWindowOrderNow(uint8_t order) {
  // Remembered even when there is no stacking owner to apply it.
  mOrder = order;
  if (mStacking) mStacking->SetWindowOrder(order);
}

void cMainWindow::KeepOnTop(bool on) {
  if (mStacking) mStacking->KeepOnTop(on);
}

void cMainWindow::PushToBottom() {
  if (mStacking) mStacking->PushToBottom();
}

// Compares with the window's actual state, not with the setting, and does not change is_visib;
// that is up to the caller.
void cMainWindow::ShowClockWindowNow(bool show) {
  if (show == mShown) return;
  platform::window_system& ws = platform::current_window_system();
  if (show)
    ws.show_window(mWindow, platform::show_mode::no_activate);
  else
    ws.hide_window(mWindow);
  if (mControl) mControl->InvalidateLayers();
  mShown = show;
}

void cMainWindow::SetTaskbarButton(bool show) {
  if (show == mTaskbar) return;
  platform::current_window_system().set_taskbar_hints(mWindow, !show, !show);
  mTaskbar = show;
}

void cMainWindow::SetInWindowMode(bool on) {
  // The size is not touched here: Show reads this flag when it fits the window to the square.
  mInWindow = on;
  // In a framed window the clock stands on white; borderless it is transparent.
  if (mControl) mControl->SetBackgroundColor(on ? 0xFFFFFFFF : 0);
}

// The counterpart of Show: writes position, size, angle and corners back in the layout Show reads,
// with x at 2 * i and y at 2 * i + 1. Without a control only the rectangle is updated.
void cMainWindow::SavePlacement() {
  dsn::rClockState& s = mParts.commons.clock_state;
  const platform::rect r = ClockRect();
  s.x = r.left, s.y = r.top, s.dx = r.right - r.left, s.dy = r.bottom - r.top;
  if (mControl) {
    s.angle = mControl->mAngle;
    for (int i = 0; i < 4; ++i) s.corners[i] = {mControl->mCorners[2 * i], mControl->mCorners[2 * i + 1]};
    s.use3d = mControl->mUse3D ? 1 : 0;
  }
}

// Returns true once the clock has been closed, and false when the user chose to stay. With
// dont_asq set it closes without asking.
bool cMainWindow::ExitClockAsked() {
  rAppCommons& c = mParts.commons;
  if (c.dont_asq == 0) {
    gui::rMessageDialogRequest ask;
    ask.kind = 3;
    ask.heading = platform::translate_caption("Exit Clock ?");
    ask.body = platform::translate_caption("Do You want to Exit ") + mParts.identity.product_caption + " ?";
    ask.buttons = gui::mbYes | gui::mbNo;
    const platform::point size = dialog_size(eDialog::exit_confirm);
    ask.width = size.x, ask.height = size.y;
    ask.placement_mode = 6;
    const platform::point at = dialog_position(eDialog::exit_confirm, PlaceFacts());
    ask.left = at.x, ask.top = at.y;
    // No is the default button, so confirming the dialog by habit does not end the clock.
    ask.default_button = gui::mrNo;
    bool dont_ask = false;
    ask.dont_show = &dont_ask;
    mModalUp = true;
    const int32_t answer = mParts.ask(ask);
    mModalUp = false;
    c.dont_asq = dont_ask ? 1 : 0;
    if (answer != gui::mrYes) return false;
  }
  CloseNow();
  return true;
}

// The first call does all the work, and later ones return at once. The placement is read and saved
// while the window is still up.
void cMainWindow::CloseNow() {
  if (mClosed) return;
  rAppCommons& c = mParts.commons;
  if (mHelpTab) c.help_tab = *mHelpTab;
  SavePlacement();
  if (mParts.save_settings) mParts.save_settings(c);
  // Set before the dialogs close, so a close request arriving from one of them finds the work
  // done, and the tray icon cannot be added again.
  mClosed = true;
  mParts.dialogs.CloseAll();
  TrayRemove();
  platform::current_window_system().hide_window(mWindow);
  // Called last, when nothing of this object is needed any more in this method.
  if (on_closed) on_closed();
}

void cMainWindow::OnWindowEvent(const platform::window_event& e) {
  // The system's request to close goes through the same question as the menu item, so a No leaves
  // the clock running.
  if (e.kind == platform::event_kind::close_request) ExitClockAsked();
}

// --- cMainSettingsHost

cMainSettingsHost::cMainSettingsHost(cMainWindow& window) : cHostSettings(window.Host()), mWindow(window) {}

bool cMainSettingsHost::ClockShowsZone() {
  const cClock* control = mWindow.Control();
  return control != nullptr && const_cast<cClock*>(control)->Tick().zone_active;
}

void cMainSettingsHost::UpdateCountdown(bool forced) {
  if (dsn::rSkinClock* d = mClockHost.Design()) {
    // The tick reads the countdown spans under the clock lock.
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    d->UpdateCountdown(forced);
  }
}

void cMainSettingsHost::SetWindowOrder(std::uint8_t order) { mWindow.SetWindowOrderNow(order); }

void cMainSettingsHost::ApplyFlip3DPolicy() { mClockHost.ApplyFlip3DPolicy(gui::tWindow(mWindow.Window())); }

void cMainSettingsHost::SetTaskbarButton(bool on) { mWindow.SetTaskbarButton(on); }

void cMainSettingsHost::SetInWindowMode(bool on) { mWindow.SetInWindowMode(on); }

platform::point cMainSettingsHost::HostPosition() {
  const platform::rect r = mWindow.ClockRect();
  return {r.left, r.top};
}

void cMainSettingsHost::SetHostPosition(platform::point at) {
  platform::current_window_system().move_window(mWindow.Window(), at);
}

// The stacking is applied from the wanted state at every poll; there is no separate "applied" order to
// forget, so the next SetWindowOrder applies in any case.
void cMainSettingsHost::SetAppliedWindowOrder(std::uint8_t) {}

void cMainSettingsHost::RepaintClock() {
  if (cClock* control = mWindow.Control()) control->Paint();
}

void cMainSettingsHost::RefreshZoneShift(bool lock) {
  if (cClock* control = mWindow.Control()) control->RefreshZoneShift(lock);
}

void cMainSettingsHost::SyncAutostart() {
  const rAppIdentity& id = mWindow.Identity();
  // The app:: is needed: inside this class the plain name finds the member, which takes no
  // arguments.
  app::SyncAutostart(mClockHost.Commons(), platform::current_autostart(), id, id.app_folder + id.base_name);
}

void cMainSettingsHost::TrayRemove() { mWindow.TrayRemove(); }

void cMainSettingsHost::TrayAdd() { mWindow.TrayAdd(); }

// Goes through the menu's own path, so a failure to open the page shows the same message.
void cMainSettingsHost::HelpAndSupport() { mWindow.RunMenuItem(miHelp1); }

std::vector<std::string> cMainSettingsHost::SkinNames() {
  std::vector<std::string> names;
  // In the order offered, built-in schemes first, and spelled exactly as SwitchSkin compares them.
  for (const platform::color_scheme& s : mWindow.Schemes().offered) names.push_back(s.name);
  return names;
}

void cMainSettingsHost::SwitchSkin(const std::string& name) { mWindow.SwitchSkin(name); }

void cMainSettingsHost::RefreshUiColours() { mWindow.RefreshUiColours(); }

void cMainSettingsHost::SavePlacement() { mWindow.SavePlacement(); }

bool cMainSettingsHost::SaveSettings() { return mWindow.SaveSettings(); }

}  // namespace app
