// What the alarm, countdown and event sound dialogs share: the frame of a sound dialog (a fixed form
// with the coloured heading, the body panel, the sound file box with its browse button, the
// keep-playing and loop boxes and the Test, OK and Cancel buttons), its life (one open dialog per kind,
// the host's reference cleared when it goes, freed after its close), the sound file chooser and the
// test sound.
//
// Each dialog is a model over platform::form: its rules run headless, the form's view only mirrors it.
// The updating flag (mUpdating) mutes the change handlers while a dialog fills its own controls.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/com_host.h"
#include "gui/nrv_commons.h"
#include "gui/nrv_heading.h"
#include "platform/desktop_ui.h"
#include "platform/forms.h"

namespace app {

// The sound file chooser's filter and title.
inline constexpr std::string_view cnSoundFilterName = "MP3, WAV, MID - Sound Files";
inline constexpr std::string_view cnSoundFilterPatterns = "*.mp3;*.wav;*.mid";
inline constexpr std::string_view cnSoundDialogTitle = "Set Sound File";

// What every sound dialog is made with.
struct rSoundDialogParts {
  cHost& host;
  std::string app_folder;                  // framework path with the trailing "\": the chooser's fallback
  platform::desktop_ui* ui = nullptr;      // nil: the current desktop UI
  std::int32_t left = -1, top = -1;        // where to show; (-1, -1) centred
  std::string window_caption = "Dialora";  // the product title with its version
};

// The sound box shows the desktop's own path ("/home/u/a.mp3") and the settings keep the framework's
// ("\home\u\a.mp3"). A text either way cannot turn stays as it is: nothing the user typed is lost.
std::string sound_path_shown(std::string_view framework_path);
std::string sound_path_stored(std::string_view shown);

// The framework path of a chosen file's folder, with its trailing "\".
std::string folder_of(std::string_view framework_path);

// Asks for a sound file, starting in path_snd when that is an existing folder, else in app_folder;
// the working directory stays. On a choice path_snd becomes the file's folder and the file's framework
// path is answered.
std::optional<std::string> choose_sound_file(rAppCommons& commons, std::string_view app_folder,
                                             platform::desktop_ui& ui, platform::window_id owner);

// The name the design's current event goes by in its event list (an element's event without a name of
// its own goes by its entry's); empty without one.
std::string current_event_name(dsn::rSkinClock& design);

// Plays a test sound through the host: the file when it exists or the design's sounds are not used
// (use_csnd off), kept after playing; otherwise the design's own sound, "alarm_sound" for an alarm, for
// an event the current event's "<name>_sound", else "event_sound", from a temporary file deleted after
// playing. Nothing plays when neither is there.
void play_test_sound(cHost& host, const std::string& file, bool loop, bool alarm);

// The common frame. A derived dialog adds its own controls between BeginBody and EndBody, in tab order.
class TSoundDialog {
 public:
  virtual ~TSoundDialog();
  TSoundDialog(const TSoundDialog&) = delete;
  TSoundDialog& operator=(const TSoundDialog&) = delete;

  platform::form& Form() { return *mForm; }
  const gui::rWindowBox& Box() const { return mBox; }
  bool Testing() const { return mTesting; }
  // Shows the dialog filled from the settings; a second call brings the open one to the front.
  void Show();
  // Ends a running test (nothing otherwise), restoring what the test changed.
  void EndTest(bool stop_sound);
  // The heading takes the skin's heading gradient and the body the skin's panel colour.
  void ApplySkinColours();

  platform::control& SoundBox() { return *mSoundBox; }
  platform::control& BrowseButton() { return *mBrowse; }
  platform::control& KeepPlaying() { return *mKeepPlay; }
  platform::control& Loop() { return *mPlayLoop; }
  platform::control& TestButton() { return *mTest; }
  platform::control& OkButton() { return *mOk; }
  platform::control& CancelButton() { return *mCancel; }
  gui::TNRVHeading* Heading() const { return mHeading.get(); }

 protected:
  // forget: clears the host's reference to this dialog; called when the dialog is destroyed.
  TSoundDialog(rSoundDialogParts parts, std::function<void()> forget, std::string_view heading,
               std::int32_t width, std::int32_t height);
  // Enter walks the focus: from a control of the table to the next; on a button it clicks it; anywhere
  // else it is swallowed.
  bool EnterWalks(std::initializer_list<std::pair<platform::control*, platform::control*>> steps);
  // Adds a control in tab order.
  platform::control& Add(platform::control_kind kind, std::string_view caption, platform::rect bounds,
                         bool bold = false);
  // The sound block (label, box, browse, keep-playing, loop) with its top at y.
  void AddSoundBlock(std::int32_t y, std::string_view box_caption);
  // The Test, OK and Cancel row with its top at y.
  void AddButtons(std::int32_t y);
  // Fills the controls from the settings (with mUpdating set by the caller).
  virtual void Fill() = 0;
  // After the form first shows (the focus, for one).
  virtual void Shown() {}
  virtual void Ok() = 0;
  // The Test button: under the clock lock keeps the design's state and the event's play settings,
  // restarts the design's animation, lets the dialog set up its test (BeginTest) and plays the sound box's
  // file; then the clock redraws. Nothing without a design.
  void Test();
  struct rTestSound {
    bool loop = false;
    bool alarm = false;  // the alarm's own sound rather than the event's
  };
  // The dialog's own part of a test's start, under the clock lock, after the animation restarted.
  virtual rTestSound BeginTest(dsn::rSkinClock& design, rAppCommons& c) = 0;
  // Puts back what BeginTest changed, under the clock lock; design is nil when the clock has none.
  virtual void RestoreAfterTest(dsn::rSkinClock* design, rAppCommons& c) = 0;
  // Every close (OK, Cancel, Esc, the window's close): ends a running test and stops its sound.
  virtual void Hidden() { EndTest(true); }
  // The file the browse button put into the sound box.
  void Browse();
  void SetTesting(bool on);
  rAppCommons& Commons() const { return mParts.host.Commons(); }
  platform::desktop_ui& Ui() const;

  rSoundDialogParts mParts;
  std::unique_ptr<platform::form> mForm;
  gui::rWindowBox mBox;
  bool mUpdating = false;
  bool mTesting = false;
  // What every test changes, as it was before.
  std::uint8_t mSavedState = 0, mSavedEventAf = 0, mSavedEventSl = 0;
  bool mShownOnce = false;
  platform::control* mHeadingControl = nullptr;
  platform::control* mBody = nullptr;
  platform::control* mSoundLabel = nullptr;
  platform::control* mSoundBox = nullptr;
  platform::control* mBrowse = nullptr;
  platform::control* mKeepPlay = nullptr;
  platform::control* mPlayLoop = nullptr;
  platform::control* mTest = nullptr;
  platform::control* mOk = nullptr;
  platform::control* mCancel = nullptr;
  std::unique_ptr<gui::TNRVHeading> mHeading;

 private:
  void Closed();
  std::function<void()> mForget;
  std::string mHeadingText;
  bool mFreeing = false;
};

// Opens a dialog of type T, or brings the one open to the front: the host keeps one reference, the
// dialog clears it when it is destroyed (after its close, once the loop runs again).
template <class T>
T* open_sound_dialog(T*& reference, rSoundDialogParts parts) {
  if (reference == nullptr) reference = new T(std::move(parts), &reference);
  reference->Show();
  return reference;
}

}  // namespace app
