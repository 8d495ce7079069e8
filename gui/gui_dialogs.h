// The kit's own message dialog and wait form. `message_dialog_open` makes a modal dialog with a
// coloured heading (caption and picture chosen by the dialog's kind), a rich-text body in Runemark, up
// to four buttons and an optional "Don't show this dialog next time" check box, runs it and frees it;
// the exit confirmation and the alarm dialog's "More Alarms ?" use it. `wait_window_show` shows a
// small always-on-top form with a text in its heading while the main thread is busy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/nrv_commons.h"
#include "gui/nrv_heading.h"
#include "gui/nrv_info.h"
#include "platform/forms.h"

namespace gui {

class cWorker;

// Button set bits and modal results.
enum : std::uint16_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum : std::int32_t { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Dialog kinds: heading theme and default picture.
#define GUI_DIALOG_KINDS(X)                                \
  X(0, CT_YELLOW, "..\\dlg_warning.png")     /* warning */ \
  X(1, CT_RED, "..\\dlg_error.png")          /* error */   \
  X(2, CT_BLUE, "..\\dlg_information.png")   /* info */    \
  X(3, CT_GREEN, "..\\dlg_confirmation.png") /* question */
inline constexpr const char* cnCustomDialogPicture = "..\\dlg_custom.png";
TColorTheme dialog_kind_theme(std::uint8_t kind);
const char* dialog_kind_picture(std::uint8_t kind);

// Parameters 2 to 18 of message_dialog_open.
struct rMessageDialogRequest {
  std::uint8_t kind = 2;
  std::string heading;
  std::optional<std::string> picture;  // none: the kind's picture
  std::string body;                    // Runemark
  std::uint16_t buttons = mbOK;
  std::int32_t width = 0;   // client width; 0 or less: 450
  std::int32_t height = 0;  // client height; 0 or less: 200
  platform::window_id placement_form = 0;
  std::uint8_t placement_mode = 1;  // 1..5 relative to the placement form, 6 at (left, top)
  std::int32_t default_button = 0;  // the modal result of the button to focus
  std::int32_t left = 0, top = 0;
  const void* button_overrides = nullptr;  // always none here
  bool* dont_show = nullptr;               // shows the check box bound to the caller's Boolean
  cWorker* job = nullptr;                  // always none here
  std::optional<std::string> window_caption;
  std::uint8_t reserved = 0;
};

// The window caption of dialogs without their own: the program's title (passes the translation hook).
void set_dialog_program_title(std::string_view title);

class TFormDlg {
 public:
  // Layout of the form, in client pixels.
  static constexpr std::int32_t cnHeadingHeight = 42;
  static constexpr std::int32_t cnButtonPanelHeight = 39;
  static constexpr std::int32_t cnBevelHeight = 2;
  static constexpr std::int32_t cnButtonWidth = 75, cnButtonHeight = 25;
  static constexpr std::int32_t cnTextLeft = 43, cnTextRight = 12, cnTextBottom = 16;

  TFormDlg();
  ~TFormDlg();
  TFormDlg(const TFormDlg&) = delete;
  TFormDlg& operator=(const TFormDlg&) = delete;

  // Builds, shows and runs the dialog; the modal result, or -1 when its window cannot be made.
  std::int32_t Execute(const rMessageDialogRequest& request);
  // Ends the dialog with a modal result (what the buttons do).
  void Close(std::int32_t result);

  // What a test inspects while the dialog shows (valid inside the shown hook).
  platform::form* Form() const { return mForm.get(); }
  TNRVHeading* Heading() const { return mHeading.get(); }
  TInfoControl* Info() const { return mInfo.get(); }
  TInfoScene& InfoScene() { return mInfoScene; }
  platform::control* Button(std::int32_t modal_result) const;
  platform::control* CheckBox() const { return mCheck; }
  // The focused part: a button's modal result, or 0 for the heading.
  std::int32_t FocusTarget() const { return mFocusTarget; }
  const rWindowBox& Box() const { return mBox; }
  std::int32_t Result() const { return mResult; }

 private:
  void Build(const rMessageDialogRequest& request);
  void ApplySkin();

  std::unique_ptr<platform::form> mForm;
  std::unique_ptr<TNRVHeading> mHeading;
  std::unique_ptr<TInfoControl> mInfo;
  TInfoScene mInfoScene;
  TInfoSceneHRefs mLinkScene;
  platform::control* mHeadingControl = nullptr;
  platform::control* mInfoControl = nullptr;
  platform::control* mBodyPanel = nullptr;
  platform::control* mButtons[4] = {};  // Yes, No, OK, Cancel
  platform::control* mCheck = nullptr;
  bool* mDontShow = nullptr;
  std::int32_t mFocusTarget = 0;
  std::int32_t mResult = mrCancel;
  rWindowBox mBox;
};

// Called once each message dialog shows, inside its modal loop (a test acts as the user from here);
// nullptr removes it. Answers the hook it replaces.
using tDialogShownHook = std::function<void(TFormDlg&)>;
tDialogShownHook set_dialog_shown_hook(tDialogShownHook hook);

// The caller (parameter 1) is not used; the result is 6 Yes, 7 No, 1 OK, 2 Cancel (also Esc and
// closing the window), or -1 when the dialog could not be made.
std::int32_t message_dialog_open(platform::window_id caller, std::uint8_t kind, std::string_view heading,
                                 const char* picture, std::string_view body, std::uint16_t buttons,
                                 std::int32_t width, std::int32_t height, platform::window_id placement_form,
                                 std::uint8_t placement_mode, std::int32_t default_button, std::int32_t left,
                                 std::int32_t top, const void* button_overrides, bool* dont_show,
                                 cWorker* job, const char* window_caption, std::uint8_t reserved);
std::int32_t message_dialog_open(const rMessageDialogRequest& request);

// The wait form: 400 × 42, always on top, never focused, a full-height violet heading (skin colours)
// showing the text; centred on the owner window when there is one, else on the screen.
class TFormWait {
 public:
  TFormWait(std::string_view text, platform::window_id owner);
  ~TFormWait();
  void Show();
  void Hide();
  platform::form& Form() { return *mForm; }
  TNRVHeading* Heading() const { return mHeading.get(); }
  const rWindowBox& Box() const { return mBox; }

 private:
  std::string mText;
  platform::window_id mOwner;
  std::unique_ptr<platform::form> mForm;
  platform::control* mHeadingControl = nullptr;
  std::unique_ptr<TNRVHeading> mHeading;
  rWindowBox mBox;
};

// Makes and shows the wait form; the caller hides and frees it when the work is done.
std::unique_ptr<TFormWait> wait_window_show(std::string_view text, platform::window_id owner);

}  // namespace gui
