/*
 * Runs the alarm dialog, in which the alarm is given as a time of day or as an amount from now.
 * Fill copies the shared settings into the controls, and Enabling then decides which of them can
 * be used. Now Plus, the unit and the event choice are written back at once, because Enabling and
 * FollowClock read them from the settings; Ok stores the rest and has the day's tasks rebuilt, and
 * Hidden stores the amount. FollowClock, called by a timer and by changes, keeps the picker at the
 * shown time plus the amount. BeginTest borrows some settings that RestoreAfterTest puts back.
 */
#include "app/form_alarm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "app/com_clock_lock.h"
#include "framework/pmk_memory.h"
#include "gui/gui_dialogs.h"
#include "platform/clock.h"
#include "platform/shell_open.h"
#include "platform/window_system.h"

namespace app {

namespace {

// The key the program's stored texts are enciphered with (a cyclic exclusive or): 18 lower-case
// letters and digits.
constexpr std::string_view cnWebLinkToken = "q7hv2kd9xm4tw1pz8c";

// A text kept in the program only enciphered: the bytes are turned at compile time, so the plain text
// never stands in the binary.
template <std::size_t N>
struct rStoredText {
  // N counts the literal's closing zero, which is not stored, so there are N - 1 bytes.
  std::array<char, N - 1> bytes{};
  std::string Plain() const {
    std::string out;
    pmk::string_xor(std::string_view(bytes.data(), bytes.size()), cnWebLinkToken, out);
    return out;
  }
};
template <std::size_t N>
consteval rStoredText<N> enciphered(const char (&plain)[N]) {
  rStoredText<N> t;
  // The key starts again after its 18 characters, so byte 18 uses the first one once more. Plain
  // gets the text back by applying the same key a second time, which works only while both sides
  // repeat it alike.
  for (std::size_t i = 0; i + 1 < N; ++i)
    t.bytes[i] = char(plain[i] ^ cnWebLinkToken[i % cnWebLinkToken.size()]);
  return t;
}

constexpr auto cnMoreAlarmsPage = enciphered("https://dialora.example.org/help/multiple-alarms");
// Used in two ways by SecretLetter: as the word to type, in this order, and as the set of letters
// that count at all.
constexpr std::string_view cnSecretLetters = "dialora";
// The five lines of the hidden message, one text with a line feed between them.
constexpr auto cnSecretLines = enciphered(
    "Dialora alarm clock\nEvery second drawn in vectors,\nevery ring a one-shot.\n"
    "Thank you for setting your alarms with us.\nNow go and get some sleep.");

bool secret_alphabet_has(char c) { return cnSecretLetters.find(c) != std::string_view::npos; }

// The shown date and time plus seconds, carried over midnight into the next days.
platform::date_time_value moment_plus(const pmk::rDate& date, const pmk::rTime& time, std::int64_t seconds) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{date.month} / std::chrono::day{date.day}};
  const std::int64_t of_day = std::int64_t(time.hour) * 3600 + time.minute * 60 + time.second + seconds;
  // The division rounds down, so the rest lies between 0 and 86399 for negative sums too. 23:30:00
  // plus 3600 seconds is 88200: carry 1, rest 1800, or 00:30 on the next day. A sum of -1 gives
  // carry -1 and rest 86399, or 23:59:59 on the day before.
  const std::int64_t carry = of_day >= 0 ? of_day / 86400 : -((-of_day + 86399) / 86400);
  const std::int64_t rest = of_day - carry * 86400;
  const year_month_day ymd{day + days{carry}};
  platform::date_time_value v;
  v.year = int(ymd.year());
  v.month = int(unsigned(ymd.month()));
  v.day = int(unsigned(ymd.day()));
  v.hour = int(rest / 3600);
  v.minute = int(rest / 60 % 60);
  v.second = int(rest % 60);
  return v;
}

