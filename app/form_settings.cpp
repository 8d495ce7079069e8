/*
 * Builds and runs the clock's settings dialog, either full with three pages or reduced with two.
 * Build creates the controls from two tables and records the page of each control, and Show fills
 * them from the options held by the host. The change handlers then write a new value straight into
 * those options and tell the clock what to refresh. mUpdating is set while Show and some handlers
 * fill controls themselves, so the guarded handlers do not take that for a user's choice. A timer
 * polls the focus and previews the alarm or event on the clock while a colour or animation control
 * has it, and closing the form ends the preview and saves.
 */
#include "app/form_settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/com_clock_lock.h"
#include "app/com_dwm.h"
#include "app/com_host.h"
#include "design/com_skins_model.h"
#include "framework/pmk_platform.h"
#include "gui/bmd_spin_edit.h"
#include "gui/nrv_banner.h"
#include "gui/nrv_commons.h"
#include "gui/win_interfaces.h"
#include "platform/desktop_ui.h"

namespace app {

namespace {

// One row per check box. Everything that differs between boxes apart from the position is data
// here, so CheckChanged and Show need no code of their own for a plain option.
struct rCheckInfo {
  const char* caption;
  // A pointer to the option's member: CheckChanged writes it and Show reads it as c.*key, both
  // without knowing which option it is.
  tAppBool rAppCommons::*key;
  // The page in the full dialog. The reduced dialog has no page for tab 0, so page_of shifts the
  // others down by one.
  int tab;
  // Selects the branch of CheckChanged that runs after the option has been stored.
  eSettingsEffect effect;
};

// Indexed by eCheck throughout, so the rows must stand in the order of that enumeration.
constexpr rCheckInfo kChecks[] = {
#define APP_SETTINGS_CHECK_INFO(member, caption, key, tab, effect) \
  {caption, &rAppCommons::key, tab, eSettingsEffect::effect},
    APP_SETTINGS_CHECKS(APP_SETTINGS_CHECK_INFO)
#undef APP_SETTINGS_CHECK_INFO
};

// The position in the table is the index into mOrders, while value is what the clockpos option
// stores. The two are different numberings: clpos names index boxes, cp names are stored values.
struct rOrderInfo {
  const char* caption;
  uint8_t value;
};
constexpr rOrderInfo kOrders[] = {
#define APP_SETTINGS_ORDER_INFO(member, caption, value) {caption, value},
    APP_SETTINGS_ORDERS(APP_SETTINGS_ORDER_INFO)
#undef APP_SETTINGS_ORDER_INFO
};

// Layout: the banner above, the tab pages' area, the bottom bar. Two columns of rows on a page.
constexpr int32_t cnBannerHeight = 69;
// With the banner of 69 this is 75 to 333 vertically, and the page area inside it is 105 to 329.
constexpr platform::rect cnTabsBounds{6, cnBannerHeight + 6, 456, 333};
constexpr platform::rect cnPageArea{10, cnBannerHeight + 36, 452, 329};
// Row 8 ends at 112 + 8 * 24 + 22 = 326, just inside the page area's bottom of 329, so a page has
// room for rows 0 to 8 and no more.
constexpr int32_t cnRowTop = 112, cnRowStep = 24, cnRowHeight = 22, cnPageLeft = 16, cnPageRight = 452;
// The columns of each page: long captions take the left column, or a whole row.
constexpr int32_t cnOptionsRight = 232, cnDesktopRight = 262, cnMiscRight = 244;

// Row 3, for example, runs from 112 + 3 * 24 = 184 to 206, which leaves 2 pixels before row 4 at
// 208.
constexpr platform::rect row(int32_t left, int row_index, int32_t right) {
  const int32_t top = cnRowTop + row_index * cnRowStep;
  return {left, top, right, top + cnRowHeight};
}
constexpr platform::rect left_row(int row_index, int32_t right) { return row(cnPageLeft, row_index, right); }

// Where each check box stands on its page; the reduced dialog adds two rows to its desktop page.
platform::rect check_bounds(cFormSettings::eCheck which, eSettingsKind kind) {
  using F = cFormSettings;
  // Positions are fixed by hand and not checked against each other. A box that moves must be
  // compared with the others of its page and with the spin edits, labels and colour buttons that
  // Build places by plain coordinates.
  switch (which) {
    case F::showDate:
      return left_row(0, cnOptionsRight - 4);
    case F::showSecHand:
      return left_row(1, cnOptionsRight - 4);
    case F::showAMPM:
      return left_row(2, cnOptionsRight - 4);
    case F::showTimeDig:
      return left_row(3, cnOptionsRight - 4);
    case F::showGlass:
      return left_row(4, cnOptionsRight - 4);
    case F::showImage:
      return left_row(5, cnOptionsRight - 4);
    // Rows 6 and 7 span the whole page from 256 down, so the right column must end above that. Its
    // lowest parts, the colour strips made in Build, end at 248.
    case F::showFDig1324:
      return left_row(6, cnPageRight);
    case F::showTimeDig24:
      return left_row(7, cnPageRight);
    case F::showAnnAnn:
      return row(cnOptionsRight, 0, cnPageRight);
    // In the full dialog this box is in the right column of the options page. The reduced one
    // lacks that page and shows it on the desktop page, below the boxes in rows 4 to 6.
    case F::prevClBtns:
      return kind == eSettingsKind::simple ? left_row(7, cnDesktopRight - 4)
                                           : row(cnOptionsRight, 1, cnPageRight);
    case F::useInfoBtn:
      return row(cnOptionsRight, 2, cnPageRight);
    case F::useInfoClk:
      return row(cnOptionsRight, 3, cnPageRight);
    case F::showCT:
      return left_row(8, cnDesktopRight - 4);
    case F::useAccK:
      return left_row(4, cnDesktopRight - 4);
    case F::onTaskBar:
      return left_row(5, cnDesktopRight - 4);
    case F::inFlip3D:
      return left_row(6, cnDesktopRight - 4);
    case F::inWindow:
      return row(cnDesktopRight, 0, cnPageRight);
    case F::clickThrough:
      return row(cnDesktopRight, 1, cnPageRight);
    case F::useClockTr:
      return row(cnDesktopRight, 2, cnPageRight);
    // Off the row grid, because the transparency spin edit above it takes 186 to 218. The label of
    // the second spin edit follows at 250.
    case F::useHideTr:
      return {cnDesktopRight, 226, cnPageRight, 248};
    case F::startWWin:
      return left_row(0, cnMiscRight - 4);
    case F::useEmbSnd:
      return left_row(1, cnMiscRight - 4);
    case F::useSmoothSH:
      return left_row(2, cnMiscRight - 4);
    case F::useSmoothAl:
      return left_row(3, cnMiscRight - 4);
    case F::useTZ:
      return row(cnMiscRight, 0, cnPageRight);
    // Also off the grid: the zone list, the city label and the city field stand between useTZ and
    // this box, and the field ends at 216.
    case F::showTZ:
      return {cnMiscRight, 224, cnPageRight, 246};
    default:
      return {};
  }
}

// Says whether a dialog of this kind has the box. Boxes refused here are never created, so their
// mChecks entry stays nil and code for both kinds must not touch them unasked.
bool has_check(cFormSettings::eCheck which, eSettingsKind kind) {
  const int tab = kChecks[which].tab;
  // The full dialog has every box but showCT, which exists only in the reduced one.
  if (kind == eSettingsKind::full) return which != cFormSettings::showCT;
  // The reduced dialog drops the boxes of tab 0 except prevClBtns.
  return tab != 0 || which == cFormSettings::prevClBtns;
}

// The page a check box lies on in a kind of dialog.
int page_of(cFormSettings::eCheck which, eSettingsKind kind) {
  if (kind == eSettingsKind::full) return kChecks[which].tab;
  // Tab 1 becomes page 0 and tab 2 becomes page 1. prevClBtns needs its own case, since its tab of
  // 0 would otherwise give page -1, which means a control seen on every page.
  return which == cFormSettings::prevClBtns ? 0 : kChecks[which].tab - 1;
}

// Any entry of the kind and role in any layer, at any depth.
bool design_has(const dsn::rSkinClock& design, uint8_t kind, uint8_t role) {
  // A design need not fill every layer, so nil ones are skipped.
  for (const auto& layer : design.layers)
    if (layer && layer->FindByKindDeep(kind, role) != nullptr) return true;
  return false;
}

// An object of object_role at any depth inside a group of group_role (any such group of the list).
bool group_holds_object(const dsn::cDrawEntries& list, uint8_t group_role, uint8_t object_role) {
  // Walks the list and descends into groups. FindByKindDeep alone would not do, because it cannot
  // tell which group an object was found in.
  for (const dsn::rDrawEntry* e = list.First(); e != nullptr; e = e->next) {
    if (e->kind != dsn::kindGroup || !e->list) continue;
    if (e->role == group_role && e->list->FindByKindDeep(dsn::kindObject, object_role) != nullptr)
      return true;
    // A group of another role, or one without the object, may still contain a matching group, so
    // the search goes on inside it.
    if (group_holds_object(*e->list, group_role, object_role)) return true;
  }
  return false;
}

bool design_group_holds(const dsn::rSkinClock& design, uint8_t group_role, uint8_t object_role) {
  for (const auto& layer : design.layers)
    if (layer && group_holds_object(*layer, group_role, object_role)) return true;
  return false;
}

// The time layer's colour variable: the alarm's, else the event's, when it is of the kind.
const dsn::rDrawEntry* time_colour(const dsn::rSkinClock& design, const char* alarm, const char* event,
                                   uint8_t kind) {
  // The event's name is tried only when no alarm entry exists. An alarm entry of the wrong kind
  // gives nil and does not fall back to the event's.
  const dsn::cDrawEntries* time = design.layers[2].get();
  if (time == nullptr) return nullptr;
  const dsn::rDrawEntry* e = time->FindByName(alarm);
  if (e == nullptr) e = time->FindByName(event);
  return e != nullptr && e->kind == kind ? e : nullptr;
}

// Drops the alpha byte for controls and the colour dialog: 0x80112233 becomes 0x112233.
uint32_t rgb_of(uint32_t argb) { return argb & 0xFFFFFFu; }

}  // namespace

const char* settings_check_caption(cFormSettings::eCheck which) { return kChecks[which].caption; }
tAppBool rAppCommons::*settings_check_key(cFormSettings::eCheck which) { return kChecks[which].key; }
eSettingsEffect settings_check_effect(cFormSettings::eCheck which) { return kChecks[which].effect; }

// The settings host for the running clock. The dialog reaches the clock only through this
// interface, and most calls are passed on unchanged to mClockHost; saving, the system zone and the
// composition state come from elsewhere.
rAppCommons& cHostSettings::Commons() { return mClockHost.Commons(); }
dsn::rSkinClock* cHostSettings::Design() { return mClockHost.Design(); }
uint32_t cHostSettings::DesignTextColour() { return mClockHost.DesignTextColour(); }
uint32_t cHostSettings::DesignShadowColour() { return mClockHost.DesignShadowColour(); }
bool cHostSettings::PushOptionsToDesign() { return mClockHost.PushOptionsToDesign(); }
void cHostSettings::RedrawClock() { mClockHost.RedrawClock(); }
void cHostSettings::UpdateDesignState(bool lock) { mClockHost.UpdateDesignState(lock); }
void cHostSettings::SetTickInterval(int32_t value) { mClockHost.SetTickInterval(value); }
bool cHostSettings::SaveSettings() { return SaveAppCommons(mClockHost.Commons()); }
platform::zone_info cHostSettings::SystemZone() { return platform::current_clock().zone(); }
bool cHostSettings::CompositionEnabled() { return dwm_composition_enabled(); }

// Only builds the controls; they get their values in Show. The kind is fixed here for the dialog's
// life, and ui may be nil, in which case ChooseColour uses the current desktop's.
cFormSettings::cFormSettings(eSettingsKind kind, cSettingsHost& host, int32_t left, int32_t top,
                             platform::desktop_ui* ui)
    : mKind(kind), mHost(host), mUi(ui), mLeft(left), mTop(top) {
  Build();
}

cFormSettings::~cFormSettings() {
  // The timer's callback captures this, so it has to stop before the members it uses go away.
  if (mTimer != 0) platform::current_window_system().stop_timer(mTimer);
  // Detaches the close handler first, so that taking the form down here cannot run it on a
  // half-destroyed object. The banner control then goes before the scene it shows, and the spin
  // edits go before the form they were built on.
  mForm->on_close(nullptr);
  mBannerControl.reset();
  mBanner.reset();
  mClockTransp.reset();
  mHideTransp.reset();
  mCpuUsage.reset();
  mForm.reset();
  mHost.DialogGone();
}

void cFormSettings::Build() {
  platform::form_options o;
  o.caption = gAppIdentity.product_title;
  o.width = cnWidth;
  o.height = cnHeight;
  // Kept on the monitor holding (left, top), with room at the right and the bottom.
  gui::rWindowBox box;
  box.width = cnWidth;
  box.height = cnHeight;
  gui::window_place_at(box, mLeft, mTop);
  o.position = platform::point{box.left, box.top};
  mForm = std::make_unique<platform::form>(o);
  platform::form& f = *mForm;

  const int pages = mKind == eSettingsKind::full ? 3 : 2;
  // Gives the page to all controls added since the last call, because resize fills only the new
  // places. It must therefore run after each batch and before a control of another page is added.
  // Page -1 means visible on every page.
  auto mark = [this](int page) {
    mPageOf.resize(mForm->controls().size(), page);
    mHidden.resize(mForm->controls().size(), false);
  };
  platform::control_options t;
  t.bounds = cnTabsBounds;
  if (mKind == eSettingsKind::full)
    t.items = {"Clock Options", "Desktop Integration", "Miscellaneous"};
  else
    t.items = {"Desktop Integration", "Miscellaneous"};
  mTabs = &f.add(platform::control_kind::tabs, t);
  mTabs->on_change([this](platform::control& c) { ShowPage(c.value()); });
  mark(-1);
  for (int p = 0; p < pages; ++p) {
    platform::control_options po;
    po.bounds = cnPageArea;
    mPanels[p] = &f.add(platform::control_kind::panel, po);
    mark(p);
  }

  // Checks of every page, each marked with its page.
  for (int i = 0; i < cnCheckCount; ++i) {
    const auto which = static_cast<eCheck>(i);
    if (!has_check(which, mKind)) continue;
    AddCheck(which, check_bounds(which, mKind));
    mark(page_of(which, mKind));
  }
  // The desktop and miscellaneous pages are 1 and 2 in the full dialog, 0 and 1 in the reduced
  // one.
  const int desktop = mKind == eSettingsKind::full ? 1 : 0;
  const int misc = desktop + 1;
  for (int i = 0; i < cnOrderCount; ++i) {
    platform::control_options b;
    b.caption = kOrders[i].caption;
    b.bounds = left_row(i, cnDesktopRight - 4);
    b.group = 1;
    mOrders[i] = &f.add(platform::control_kind::check_box, b);
    const uint8_t value = kOrders[i].value;
    mOrders[i]->on_change([this, value](platform::control& c) {
      if (mUpdating) return;
      // Clicking the box of the current order would clear it and leave none chosen, so ShowOrder
      // sets it again from the option and the clock is not told.
      if (!c.checked()) return ShowOrder();
      OrderClicked(value);
    });
    mark(desktop);
  }
  auto spin = [this](platform::rect bounds, int32_t min, int32_t max) {
    auto s = std::make_unique<gui::TBMDSpinEdit>(*mForm, bounds);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetIncrement(1);
    s->SetPrecision(0);
    // The handler keeps the plain pointer because the unique_ptr is moved into a member
    // afterwards. The object stays where it is, and SpinChanged tells the spin edits apart by this
    // address.
    gui::TBMDSpinEdit* raw = s.get();
    s->OnChange = [this, raw](gui::TBMDSpinEdit&) { SpinChanged(*raw); };
    return s;
  };
  mClockTransp = spin({cnDesktopRight, 186, cnDesktopRight + 140, 218}, 0, 255);
  mark(desktop);
  platform::control_options hl;
  hl.caption = "Hide on Mouse Over Transparency";
  hl.bounds = {cnDesktopRight, 250, cnWidth - 4, 284};
  mHideLabel = &f.add(platform::control_kind::label, hl);
  mark(desktop);
  mHideTransp = spin({cnDesktopRight, 288, cnDesktopRight + 140, 320}, 0, 255);
  mark(desktop);

  platform::control_options cl;
  cl.caption = "Clock CPU endurance (affects smoothness of animation)";
  cl.bounds = {cnPageLeft, 258, cnPageRight, 276};
  mCpuLabel = &f.add(platform::control_kind::label, cl);
  mark(misc);
  mCpuUsage = spin({cnPageLeft, 280, cnPageLeft + 140, 312}, 0, 100);
  mark(misc);
  platform::control_options zl;
  // Entry i of the table, counted from 1, becomes item i - 1 of the list. ZoneChosen and FillZone
  // convert between the two, so no entry may be left out here.
  zl.bounds = {cnMiscRight, 138, cnPageRight, 164};
  // The table's names start with a marker of daylight-saving time that is not for reading.
  for (int32_t i = 1; i <= pmk::time_zone_count(); ++i) {
    std::string_view name = pmk::time_zone(i)->display;
    if (!name.empty() && (name.front() == ' ' || name.front() == ':')) name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    zl.items.emplace_back(name);
  }
  mZoneList = &f.add(platform::control_kind::combo, zl);
  mZoneList->on_change([this](platform::control& c) { ZoneChosen(c.value()); });
  platform::control_options cyl;
  cyl.caption = "City / Place";
  cyl.bounds = {cnMiscRight, 170, cnPageRight, 188};
  mCityLabel = &f.add(platform::control_kind::label, cyl);
  platform::control_options cy;
  cy.bounds = {cnMiscRight, 190, cnPageRight, 216};
  mZoneCity = &f.add(platform::control_kind::edit, cy);
  mZoneCity->on_change([this](platform::control& c) {
    // ZoneChosen and Show set this text themselves; without the test that would store the label
    // and push the options once more.
    if (mUpdating) return;
    mHost.Commons().tz_label = c.text();
    Push(true);
  });
  mark(misc);

  // Colours can be chosen only in the full dialog. In the reduced one these pointers stay nil,
  // which is why users of them test the kind first.
  if (mKind == eSettingsKind::full) {
    auto colour = [this](const char* caption, platform::rect bounds) {
      platform::control_options b;
      b.caption = caption;
      b.bounds = bounds;
      b.bold = true;
      platform::control& c = mForm->add(platform::control_kind::button, b);
      c.set_colour(0x808080);
      return &c;
    };
    mColorText = colour("Alarm Text", {cnOptionsRight - 6, 206, cnOptionsRight + 94, 240});
    mColorText->on_click([this](platform::control&) { ChooseColour(true); });
    mColorShadow = colour("Shadow", {cnOptionsRight + 96, 206, cnOptionsRight + 176, 240});
    mColorShadow->on_click([this](platform::control&) { ChooseColour(false); });
    mColorReset = colour("*", {cnOptionsRight + 178, 206, cnPageRight, 240});
    mColorReset->on_click([this](platform::control&) { ResetColours(); });
    // A strip under each colour button shows its colour.
    for (platform::control** swatch : {&mTextSwatch, &mShadowSwatch}) {
      platform::control_options sw;
      // The strip is derived from its button: Alarm Text spans 226 to 326 and ends at 240, so its
      // strip covers 232 to 320 across and 242 to 248 down.
      const platform::rect& b = (swatch == &mTextSwatch ? mColorText : mColorShadow)->bounds();
      sw.bounds = {b.left + 6, b.bottom + 2, b.right - 6, b.bottom + 8};
      *swatch = &mForm->add(platform::control_kind::panel, sw);
    }
    ShowColour(true);
    ShowColour(false);
    mark(0);
  }

  platform::control_options sk;
  sk.bounds = {8, 342, 208, 370};
  mSkin = &f.add(platform::control_kind::combo, sk);
  mSkin->on_change([this](platform::control& c) {
    // With no skin selected the value is -1 and nothing happens, not even the refresh of the
    // colours.
    if (c.value() < 0 || c.value() >= int(c.items().size())) return;
    const std::string name = c.items()[size_t(c.value())];
    rAppCommons& commons = mHost.Commons();
    // Choosing the current skin again does not switch, but the interface colours are still
    // refreshed below.
    if (name != commons.app_skin) {
      commons.app_skin = name;
      mHost.SwitchSkin(name);
    }
    mHost.RefreshUiColours();
  });
  platform::control_options hb;
  hb.caption = "Help";
  hb.bounds = {292, 342, 372, 370};
  mHelp = &f.add(platform::control_kind::button, hb);
  mHelp->on_click([this](platform::control&) { mHost.HelpAndSupport(); });
  platform::control_options cb;
  cb.caption = "Close";
  cb.bounds = {378, 342, 456, 370};
  mClose = &f.add(platform::control_kind::button, cb);
  mClose->set_cancel(true);
  mClose->on_click([this](platform::control&) { Close(); });
  mark(-1);

  // Every way the form goes away (Close, Esc, the window's frame) ends the preview and saves.
  f.on_close([this](platform::form&) {
    // The preview ends first, so the clock has its own alarm text back before anything is saved.
    // on_closed comes last, and this handler touches nothing of the dialog after it.
    EndPreview();
    mHost.SavePlacement();
    mHost.SaveSettings();
    if (on_closed) on_closed();
  });
  ShowPage(0);
}

void cFormSettings::AddCheck(eCheck which, platform::rect bounds) {
  platform::control_options b;
  b.caption = kChecks[which].caption;
  b.bounds = bounds;
  platform::control& c = mForm->add(platform::control_kind::check_box, b);
  mChecks[which] = &c;
  c.on_change([this, which](platform::control& ctl) { CheckChanged(which, ctl.checked()); });
}

// Shows the controls of one page together with those marked -1, and leaves out the ones SetVisible
// has hidden.
void cFormSettings::ShowPage(int page) {
  mPage = page;
  // Setting the tab can bring the call back here through on_change. The comparison ends that,
  // since the second call finds the value already equal.
  if (mTabs->value() != page) mTabs->set_value(page);
  for (const auto& c : mForm->controls()) {
    // Relies on the form numbering its controls from 1 in the order they were added, which is also
    // the order of mPageOf and mHidden.
    const size_t i = size_t(c->id() - 1);
    if (i >= mPageOf.size()) continue;
    const bool on_page = mPageOf[i] < 0 || mPageOf[i] == page;
    c->set_visible(on_page && !mHidden[i]);
  }
}

// Remembers the wish in mHidden, so a later ShowPage does not bring the control back. A control
// switched on while another page is open stays unseen until its page is shown.
void cFormSettings::SetVisible(platform::control* c, bool on) {
  if (c == nullptr) return;
  const size_t i = size_t(c->id() - 1);
  mHidden[i] = !on;
  c->set_visible(on && (mPageOf[i] < 0 || mPageOf[i] == mPage));
}

void cFormSettings::ApplyColors() {
  for (platform::control* p : mPanels)
    if (p != nullptr) p->set_colour(rgb_of(gui::ui_colors().panel));
}

// Redraws only when the push reported success; on failure the clock keeps its present picture.
void cFormSettings::Push(bool redraw) {
  if (mHost.PushOptionsToDesign() && redraw) mHost.RedrawClock();
}

// The option is stored before the switch, so the host calls and helpers below already read the new
// value.
void cFormSettings::CheckChanged(eCheck which, bool on) {
  if (mUpdating) return;
  rAppCommons& c = mHost.Commons();
  c.*kChecks[which].key = on ? 1 : 0;
  switch (kChecks[which].effect) {
    case eSettingsEffect::push:
      return Push(true);
    case eSettingsEffect::push_only:
      mHost.PushOptionsToDesign();
      return;
    case eSettingsEffect::none:
      return;
    case eSettingsEffect::redraw:
      return mHost.RedrawClock();
    case eSettingsEffect::time_digits:
      // The 24-hour box follows the digital time box only if the design has digits; otherwise
      // EnableByDesign has greyed it and it stays so.
      if (mDesignHasDigits) mChecks[showTimeDig24]->set_enabled(on);
      return Push(true);
    case eSettingsEffect::anniversary:
      // A failed push ends it here, with no new countdown, state or picture. After a good one the
      // countdown is brought up to date before the design state and the redraw.
      if (!mHost.PushOptionsToDesign()) return;
      if (mHost.Design() != nullptr) mHost.UpdateCountdown(true);
      mHost.UpdateDesignState(true);
      return mHost.RedrawClock();
    case eSettingsEffect::taskbar:
      return mHost.SetTaskbarButton(c.isontask != 0);
    case eSettingsEffect::flip3d:
      return mHost.ApplyFlip3DPolicy();
    case eSettingsEffect::in_window:
      return InWindowClicked();
    case eSettingsEffect::click_through:
      // The force-front order is offered only together with click-through. Changing this box while
      // that order is active falls back to keep-top, and the order boxes and the window are
      // updated to match.
      if (c.clockpos == cpForceFront) {
        c.clockpos = cpKeepTop;
        ShowOrder();
        mHost.SetWindowOrder(cpKeepTop);
      }
      mOrders[clposFFront]->set_enabled(c.clk_thru != 0);
      return mHost.RedrawClock();
    case eSettingsEffect::clock_transparency:
      mClockTransp->SetEnabled(on);
      return mHost.RepaintClock();
    case eSettingsEffect::hide_transparency:
      mHideLabel->set_enabled(on);
      mHideTransp->SetEnabled(on);
      return mHost.RepaintClock();
    case eSettingsEffect::autostart:
      return mHost.SyncAutostart();
    case eSettingsEffect::use_zone:
      mZoneList->set_enabled(on);
      mCityLabel->set_enabled(on);
      mZoneCity->set_enabled(on);
      // The options go to the design and the zone shift is refreshed before the redraw, so the
      // picture is drawn with the new shift.
      mHost.PushOptionsToDesign();
      mHost.RefreshZoneShift(true);
      return mHost.RedrawClock();
  }
}

void cFormSettings::ShowOrder() {
  const uint8_t pos = mHost.Commons().clockpos;
  // Makes the boxes behave as a radio group: the one whose value equals the option is checked, the
  // others are cleared.
  for (int i = 0; i < cnOrderCount; ++i) mOrders[i]->set_checked(kOrders[i].value == pos);
}

void cFormSettings::OrderClicked(uint8_t value) {
  mHost.Commons().clockpos = value;
  ShowOrder();
  mHost.SetWindowOrder(value);
  mHost.ApplyFlip3DPolicy();
}

void cFormSettings::ApplyTransparencyGroup() {
  const rAppCommons& c = mHost.Commons();
  // A clock inside a window has neither click-through nor transparency, so the whole group is
  // greyed. Otherwise the spin edits follow their own check boxes.
  if (c.isin_win != 0) {
    mChecks[clickThrough]->set_enabled(false);
    mChecks[useClockTr]->set_enabled(false);
    mClockTransp->SetEnabled(false);
    mChecks[useHideTr]->set_enabled(false);
    mHideTransp->SetEnabled(false);
    mHideLabel->set_enabled(false);
    return;
  }
  mChecks[clickThrough]->set_enabled(true);
  mChecks[useClockTr]->set_enabled(true);
  mChecks[useHideTr]->set_enabled(true);
  mClockTransp->SetEnabled(c.usectran != 0);
  mHideLabel->set_enabled(c.hid_onmo != 0);
  mHideTransp->SetEnabled(c.hid_onmo != 0);
}

// Changes between the clock in a window and the free one. Options that do not go with the new mode
// are corrected first, then the mode changes and the host's settings are applied again.
void cFormSettings::InWindowClicked() {
  rAppCommons& c = mHost.Commons();
  ApplyTransparencyGroup();
  if (c.isin_win != 0 && c.clk_thru != 0) {
    c.clk_thru = 0;
    // set_checked must not reach CheckChanged, which would run the click-through branch and set
    // the window order while the mode is still changing.
    mUpdating = true;
    mChecks[clickThrough]->set_checked(false);
    if (c.clockpos == cpForceFront) {
      c.clockpos = cpKeepTop;
      ShowOrder();
    }
    mOrders[clposFFront]->set_enabled(false);
    mUpdating = false;
  }
  // The tray icon is taken away before the change and added after it, and the position is read
  // before and put back after, so the clock stays in place.
  mHost.TrayRemove();
  const platform::point at = mHost.HostPosition();
  mHost.SetInWindowMode(c.isin_win != 0);
  mHost.SetHostPosition(at);
  // The order is applied anew even when it equals the one applied before the window changed.
  mHost.SetAppliedWindowOrder(cpNormal);
  mHost.SetTaskbarButton(c.isontask != 0);
  mHost.SetWindowOrder(c.clockpos);
  mHost.ApplyFlip3DPolicy();
  mHost.RepaintClock();
  mHost.TrayAdd();
}

void cFormSettings::SpinChanged(gui::TBMDSpinEdit& spin) {
  if (mUpdating) return;
  const double lo = spin.GetMinValue(), hi = spin.GetMaxValue();
  // Fractions are cut and the result is kept in the spin edit's range: 99.7 gives 99, and 300 in a
  // transparency field gives 255.
  const auto value = static_cast<int32_t>(std::clamp(std::trunc(spin.GetValue()), lo, hi));
  rAppCommons& c = mHost.Commons();
  // The spin edit tells twice for one step; the clock hears each new value once.
  if (&spin == mCpuUsage.get()) {
    if (c.int_anim == value) return;
    c.int_anim = value;
    return mHost.SetTickInterval(value);
  }
  tAppInt& field = &spin == mClockTransp.get() ? c.trnclock : c.trn_hide;
  if (field == value) return;
  field = value;
  mHost.RepaintClock();
}

void cFormSettings::ZoneChosen(int index) {
  if (mUpdating) return;
  rAppCommons& c = mHost.Commons();
  // The list counts from 0 and the table from 1, so item 0 is entry 1. An index without an entry
  // changes nothing.
  const pmk::rTimeZone* zone = pmk::time_zone(index + 1);
  if (zone == nullptr) return;
  c.tz_index = index + 1;
  // A new zone replaces a label typed by the user with the city of the table.
  c.tz_label = zone->city;
  mUpdating = true;
  mZoneCity->set_text(c.tz_label);
  mUpdating = false;
  mHost.PushOptionsToDesign();
  mHost.RefreshZoneShift(true);
  mHost.RedrawClock();
}

// Lets the user pick the text or the shadow colour. A cancelled dialog changes nothing; with
// 0x80FFFFFF shown, a choice of 0x112233 is stored as 0x80112233.
void cFormSettings::ChooseColour(bool text) {
  uint32_t& shown = text ? mTextColour : mShadowColour;
  platform::desktop_ui& ui = mUi != nullptr ? *mUi : platform::current_desktop_ui();
  const std::optional<uint32_t> chosen =
      ui.choose_colour(rgb_of(shown), mForm->view() ? mForm->view()->window() : 0);
  if (!chosen) return;
  // The dialog knows no alpha: the colour keeps the one it had.
  shown = (shown & 0xFF000000u) | rgb_of(*chosen);
  (text ? mHost.Commons().color_tx : mHost.Commons().color_sh) = shown;
  ShowColour(text);
  Push(true);
}

void cFormSettings::ShowColour(bool text) {
  const uint32_t rgb = rgb_of(text ? mTextColour : mShadowColour);
  (text ? mColorText : mColorShadow)->set_colour(rgb);
  (text ? mTextSwatch : mShadowSwatch)->set_colour(rgb);
}

// Stores the design's colours themselves and not zero, so FillColours later finds them as it would
// find a colour the user had picked.
void cFormSettings::ResetColours() {
  rAppCommons& c = mHost.Commons();
  c.color_tx = mTextColour = mHost.DesignTextColour();
  c.color_sh = mShadowColour = mHost.DesignShadowColour();
  ShowColour(true);
  ShowColour(false);
  Push(true);
}

// Greys or hides what the current design cannot show. It looks only at the design, so Show
// corrects showTimeDig24 afterwards by the option it depends on.
void cFormSettings::EnableByDesign() {
  const dsn::rSkinClock* d = mHost.Design();
  if (d != nullptr) {
    auto group = [d](uint8_t role) { return design_has(*d, dsn::kindGroup, role); };
    auto object = [d](uint8_t role) { return design_has(*d, dsn::kindObject, role); };
    const bool hsc = group(dsn::roleHSC);
    if (mKind == eSettingsKind::full) {
      mChecks[showDate]->set_enabled(group(dsn::roleDATE));
      mChecks[showSecHand]->set_enabled(hsc);
      mChecks[showAMPM]->set_enabled(group(dsn::roleAMPM));
      // Needs an hour object inside one of two particular groups; an hour object elsewhere in the
      // design does not count.
      mChecks[showFDig1324]->set_enabled(design_group_holds(*d, dsn::roleH360, dsn::roleHOUR) ||
                                         design_group_holds(*d, dsn::roleN360, dsn::roleHOUR));
      mDesignHasDigits = group(dsn::roleDIGITS);
      mChecks[showTimeDig]->set_enabled(mDesignHasDigits);
      mChecks[showTimeDig24]->set_enabled(mDesignHasDigits);
      mChecks[useSmoothSH]->set_enabled(hsc);
      const bool alarm_or_countdown = d->has_alarm_group != 0 || d->has_countdown_group != 0;
      const bool info_button = object(dsn::roleBUTTON_INFO);
      const bool info = info_button && alarm_or_countdown;
      mChecks[useInfoBtn]->set_enabled(info);
      // With an alarm or countdown group in the design this box needs a group of the countdown
      // role; without either, an info button is enough.
      mChecks[showAnnAnn]->set_enabled(alarm_or_countdown ? group(dsn::roleCOUNTDOWN) : info_button);
      const dsn::cDrawEntries* glass = d->layers[3].get();
      mChecks[showGlass]->set_enabled(glass != nullptr && glass->Count() > 0);
      const dsn::cDrawEntries* back = d->layers[1].get();
      mChecks[showImage]->set_enabled(back != nullptr && back->FindByName("clock_image") != nullptr);
      mColorText->set_enabled(time_colour(*d, "alarm_text_color", "event_text_color", dsn::kindTextColor));
      mColorShadow->set_enabled(
          time_colour(*d, "alarm_shadow_color", "event_shadow_color", dsn::kindShadowColor));
      mColorReset->set_enabled(mColorText->enabled() || mColorShadow->enabled());
    } else {
      SetVisible(mChecks[showCT], d->FindResource("iftrue_Show_Clock") != nullptr);
      // The reduced dialog hides what the design cannot show instead of greying it.
      SetVisible(mChecks[useSmoothSH], hsc);
    }
    mChecks[prevClBtns]->set_enabled(object(dsn::roleBUTTON_CLOSE) || object(dsn::roleBUTTON_ROTATE) ||
                                     object(dsn::roleBUTTON_RESIZE) || object(dsn::roleBUTTON_PERSP) ||
                                     object(dsn::roleBUTTON_STOP));
    mChecks[useSmoothAl]->set_enabled(group(dsn::roleALARM));
    const dsn::cDrawEntries* res = d->layers[0].get();
    mChecks[useEmbSnd]->set_enabled(res != nullptr && (res->FindByName("event_sound") != nullptr ||
                                                       res->FindByName("alarm_sound") != nullptr));
    // The five zone controls are hidden together when the clock shows no zone. FillZone asks the
    // same question and then leaves them unfilled.
    const bool zone = mHost.ClockShowsZone();
    for (platform::control* c : {mChecks[useTZ], mZoneList, mChecks[showTZ], mCityLabel, mZoneCity})
      SetVisible(c, zone);
  }
  // Started once, with or without a design, and left running until the destructor. PollPreview
  // checks for itself whether the form is open.
  if (mTimer == 0)
    mTimer = platform::current_window_system().start_timer(cnPreviewMs, [this] { PollPreview(); });
}

void cFormSettings::FillZone() {
  if (!mHost.ClockShowsZone()) return;
  rAppCommons& c = mHost.Commons();
  const bool on = c.tz_using != 0;
  mChecks[useTZ]->set_checked(on);
  mZoneList->set_enabled(on);
  mCityLabel->set_enabled(on);
  mZoneCity->set_enabled(on);
  const platform::zone_info system = mHost.SystemZone();
  // An index of -1 means no zone has been chosen yet. The system's bias is then looked up with its
  // sign turned: one hour east is -60 there and 60 in the table. Several entries can share a bias,
  // and the first one wins.
  if (c.tz_index == -1 && system.state != platform::zone_state::unknown) {
    // The table's bias is minutes east; the system's is minutes west.
    for (int32_t i = 1; i <= pmk::time_zone_count(); ++i)
      if (pmk::time_zone(i)->bias == -system.bias) {
        c.tz_index = i;
        break;
      }
  }
  mZoneList->set_value(c.tz_index - 1);
  mChecks[showTZ]->set_checked(c.tz_usetz != 0);
  mZoneCity->set_text(c.tz_label);
}

void cFormSettings::FillColours() {
  const dsn::rSkinClock* d = mHost.Design();
  if (d == nullptr || mKind != eSettingsKind::full) return;
  const rAppCommons& c = mHost.Commons();
  if (const dsn::rDrawEntry* t =
          time_colour(*d, "alarm_text_color", "event_text_color", dsn::kindTextColor)) {
    // Zero in the options means no colour of the user's own, so the design's is shown. Without a
    // matching entry in the design the swatch keeps its colour.
    mTextColour = c.color_tx != 0 ? c.color_tx : t->color;
    ShowColour(true);
  }
  if (const dsn::rDrawEntry* s =
          time_colour(*d, "alarm_shadow_color", "event_shadow_color", dsn::kindShadowColor)) {
    mShadowColour = c.color_sh != 0 ? c.color_sh : s->color;
    ShowColour(false);
  }
}

void cFormSettings::FillSkins() {
  const std::vector<std::string> names = mHost.SkinNames();
  // With a single skin there is nothing to choose, so the list is left empty.
  if (names.size() <= 1) {
    mSkin->set_items({});
    mSkin->set_value(-1);
    return;
  }
  mSkin->set_items(names);
  const auto it = std::find(names.begin(), names.end(), mHost.Commons().app_skin);
  // A stored skin that is no longer among the names leaves the list without a selection; the
  // option itself is not changed.
  mSkin->set_value(it == names.end() ? -1 : int(it - names.begin()));
}

// Fills all controls from the options and opens the form. mUpdating covers the filling, so the
// guarded handlers do not write the values back or disturb the clock.
void cFormSettings::Show() {
  ApplyColors();
  mUpdating = true;
  const rAppCommons& c = mHost.Commons();
  mOrders[clposPinDesk]->set_caption(gui::windows_version_class() == 4 ? "Normal & Show in Aero Peek"
                                                                       : "Pin to Desktop");
  ShowOrder();
  for (int i = 0; i < cnCheckCount; ++i)
    if (mChecks[i] != nullptr) mChecks[i]->set_checked(c.*kChecks[i].key != 0);
  mChecks[inFlip3D]->set_enabled(mHost.CompositionEnabled());
  ApplyTransparencyGroup();
  mOrders[clposFFront]->set_enabled(c.clk_thru != 0);
  mClockTransp->SetValue(c.trnclock);
  mHideTransp->SetValue(c.trn_hide);
  mCpuUsage->SetValue(c.int_anim);
  EnableByDesign();
  // Must come after EnableByDesign, which enables this box whenever the design has digits, even if
  // the digital time is switched off.
  if (mKind == eSettingsKind::full && mDesignHasDigits) mChecks[showTimeDig24]->set_enabled(c.sh_dtime != 0);
  FillZone();
  FillColours();
  FillSkins();
  mUpdating = false;
  mShown = true;
  mForm->show_modeless(nullptr, false);
  const platform::window_id window = mForm->view() != nullptr ? mForm->view()->window() : 0;
  // The banner is put on the form's window, which is looked up only after the form has been shown.
  // A second Show keeps the banner it finds.
  if (window != 0 && !mBannerControl) {
    mBanner = std::make_unique<gui::TNorvaneBanner>();
    mBanner->SetBorder(true);
    mBannerControl =
        std::make_unique<gui::TNorvaneControl>(window, platform::rect{0, 0, cnWidth, cnBannerHeight});
    mBannerControl->SetScene(mBanner.get());
  }
}

void cFormSettings::Hide() { mForm->close(platform::modal_result::cancel); }

void cFormSettings::Close() { Hide(); }

// True while the focus is on a control whose effect is best seen on a running alarm: the colour
// buttons, the alarm smoothing box or a part of the CPU spin edit.
bool cFormSettings::PreviewFocus() const {
  const int focused = mForm->focused();
  if (focused == 0) return false;
  if (mKind == eSettingsKind::full)
    for (const platform::control* c : {mColorText, mColorShadow, mColorReset})
      if (c->id() == focused) return true;
  return focused == mChecks[useSmoothAl]->id() || focused == mCpuUsage->Edit().id() ||
         focused == mCpuUsage->Panel().id() || focused == mCpuUsage->Gauge().id();
}

// Called by the timer, so both branches must bear being repeated: StartPreview leaves a running
// alarm or event alone, and EndPreview does nothing without a preview.
void cFormSettings::PollPreview() {
  if (mForm->is_open() && PreviewFocus())
    StartPreview();
  else
    EndPreview();
}

void cFormSettings::StartPreview() {
  dsn::rSkinClock* d = mHost.Design();
  // Covers the preview already running as well as a real alarm or event, which the dialog must not
  // replace.
  if (d == nullptr || d->design_state == dsn::phaseAlarm || d->design_state == dsn::phaseEvent) return;
  {
    // The lock is held only while the design is changed. It is released at the end of this block,
    // before the host is asked to redraw.
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    // A design state the tick reset during the preview starts it again; the text saved first stays
    // the one to restore.
    if (!mPreviewOn) mSavedAlarmText = d->settings.alarm_text;
    mPreviewOn = true;
    d->RestartAnimation();
    const rAppCommons& c = mHost.Commons();
    // The alarm's preview entry is preferred and the event's is the second choice. Each takes its
    // text from its own option and sets the matching phase.
    if (d->FindEntryByName(cnAlarmPreviewEntry) != nullptr) {
      d->settings.alarm_text = c.alarm_tx;
      d->design_state = dsn::phaseAlarm;
    } else if (d->FindEntryByName(cnEventPreviewEntry) != nullptr) {
      d->settings.alarm_text = c.cdown_tx;
      d->design_state = dsn::phaseEvent;
    }
  }
  mHost.RedrawClock();
}

// Puts the saved text back but does not write the design state; UpdateDesignState works that out
// afterwards, once the lock is released.
void cFormSettings::EndPreview() {
  if (!mPreviewOn) return;
  if (dsn::rSkinClock* d = mHost.Design()) {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    d->RestartAnimation();
    d->settings.alarm_text = mSavedAlarmText;
  }
  // Cleared even when the design has gone in the meantime, so the next StartPreview saves the text
  // anew.
  mPreviewOn = false;
  mHost.UpdateDesignState(true);
  mHost.RedrawClock();
}

}  // namespace app
