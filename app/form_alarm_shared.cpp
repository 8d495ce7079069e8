/*
 * Runs the part of a sound dialog's life that does not depend on its kind, and leaves the rest to
 * the derived dialog through Fill, Ok, BeginTest and RestoreAfterTest. The constructor builds an
 * empty form; the controls must be added before Show, which fills them, shows the form and only
 * then builds the drawn heading. Test saves the state it is about to disturb and EndTest puts it
 * back, both under gClockLock because the design and the commons are shared with the clock. Each
 * close passes through Closed, which ends the test, drops the host's reference and posts the
 * deletion. The free functions turn paths between their shown and stored forms and pick the sound
 * to play.
 */
#include "app/form_alarm_shared.h"

#include <mutex>
#include <utility>

#include "app/com_clock_lock.h"
#include "framework/pmk_file_system.h"
#include "platform/paths.h"
#include "platform/window_system.h"

namespace app {

namespace {

// Drops the alpha byte: 0xFF336699 becomes 0x336699.
std::uint32_t rgb_of(std::uint32_t argb) { return argb & 0xFFFFFFu; }

}  // namespace

std::string sound_path_shown(std::string_view framework_path) {
  const platform::result<std::string> posix = platform::to_posix_path(framework_path);
  return posix.ok() ? posix.value : std::string(framework_path);
}

std::string sound_path_stored(std::string_view shown) {
  const platform::result<std::string> path = platform::to_framework_path(shown);
  return path.ok() ? path.value : std::string(shown);
}

std::string folder_of(std::string_view framework_path) {
  const std::size_t slash = framework_path.find_last_of('\\');
  if (slash == std::string_view::npos) return {};
  return std::string(framework_path.substr(0, slash + 1));
}

std::optional<std::string> choose_sound_file(rAppCommons& commons, std::string_view app_folder,
                                             platform::desktop_ui& ui, platform::window_id owner) {
  platform::open_file_request request;
  request.title = platform::translate_caption(cnSoundDialogTitle);
  const std::string start = !commons.path_snd.empty() && pmk::dir_exists(commons.path_snd)
                                ? commons.path_snd
                                : std::string(app_folder);
  // A start folder that cannot be turned into a desktop path is not an error: the request then
  // goes out without an initial folder.
  if (const platform::result<std::string> posix = platform::to_posix_path(start); posix.ok())
    request.initial_folder = posix.value;
  request.filters.emplace_back(platform::translate_caption(cnSoundFilterName),
                               std::string(cnSoundFilterPatterns));
  request.owner = owner;
  const std::optional<std::string> chosen = ui.open_file(request);
  if (!chosen) return std::nullopt;
  // The chooser speaks the desktop's paths; the settings keep framework paths.
  const platform::result<std::string> path = platform::to_framework_path(*chosen);
  // A file whose path has no framework form counts as no choice, and path_snd keeps its old
  // folder.
  if (!path.ok()) return std::nullopt;
  // Written at once rather than on the dialog's OK, so the next browse starts here even if the
  // dialog is cancelled.
  commons.path_snd = folder_of(path.value);
  return path.value;
}

std::string current_event_name(dsn::rSkinClock& design) {
  const dsn::rEventEntry* e = design.current_event;
  if (e == nullptr) return {};
  std::string name = e->name;
  // Entries are matched by address, not by name. The loop does not stop at a match, so if several
  // listed events share the record the last one's name is used.
  for (dsn::rClockEvent& listed : design.events)
    if (listed.record == e) name = listed.name;
  return name;
}

void play_test_sound(cHost& host, const std::string& file, bool loop, bool alarm) {
  // With use_csnd at 0 a missing file still goes to StartSound as it is; the design's sound is not
  // tried in its place.
  if (pmk::file_exists(file) || host.Commons().use_csnd == 0) {
    host.StartSound(file, false, loop);
    return;
  }
  // Stays empty for an event test without a design, and StartSound is then called with an empty
  // name.
  std::string extracted;
  if (alarm)
    extracted = host.ExtractDesignSound("alarm_sound", {});
  else if (dsn::rSkinClock* design = host.Design())
    extracted = host.ExtractDesignSound("event_sound", current_event_name(*design));
  host.StartSound(extracted, true, loop);
}

// ---- TSoundDialog

TSoundDialog::TSoundDialog(rSoundDialogParts parts, std::function<void()> forget, std::string_view heading,
                           std::int32_t width, std::int32_t height)
    : mParts(std::move(parts)), mForget(std::move(forget)), mHeadingText(heading) {
  const platform::point screen = gui::screen_size();
  // Centred first, then handed to window_place_at with the requested corner. A 372 by 345 dialog
  // on a 1920 by 1080 screen starts at left 774, top 367.
  mBox =
      gui::rWindowBox{(screen.x - width) / 2, (screen.y - height) / 2, width, height, width, height, false};
  gui::window_place_at(mBox, mParts.left, mParts.top);
  platform::form_options o;
  o.caption = mParts.window_caption;
  o.style = platform::form_style::dialog;
  o.width = width;
  o.height = height;
  o.position = platform::point{mBox.left, mBox.top};
  mForm = std::make_unique<platform::form>(o);
  // Below everything else: the body's colour behind the controls.
  mBody = &Add(platform::control_kind::panel, {}, {0, 42, width, height});
  mHeadingControl = &Add(platform::control_kind::drawable, {}, {0, 0, width, 42});
  mForm->on_close([this](platform::form&) { Closed(); });
}

TSoundDialog::~TSoundDialog() {
  // Empty after a normal close, because Closed has already taken and called it. Calling it a
  // second time could clear the reference to a newer dialog opened in the meantime.
  if (mForget) mForget();
  // The heading is built on a control that belongs to the form, so it has to go before the form
  // does.
  mHeading.reset();
  mForm.reset();
}

platform::desktop_ui& TSoundDialog::Ui() const {
  return mParts.ui != nullptr ? *mParts.ui : platform::current_desktop_ui();
}

platform::control& TSoundDialog::Add(platform::control_kind kind, std::string_view caption,
                                     platform::rect bounds, bool bold) {
  platform::control_options o;
  o.caption = caption;
  o.bounds = bounds;
  o.bold = bold;
  return mForm->add(kind, o);
}

// The block takes 66 units below y: with y at 200 the box spans 218 to 242 and the check boxes 248
// to 266.
void TSoundDialog::AddSoundBlock(std::int32_t y, std::string_view box_caption) {
  using platform::control_kind;
  mSoundLabel = &Add(control_kind::label, "Play Sound on Alarm (mp3, wav, mid)", {12, y, 360, y + 16});
  mSoundBox = &Add(control_kind::edit, box_caption, {12, y + 18, 326, y + 42});
  mBrowse = &Add(control_kind::button, "...", {332, y + 18, 360, y + 42});
  mKeepPlay =
      &Add(control_kind::check_box, "Keep sound playing after stopping Alarm", {12, y + 48, 302, y + 66});
  mPlayLoop = &Add(control_kind::check_box, "Loop", {306, y + 48, 360, y + 66});
  mBrowse->on_click([this](platform::control&) { Browse(); });
}

// The horizontal positions are fixed, not worked out from the dialog's width: the row runs from 12
// to 360, which leaves equal margins of 12 in a dialog 372 wide.
void TSoundDialog::AddButtons(std::int32_t y) {
  using platform::control_kind;
  mTest = &Add(control_kind::button, "Test", {12, y, 87, y + 25});
  mOk = &Add(control_kind::button, "OK", {198, y, 273, y + 25});
  mCancel = &Add(control_kind::button, "Cancel", {285, y, 360, y + 25});
  mCancel->set_cancel(true);
  mTest->on_click([this](platform::control&) {
    // A second press while testing ends the test.
    if (mTesting)
      EndTest(true);
    else
      Test();
  });
  mOk->on_click([this](platform::control&) {
    Ok();
    mForm->close(platform::modal_result::ok);
  });
  mCancel->on_click([this](platform::control&) { mForm->close(platform::modal_result::cancel); });
}

void TSoundDialog::Show() {
  // An open dialog is not filled again, so what the user has typed but not confirmed survives a
  // second request.
  if (mShownOnce && mForm->is_open()) {
    mForm->show(true);  // a second request: to the front
    return;
  }
  mShownOnce = true;
  mUpdating = true;
  Fill();
  mUpdating = false;
  mForm->show(true);
  // The form gives the focus to its first control, which is the heading: the first of the dialog's
  // own controls takes it instead.
  if (mForm->focused() == mHeadingControl->id() || mForm->focused() == 0)
    for (const auto& c : mForm->controls()) {
      const platform::control_kind k = c->kind();
      if (k == platform::control_kind::label || k == platform::control_kind::panel ||
          k == platform::control_kind::drawable || !c->enabled() || !c->visible())
        continue;
      mForm->focus(*c);
      break;
    }
  Shown();
  // The heading needs a drawable window, so this comes after the form is shown. Without a view
  // there is no such window and mHeading stays null, which ApplySkinColours allows for.
  if (mHeading == nullptr && mHeadingControl->drawable_window() != 0) {
    mHeading = std::make_unique<gui::TNRVHeading>(*mHeadingControl);
    mHeading->SetFontFace("Verdana");
    mHeading->SetFontSize(13);
    mHeading->SetFontStyle(gui::TEXT_BOLD);
    mHeading->SetCaptionText(platform::translate_caption(mHeadingText));
  }
  ApplySkinColours();
}

void TSoundDialog::ApplySkinColours() {
  const gui::rUIColors& ui = gui::ui_colors();
  mBody->set_colour(rgb_of(ui.panel));
  if (mHeading == nullptr) return;
  mHeading->SetCustomColors(true, ui.heading_top, ui.heading_bottom, false);
  mHeading->SetParentColor(ui.panel);
  mHeading->Redraw();
}

void TSoundDialog::Browse() {
  const platform::window_id owner = mForm->view() != nullptr ? mForm->view()->window() : 0;
  const std::optional<std::string> file = choose_sound_file(Commons(), mParts.app_folder, Ui(), owner);
  if (!file) return;
  mSoundBox->set_text(sound_path_shown(*file));
  mForm->focus(*mSoundBox);
}

// The first matching pair wins, and the table comes before the button rule: a button listed as a
// source passes the focus on instead of being clicked. The answer is true in each case, so the
// caller treats Enter as handled.
bool TSoundDialog::EnterWalks(
    std::initializer_list<std::pair<platform::control*, platform::control*>> steps) {
  const int focused = mForm->focused();
  for (const auto& [from, to] : steps)
    if (from->id() == focused) {
      mForm->focus(*to);
      return true;
    }
  if (platform::control* c = mForm->find(focused);
      c != nullptr && c->kind() == platform::control_kind::button)
    c->user_click();
  return true;
}

void TSoundDialog::Test() {
  dsn::rSkinClock* design = mParts.host.Design();
  if (design == nullptr) return;
  {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    rAppCommons& c = Commons();
    // These must be saved before BeginTest runs, since it may change them and EndTest restores
    // from these copies.
    mSavedState = design->design_state;
    mSavedEventAf = c.event_af;
    mSavedEventSl = c.event_sl;
    design->RestartAnimation();
    const rTestSound sound = BeginTest(*design, c);
    // Plays the text now in the box, not the stored setting, so a file can be tried before OK.
    play_test_sound(mParts.host, sound_path_stored(mSoundBox->text()), sound.loop, sound.alarm);
    SetTesting(true);
  }
  mParts.host.RedrawClock();
}

void TSoundDialog::EndTest(bool stop_sound) {
  // Lets callers end a test without asking first: closing after Stop was pressed comes here again
  // through Hidden and must not restore old values twice.
  if (!mTesting) return;
  {
    std::lock_guard<rnd::TMutexLock> hold(gClockLock);
    rAppCommons& c = Commons();
    dsn::rSkinClock* design = mParts.host.Design();
    if (design != nullptr) {
      design->RestartAnimation();
      design->design_state = mSavedState;
    }
    // Cleared before RestoreAfterTest, so the derived dialog already sees Testing() as false
    // there. The button's caption follows once the lock is released.
    mTesting = false;
    c.event_af = mSavedEventAf;
    c.event_sl = mSavedEventSl;
    RestoreAfterTest(design, c);
    if (stop_sound) mParts.host.StopSound();
  }
  SetTesting(false);
  mParts.host.UpdateDesignState(true);
  mParts.host.RedrawClock();
}

void TSoundDialog::SetTesting(bool on) {
  mTesting = on;
  mTest->set_caption(on ? "Stop" : "Test");
}

void TSoundDialog::Closed() {
  Hidden();
  // A further close while the deletion is pending stops here; otherwise a second deletion of the
  // same object would be posted.
  if (mFreeing) return;
  mFreeing = true;
  // The host lets go of a closed dialog at once, so that a request before the free below opens a new
  // one instead of showing this one again.
  if (std::function<void()> forget = std::exchange(mForget, nullptr)) forget();
  // Freed once the current event is over: the close may come from one of the form's own handlers.
  TSoundDialog* self = this;
  // From here the posted call owns the dialog, so nothing else may delete it. The lambda holds a
  // bare pointer and would not notice.
  platform::current_window_system().post([self] { delete self; });
}

}  // namespace app