// Indexed by the stored unit, in the order of the unit boxes: an amount of 90 with unit 1 is 5400
// seconds.
constexpr std::int64_t cnUnitSeconds[3] = {3600, 60, 1};

}  // namespace

std::string more_alarms_address() { return cnMoreAlarmsPage.Plain(); }
std::string_view alarm_secret_letters() { return cnSecretLetters; }
std::string alarm_secret_message() {
  std::string out;
  for (const char ch : cnSecretLines.Plain()) {
    if (ch == '\n')
      out += "\r\n";
    else
      out += ch;
  }
  return out;
}

// The callback given to the base class clears the owner's pointer, so that pointer must stay in
// place for as long as the callback can run.
TFormAlarm::TFormAlarm(rSoundDialogParts parts, TFormAlarm** reference)
    : TSoundDialog(
          std::move(parts),
          [reference] {
            if (reference != nullptr) *reference = nullptr;
          },
          "Alarm", cnWidth, cnHeight) {
  using platform::control_kind;
  mUseAlarm = &Add(control_kind::check_box, "Set Alarm", {12, 52, 200, 72}, true);
  mMore = &Add(control_kind::button, "More Alarms ?", {250, 48, 360, 73});
  mTimeLabel = &Add(control_kind::label, "Alarm Time", {12, 84, 130, 100});
  mTime = &Add(control_kind::time_picker, {}, {12, 102, 130, 126});
  mAddNow = &Add(control_kind::check_box, "Now Plus", {142, 84, 250, 102});
  platform::control_options spin;
  // Wide enough for four digits beside the desktop's minus and plus buttons.
  spin.bounds = {142, 104, 262, 128};
  // A whole number of units from now: no negative amounts, which would only ring tomorrow.
  spin.minimum = 0;
  spin.maximum = 9999;
  mAmountSpin = &mForm->add(control_kind::spin_button, spin);
  const char* units[3] = {"Hours", "Minutes", "Seconds"};
  for (int i = 0; i < 3; ++i) {
    platform::control_options o;
    o.caption = units[i];
    o.bounds = {272, 80 + 20 * i, 360, 100 + 20 * i};
    // Fill checks one box and clears none, so it relies on this shared group to keep the units
    // exclusive.
    o.group = 1;
    mUnits[i] = &mForm->add(control_kind::check_box, o);
  }
  mTextLabel = &Add(control_kind::label, "Alarm Text", {12, 140, 360, 156});
  mText = &Add(control_kind::edit, {}, {12, 158, 360, 182});
  AddSoundBlock(190, {});
  mUseEvent = &Add(control_kind::check_box, "Use Event animation for Alarm", {12, 262, 360, 280});
  AddButtons(306);

  mUseAlarm->on_change([this](platform::control& c) {
    // The change handlers return while mUpdating is set, so that a value put in during that time
    // is not taken for the user's choice.
    if (mUpdating) return;
    Enabling();
    if (c.checked()) mForm->focus(Commons().alarm_go != 0 ? *mAmountSpin : *mTime);
  });
  mAddNow->on_change([this](platform::control&) { NowPlusChanged(); });
  mAmountSpin->on_change([this](platform::control& c) {
    if (mUpdating) return;
    // The amount is kept in the dialog for now; Hidden writes it to the settings.
    mAmount = c.value();
    FollowClock();
  });
  for (int i = 0; i < 3; ++i) mUnits[i]->on_change([this, i](platform::control&) { UnitChanged(i); });
  mUseEvent->on_change([this](platform::control& c) {
    if (mUpdating) return;
    // Must be stored before Enabling runs, which reads it there to decide whether the alarm text
    // can be edited.
    Commons().use_eval = c.checked() ? 1 : 0;
    Enabling();
  });
  mMore->on_click([this](platform::control&) { MoreAlarmsClicked(); });
  mForm->set_key_preview([this](platform::key_code key, std::uint32_t ch) { return KeyPreview(key, ch); });
  // The timer runs from construction to destruction, not just while the dialog is up, hence the
  // test for an open form.
  mTimer = platform::current_window_system().start_timer(cnFollowMs, [this] {
    if (mForm->is_open()) FollowClock();
  });
}

