/*
 * Turns a design's credits into marked-up page text and shows it in a tabbed, resizable dialog.
 * DesignCredits collects the raw texts, and LicenceText sends each through CreditLine, where
 * ParseCredit splits it and the small helpers clean and escape the parts. The dialog is built in
 * two stages: the constructor makes the form, tabs, panels and scenes, while Show makes the
 * information controls and the banner, which need the form's window. Arrange and ShowPage
 * therefore work with or without those controls. The page order is shared by the tabs and mPages,
 * with the licence page last.
 */
#include "app/form_about.h"

#include <algorithm>
#include <cctype>

#include "app/com_app_commons.h"
#include "design/com_skins_model.h"
#include "gui/nrv_banner.h"
#include "gui/nrv_commons.h"
#include "gui/nrv_info.h"
#include "gui/nrv_jobs.h"
#include "images/pmk_colors.h"
#include "platform/window_system.h"

namespace app {

namespace {

// The credit names: a name counts when its first 15 characters, trimmed, are one of these.
constexpr std::string_view cnImageCredit = "image_copyright";
constexpr std::string_view cnSoundCredit = "sound_copyright";

// The word must be given in lower case, since only the name is lowered. Both credit words are 15
// characters long, so whatever follows them in a name is cut off: "Image_Copyright2" still counts
// as an image credit.
bool credit_name_is(std::string_view name, std::string_view word) {
  std::string_view head = name.substr(0, 15);
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
  if (head.size() != word.size()) return false;
  for (size_t i = 0; i < head.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(head[i])) != word[i]) return false;
  return true;
}

// The length of the well-formed UTF-8 character at text[i] (shortest form, no surrogates, at most
// U+10FFFF); 0 for a byte that starts none.
size_t utf8_length(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  // Only the second byte needs narrower limits. After E0 it starts at A0 and after F0 at 90,
  // because lower values would have a shorter form; after ED it stops at 9F, before the
  // surrogates, and after F4 at 8F, the end of the code range.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  // The length test must come first: it keeps b(i + 1) and the loop below from reading past the
  // end when the text stops in the middle of a character.
  if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

// A design's text as the page may show it: control characters and bytes that are not UTF-8 would make
// the whole page unreadable, so they are left out.
std::string clean_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_length(text, i);
    // Just one byte is skipped, so a good character after a broken start survives: the bytes E2 41
    // give "A". Tabs and line feeds go too, and "a", line feed, "b" becomes "ab".
    if (n == 0 || (n == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F))) {
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// Text from a design goes into Runemark markup: a tilde would start markup of its own.
std::string plain_text(std::string_view raw) {
  // Cleaning comes before the escape, so the loop sees only characters that stay. "50~60" becomes
  // "50~($7E)60".
  const std::string text = clean_text(raw);
  std::string out;
  for (char c : text) {
    if (c == '~')
      out += "~($7E)";
    else
      out += c;
  }
  return out;
}

// An address goes between double quotes: inner quotes are doubled, a tilde written as a character.
std::string quoted_address(std::string_view raw) {
  const std::string address = clean_text(raw);
  std::string out = "\"";
  for (char c : address) {
    if (c == '"')
      out += "\"\"";
    else
      out += c;
  }
  return out + "\"";
}

// The two escapes cannot be swapped: quotes are doubled only for the address, and tildes are
// replaced only in the visible text.
std::string link(std::string_view address, std::string_view text) {
  return "~<href=" + quoted_address(address) + ">" + plain_text(text) + "~>";
}

// The translation enters the page without plain_text, so a tilde in a translated caption acts as
// markup.
std::string fixed(std::string_view text) { return platform::translate_caption(text); }

}  // namespace

// Reads one character at a time through five states: 1 start, 2 inside the brackets, 3 after them,
// 4 scheme, 5 address. For "[Sky] http:x" the title collects "Sky", the blank is passed in state
// 3, "h" starts the scheme, the colon finds "http" and puts "http:" into the address, and state 5
// adds the rest unchecked.
bool ParseCredit(std::string_view text, std::string& title, std::string& address, int* state_out) {
  title.clear();
  address.clear();
  std::string scheme;
  int state = 1;
  bool ended = false;
  for (size_t i = 0; i < text.size() && !ended; ++i) {
    const char c = text[i];
    switch (state) {
      case 1:
        if (c == '[')
          state = 2;
        else if (c == 'h')
          scheme = "h", state = 4;
        else
          ended = true;
        break;
      case 2:
        if (c == ']')
          state = 3;
        else
          title += c;
        break;
      case 3:
        // Only blanks may stand between title and address. "[Sky] by me" stops at the "b" in state
        // 3, which still counts as read, with the title alone.
        if (c == ' ' || c == '\t') break;
        if (c == 'h')
          scheme = "h", state = 4;
        else
          ended = true;
        break;
      case 4:
        if (c != ':') {
          scheme += c;
        } else if (scheme == "http") {
          address = "http:";
          state = 5;
        } else {
          ended = true;
        }
        break;
      default:
        address += c;
        break;
    }
  }
  if (state_out != nullptr) *state_out = state;
  // True does not promise a part: "hello" stays in state 4 to its end and leaves title and address
  // empty. A caller has to test both, as CreditLine does.
  return state >= 3;
}

rDesignCredits DesignCredits(const dsn::rSkinClock* design) {
  rDesignCredits out;
  if (design == nullptr || !design->layers[0]) return out;
  for (const dsn::rDrawEntry* e = design->layers[0]->First(); e != nullptr; e = e->next) {
    // Entries without an element or a text value are passed over; the others keep the layer's
    // order, and repeats stay in the list.
    if (e->kind != dsn::kindNamedValue || !e->element) continue;
    std::string text;
    if (!e->element->TextValue(text)) continue;
    if (credit_name_is(e->name, cnImageCredit))
      out.images.push_back(text);
    else if (credit_name_is(e->name, cnSoundCredit))
      out.sounds.push_back(text);
  }
  return out;
}

// An address without a title serves as its own link text. An "https:" credit with a title gives
// the title as plain text, because ParseCredit leaves its address empty.
std::string CreditLine(std::string_view credit) {
  std::string title, address;
  if (!ParseCredit(credit, title, address)) return {};
  if (!title.empty() && !address.empty()) return link(address, title) + "~(p) ";
  if (!title.empty()) return plain_text(title) + "~(p) ";
  if (!address.empty()) return link(address, address) + "~(p) ";
  return {};
}

std::string LicenceText(const rDesignCredits& credits) {
  // The block opened here is closed by the "~]" of the last append, so further entries belong
  // between the two.
  std::string t = "~[tags <twidth=28; tpitch=6>]";
  t += "~{tag}[+]~} " + fixed("Dialora is free to use and to pass on as it is, without any warranty.") +
       "~(p) ";
  t += "~{tag}[+]~} " + fixed("The program file is packed with an open-source executable packer.") + "~(p) ";
  t += "~{tag}[+]~} " + fixed("Some sounds come from") + " " + link("https://freesound.org/", "Freesound") +
       ", " + fixed("used under the Creative Commons Sampling Plus licence") + " (" +
       link("https://creativecommons.org/licenses/sampling+/1.0/", "licence") + ").~(p) ";
  t += " ";
  t += "~{tag}[+]~} " + fixed("Some photos come from") + " " +
       link("https://commons.wikimedia.org/", "Wikimedia Commons") + ", " +
       fixed("under Creative Commons licences that allow commercial use") + " (" +
       link("https://creativecommons.org/licenses/by/4.0/", "licence") + ").~(p) ";
  t += " ";
  if (!credits.images.empty()) {
    t += "~{tag}[+]~} " + fixed("Uses following images") + "~(p) ";
    for (const std::string& c : credits.images) t += CreditLine(c);
  }
  if (!credits.sounds.empty()) {
    t += "~{tag}[+]~} " + fixed("Uses following sounds or music") + "~(p) ";
    for (const std::string& c : credits.sounds) t += CreditLine(c);
  }
  t += "~]~(p2) ";
  return t;
}

std::string AboutText() {
  // Only the sentences pass through the translation; markup and addresses are kept outside it, so
  // a translated caption cannot lose them.
  return "~{text <alignx=JUSTIFY;spacing=+5;fs:pt=11.5>} " +
         fixed(
             "Dialora is a desktop clock. It shows the time on a clock face drawn from a design of "
             "your choice, rings an alarm, counts down to the days that matter to you and keeps a "
             "calendar of them.") +
         "~(p) " +
         fixed(
             "A design is a small text document with its pictures and sounds. Designs can be shared, "
             "changed and written anew; the clock shows what each one offers.") +
         "~(p) " + fixed("News, designs and help:") + " " +
         link("https://dialora.example.org/", "dialora.example.org") + "~(p) " +
         fixed("Questions and reports:") + " " +
         link("mailto:team@dialora.example.org", "team@dialora.example.org") + "~(p) ";
}

uint32_t AboutScrollbarColour(uint32_t heading_bottom) {
  const img::rRGB rgb{uint8_t(heading_bottom >> 16), uint8_t(heading_bottom >> 8), uint8_t(heading_bottom)};
  img::rHSL hsl{};
  img::color_rgb_to_hsl(&rgb, hsl);
  // Lightness 0.7 becomes 0.5, while 0.1 stops at 0 instead of going negative. The alpha byte
  // never enters the conversion and is put back from the argument at the end.
  hsl.l = std::max(0.0f, hsl.l - 0.2f);
  img::rRGB out{};
  img::color_hsl_to_rgb(&hsl, out);
  return (heading_bottom & 0xFF000000u) | uint32_t(out.r) << 16 | uint32_t(out.g) << 8 | out.b;
}

cFormAbout::cFormAbout(eAboutKind kind, int32_t left, int32_t top, const dsn::rSkinClock* design)
    : mKind(kind), mDesign(design) {
  platform::form_options o;
  o.caption = gAppIdentity.product_title;
  o.style = platform::form_style::resizable;
  o.width = cnWidth;
  o.height = cnHeight;
  o.min_width = cnMinSize;
  o.min_height = cnMinSize;
  gui::rWindowBox box;
  box.width = cnWidth;
  box.height = cnHeight;
  // The size has to be in the box before it is placed; the form then takes its corner from the
  // box, not from left and top directly.
  gui::window_place_at(box, left, top);
  o.position = platform::point{box.left, box.top};
  mForm = std::make_unique<platform::form>(o);

  platform::control_options t;
  if (kind == eAboutKind::full)
    t.items = {"About", "License"};
  else
    t.items = {"License"};
  mTabs = &mForm->add(platform::control_kind::tabs, t);
  mTabs->on_change([this](platform::control& c) { ShowPage(c.value()); });
  mScrollbarColour = AboutScrollbarColour(gui::ui_colors().heading_bottom);
  // This count must agree with the tab items above: ShowPage uses the tab's value as an index into
  // mPages, and Show takes the last page for the licence.
  const int pages = kind == eAboutKind::full ? 2 : 1;
  mPages.resize(size_t(pages));
  for (rPage& p : mPages) {
    platform::control_options po;
    p.panel = &mForm->add(platform::control_kind::panel, po);
    p.panel->set_colour(0xE3E3E3);  // the desktop's light 3-D face
    p.scene = std::make_unique<gui::TInfoScene>(nullptr, 16);
    p.links = std::make_unique<gui::TInfoSceneHRefs>(p.scene.get(), nullptr);
  }
  platform::control_options cb;
  cb.caption = "Close";
  mClose = &mForm->add(platform::control_kind::button, cb);
  mClose->set_cancel(true);
  mClose->on_click([this](platform::control&) { Close(); });
  mForm->on_resize([this](platform::form&, int32_t w, int32_t h) { Arrange(w, h); });
  // on_closed is looked up when the form closes, not now, so the owner may set it after
  // construction.
  mForm->on_close([this](platform::form&) {
    if (on_closed) on_closed();
  });
  Arrange(cnWidth, cnHeight);
}

// The order matters. The delayed call and the handlers hold this object, so they are dropped
// first. The controls point to the scenes and the banner and sit in the form's window, so they go
// before all of these.
cFormAbout::~cFormAbout() {
  if (mWiden != nullptr) mWiden->Cancel();
  mForm->on_close(nullptr);
  mForm->on_resize(nullptr);
  for (rPage& p : mPages) p.control.reset();
  mBannerControl.reset();
  mBanner.reset();
  mForm.reset();
}

// At the starting size of 542 by 528 this gives left 10, top 103, right 532 and bottom 480. The
// lower limits keep the page at least one pixel wide and high in a very small window.
platform::rect cFormAbout::PageBounds(int32_t width, int32_t height) const {
  return {10, cnBannerHeight + 34, std::max(width - 10, 11),
          std::max(height - cnBottomBar - 4, cnBannerHeight + 35)};
}

void cFormAbout::Arrange(int32_t width, int32_t height) {
  mClientWidth = width;
  mClientHeight = height;
  mTabs->set_bounds(
      {6, cnBannerHeight + 6, std::max(width - 6, 7), std::max(height - cnBottomBar, cnBannerHeight + 7)});
  const platform::rect page = PageBounds(width, height);
  for (rPage& p : mPages) {
    p.panel->set_bounds(page);
    // A page with a control is re-flowed by resizing that control's window. Without one, the scene
    // is laid out directly, once it has a layout to renew.
    if (p.control) {
      platform::window_system& ws = platform::current_window_system();
      ws.move_window(p.control->Handle(), {page.left, page.top});
      ws.resize_window(p.control->Handle(), page.width(), page.height());
    } else if (p.scene->HasLayout()) {
      p.scene->Layout(std::max(page.width() - gui::TInfoControl::cnWidthReserve, 0), true);
    }
  }
  mClose->set_bounds({width - 96, height - cnBottomBar + 8, width - 10, height - 8});
  if (mBannerControl)
    platform::current_window_system().resize_window(mBannerControl->Handle(), width, cnBannerHeight);
}

void cFormAbout::ShowPage(int page) {
  // The tabs' change handler calls this method with the value already in place; the test keeps it
  // from being set again.
  if (mTabs->value() != page) mTabs->set_value(page);
  platform::window_system& ws = platform::current_window_system();
  for (size_t i = 0; i < mPages.size(); ++i) {
    const bool on = int(i) == page;
    mPages[i].panel->set_visible(on);
    // The control was created on the form's window, not on the panel, so hiding the panel alone
    // would leave it in view.
    if (mPages[i].control) {
      if (on)
        ws.show_window(mPages[i].control->Handle(), platform::show_mode::no_activate);
      else
        ws.hide_window(mPages[i].control->Handle());
    }
  }
}

void cFormAbout::Show() {
  if (mKind == eAboutKind::full) mPages[0].text = AboutText();
  mPages.back().text = LicenceText(DesignCredits(mDesign));
  // The form is shown before its window is asked for, since the banner and the page controls are
  // created on that window. If there is none, the id is 0 and the texts go straight into the
  // scenes.
  mForm->show_modeless(nullptr, false);
  const platform::window_id window = mForm->view() != nullptr ? mForm->view()->window() : 0;
  const platform::rect page = PageBounds(mClientWidth, mClientHeight);
  if (window != 0 && !mBannerControl) {
    mBanner = std::make_unique<gui::TNorvaneBanner>();
    mBanner->SetBorder(true);
    mBannerControl =
        std::make_unique<gui::TNorvaneControl>(window, platform::rect{0, 0, mClientWidth, cnBannerHeight});
    mBannerControl->SetScene(mBanner.get());
  }
  for (rPage& p : mPages) {
    // A repeated Show keeps the existing controls and only gives them the new text.
    if (window == 0 || p.control) continue;
    p.control = std::make_unique<gui::TInfoControl>(window, page);
    p.scene->SetHost(p.control.get());
    p.links->SetHost(p.control.get());
    p.control->SetBackgroundColor(gui::ui_colors().panel);
    p.control->SetScrollbarColor(mScrollbarColour);
    p.control->SetScenes(p.scene.get(), p.links.get());
  }
  // The text width: the first page's control, or its panel while the control is not laid out yet.
  int32_t w =
      mPages[0].control && mPages[0].control->Width() > 50 ? mPages[0].control->Width() : page.width();
  w = std::max(w - gui::TInfoControl::cnWidthReserve, 0);
  for (rPage& p : mPages) {
    if (p.control)
      p.control->ShowText(p.text, w);
    else
      p.scene->SetText(p.text, w);
  }
  ShowPage(0);
  // The pages lay their texts out for the window's final size once it has one.
  if (window != 0 && mWiden == nullptr)
    mWiden = gui::TDelayed::Create(
        10,
        [this, window](void*) {
          // The size is read when the delay ends, so a resize made meanwhile is kept. The extra
          // pixel makes it a real change of size, which reaches Arrange through the form's resize
          // event.
          platform::current_window_system().resize_window(window, mClientWidth + 1, mClientHeight);
        },
        &mWiden);
}

void cFormAbout::Close() { mForm->close(platform::modal_result::cancel); }

}  // namespace app