TFormAlarm::~TFormAlarm() {
  // The timer's function holds this object, so it must not fire after the destructor.
  if (mTimer != 0) platform::current_window_system().stop_timer(mTimer);
}

void TFormAlarm::Fill() {
  const rAppCommons& c = Commons();
  const dsn::rSkinClock* design = mParts.host.Design();
  mEventAnimation = design != nullptr && design->current_event != nullptr && design->current_event->used != 0;
  mUseEvent->set_visible(mEventAnimation);
  mUseAlarm->set_checked(c.alarm_is != 0);
  mAddNow->set_checked(c.alarm_go != 0);
  // Starting from the picker's own value keeps its date; only the time of day is replaced.
  platform::date_time_value t = mTime->date_time();
  t.hour = c.alarm_tm.hour;
  t.minute = c.alarm_tm.minute;
  t.second = c.alarm_tm.second;
  mTime->set_date_time(t);
  mAmountSpin->set_value(c.alarm_cd);
  // Read back from the spin button, so that mAmount is what the control really shows and not the
  // stored number.
  mAmount = mAmountSpin->value();
  // Exactly one unit: a stored value out of range reads as minutes, the default.
  const int unit = c.alarm_mn <= 2 ? int(c.alarm_mn) : 1;
  mUnits[unit]->set_checked(true);
  mText->set_text(c.alarm_tx);
  mSoundBox->set_text(sound_path_shown(c.alarm_sf));
  mKeepPlay->set_checked(c.alarm_af != 0);
  mPlayLoop->set_checked(c.alarm_sl != 0);
  mUseEvent->set_checked(c.use_eval != 0);
  // Comes last, as it depends on the alarm check box and on mEventAnimation, both set above.
  Enabling();
}

void TFormAlarm::Enabling() {
  const rAppCommons& c = Commons();
  const bool on = mUseAlarm->checked();
  // The first pass switches the whole group, and the lines after it only narrow the result. The
  // Set Alarm box is left out, otherwise a switched-off alarm could not be turned on again here.
  for (platform::control* ctl :
       {mTimeLabel, mTime, mAddNow, mAmountSpin, mUnits[0], mUnits[1], mUnits[2], mTextLabel, mText,
        mSoundLabel, mSoundBox, mBrowse, mKeepPlay, mPlayLoop, mUseEvent, mTest})
    ctl->set_enabled(on);
  if (!on) return;
  mUseEvent->set_enabled(mEventAnimation);
  const bool go = c.alarm_go != 0;
  mTime->set_enabled(!go);
  for (platform::control* ctl : {mAmountSpin, mUnits[0], mUnits[1], mUnits[2]}) ctl->set_enabled(go);
  // The event animation shows the design's own text.
  const bool own_text = !(mEventAnimation && c.use_eval != 0);
  mTextLabel->set_enabled(own_text);
  mText->set_enabled(own_text);
}

void TFormAlarm::NowPlusChanged() {
  if (mUpdating) return;
  const bool go = mAddNow->checked();
  // Stored first, since both Enabling and FollowClock look at alarm_go and not at the check box.
  Commons().alarm_go = go ? 1 : 0;
  Enabling();
  if (!mUseAlarm->checked()) return;
  if (go) {
    FollowClock();
    mForm->focus(*mAmountSpin);
  } else {
    mForm->focus(*mTime);
  }
}

void TFormAlarm::UnitChanged(int index) {
  // Only a box that has just become checked sets the unit; the change of a box being cleared is
  // ignored.
  if (mUpdating || !mUnits[index]->checked()) return;
  Commons().alarm_mn = std::uint8_t(index);
  FollowClock();
}

void TFormAlarm::FollowClock() {
  if (!mUseAlarm->checked() || Commons().alarm_go == 0) return;
  pmk::rDate date{};
  pmk::rTime time{};
  // The amount counts from the time the clock shows; the system's local time is used only when
  // there is no clock view.
  if (const cClockView* view = mParts.host.ClockView()) {
    date = view->ShownDate();
    time = view->ShownTime();
  } else {
    const platform::calendar_time now = platform::current_clock().local_now();
    date = pmk::rDate{now.day, now.month, now.year, 0};
    time = pmk::rTime{now.hour, now.minute, now.second, 0};
  }
  const std::uint8_t unit = std::min<std::uint8_t>(Commons().alarm_mn, 2);
  mTime->set_date_time(moment_plus(date, time, std::int64_t(mAmount) * cnUnitSeconds[unit]));
}

void TFormAlarm::Ok() {
  // The test has to end before anything is stored: RestoreAfterTest puts back the old alarm_af and
  // alarm_sl and would otherwise overwrite the new ones.
  EndTest(true);
  rAppCommons& c = Commons();
  // The moment of OK counts, not the last 50 ms step the picker followed.
  if (mUseAlarm->checked() && c.alarm_go != 0) FollowClock();
  c.alarm_is = mUseAlarm->checked() ? 1 : 0;
  c.alarm_tx = mText->text();
  c.alarm_sf = sound_path_stored(mSoundBox->text());
  c.alarm_af = mKeepPlay->checked() ? 1 : 0;
  c.alarm_sl = mPlayLoop->checked() ? 1 : 0;
  // Only the time of day is taken over: 23:30 plus 45 minutes is stored as 00:15, without its
  // date.
  const platform::date_time_value& t = mTime->date_time();
  // The stored milliseconds stay as they were.
  c.alarm_tm.hour = std::uint16_t(t.hour);
  c.alarm_tm.minute = std::uint16_t(t.minute);
  c.alarm_tm.second = std::uint16_t(t.second);
  // Called last, so that the tasks are built from the values just stored.
  mParts.host.RebuildTodayTasks();
}

void TFormAlarm::Hidden() {
  EndTest(true);
  rAppCommons& c = Commons();
  c.alarm_cd = mAmount;
  c.alarm_go = mAddNow->checked() ? 1 : 0;
}

TSoundDialog::rTestSound TFormAlarm::BeginTest(dsn::rSkinClock& design, rAppCommons& c) {
  // The old values are saved before the lines below replace them with what the dialog shows, so
  // that a test plays unsaved choices.
  mSavedText = design.settings.alarm_text;
  mSavedAlarmAf = c.alarm_af;
  mSavedAlarmSl = c.alarm_sl;
  const std::uint8_t keep = mKeepPlay->checked() ? 1 : 0, loop = mPlayLoop->checked() ? 1 : 0;
  c.alarm_af = c.event_af = keep;
  c.alarm_sl = c.event_sl = loop;
  design.settings.alarm_text = mText->text();
  const bool event = c.use_eval != 0 && mEventAnimation;
  design.design_state = event ? dsn::phaseEvent : dsn::phaseAlarm;
  return {loop != 0, !event};
}

void TFormAlarm::RestoreAfterTest(dsn::rSkinClock* design, rAppCommons& c) {
  // The design may be missing by the time the test ends; the shared flags are restored even then.
  if (design != nullptr) design->settings.alarm_text = mSavedText;
  c.alarm_af = mSavedAlarmAf;
  c.alarm_sl = mSavedAlarmSl;
}

bool TFormAlarm::KeyPreview(platform::key_code key, std::uint32_t character) {
  using platform::key_code;
  if (key == key_code::other) {
    // The letter is only watched: the answer is false whatever SecretLetter makes of it. Enter is
    // handled below, going from time or amount to the text and from the text to OK.
    SecretLetter(character);
    return false;
  }
  if (key != key_code::enter) return false;
  // Enter never reaches a control as a character.
  return EnterWalks({{mTime, mText}, {mAmountSpin, mText}, {mText, mOk}});
}

// Characters outside the word's letters are skipped, so "d-i" counts as "di". A letter of the set
// that comes out of turn, or is typed in the text field, puts the step to idle, and from then on
// the first test ends each call.
void TFormAlarm::SecretLetter(std::uint32_t character) {
  if (mSecretStep == cnIdleStep || character >= 0x80) return;
  const char letter = char(std::tolower(int(character)));
  if (!secret_alphabet_has(letter)) return;
  if (mForm->focused() == mText->id() || letter != cnSecretLetters[std::size_t(mSecretStep)]) {
    mSecretStep = cnIdleStep;
    return;
  }
  if (++mSecretStep < int(cnSecretLetters.size())) return;
  // Set before the message opens: the step now equals the word's length, and a letter arriving
  // meanwhile would index past its end.
  mSecretStep = cnIdleStep;
  platform::message_request r;
  r.title = mParts.window_caption;
  r.text = alarm_secret_message();
  r.kind = platform::message_kind::information;
  r.buttons = platform::message_buttons::ok;
  Ui().message_box(r);
}

void TFormAlarm::MoreAlarmsClicked() {
  gui::rMessageDialogRequest r;
  r.kind = 3;
  r.heading = platform::translate_caption("Survey");
  r.picture = std::string();  // no picture
  r.body = platform::translate_caption(
      "Would You want to set multiple alarms ?~(p) Click Yes - to visit our WebPage to find out how ...");
  r.buttons = gui::mbYes | gui::mbNo;
  r.width = 380;
  r.height = 200;
  r.placement_mode = 6;
  // 30 pixels right of the heading's left edge and 10 below its bottom, on the screen.
  r.left = mBox.left + 30;
  r.top = mBox.top + (mBox.height - mBox.client_height) + 42 + 10;
  // The position above is an estimate from the outer box. When the form has a window, its real
  // client origin replaces it: an origin of 100, 200 gives 130, 252.
  if (mForm->view() != nullptr && mForm->view()->window() != 0) {
    if (const auto origin = platform::current_window_system().client_origin(mForm->view()->window())) {
      r.left = origin->x + 30;
      r.top = origin->y + 42 + 10;
    }
  }
  r.default_button = gui::mrNo;
  r.window_caption = mParts.window_caption;
  if (gui::message_dialog_open(r) != gui::mrYes) return;
  const std::string address = more_alarms_address();
  if (platform::current_shell_opener().open(address).ok()) return;
  // Beside the dialog, 15 pixels right and at a third of its height; 500 pixels left of it when the
  // monitor has no room, never off the monitor's left or top, and 150 pixels above a 40-pixel margin.
  platform::point at{mBox.left + mBox.width + 15, mBox.top + mBox.height / 3};
  platform::point probe = at;
  const platform::rect monitor = gui::monitor_rect_at_point(probe);
  // With a monitor 1920 wide, a dialog at 1300 and 390 wide gives x 1705; 2205 is past the edge,
  // so x becomes 800. The limit to the monitor's left comes afterwards, so it wins when neither
  // side has room.
  if (monitor.right < at.x + 500) at.x = mBox.left - 500;
  at.x = std::max(at.x, monitor.left);
  // On a monitor whose bottom is 1080, a y of 950 would reach 1100, beyond 1040, and is moved up
  // to 890.
  if (monitor.bottom - 40 < at.y + 150) at.y = monitor.bottom - 190;
  at.y = std::max(at.y, monitor.top);
  Ui().info_box(platform::translate_caption("Cannot open ") + "\"" + address + "\"" +
                    platform::translate_caption(".") + "\r\n" +
                    platform::translate_caption("Please, connect to the Internet to access the page."),
                at);
}

}  // namespace app
