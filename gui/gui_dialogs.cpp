/*
 * Builds and runs a modal message dialog and a small wait popup on top of the platform's native
 * controls. For the dialog, a request goes through Build, which places the box and creates the
 * native form with its controls; Execute then shows the form, puts the kit's heading and rich-text
 * controls on the two drawable controls, picks the focus and blocks in the modal loop. The form
 * has to be shown before the kit controls are made, because they need the drawables' windows.
 * Button clicks reach Close, and the result travels through the platform's modal_result and back
 * to an mr value. The program title and the shown hook are shared by all dialogs of the process.
 */
#include "gui/gui_dialogs.h"

#include <algorithm>
#include <utility>

#include "framework/pmk_exception.h"

namespace gui {

namespace {

std::string g_program_title = "Dialora";
tDialogShownHook g_shown_hook;

struct rKindRow {
  std::uint8_t kind;
  TColorTheme theme;
  const char* picture;
};
// Both lookups below scan this table, so a row added to GUI_DIALOG_KINDS extends theme and picture
// together. A kind without a row, such as 4, gets CT_BLUEGRAY and the custom picture.
constexpr rKindRow cnKinds[] = {
#define GUI_DIALOG_KIND_ROW(kind, theme, picture) {kind, theme, picture},
    GUI_DIALOG_KINDS(GUI_DIALOG_KIND_ROW)
#undef GUI_DIALOG_KIND_ROW
};

// The buttons from the right: Cancel, OK, No, Yes.
struct rButtonRow {
  std::uint16_t bit;
  std::int32_t result;
  const char* caption;
  int slot;  // in TFormDlg::mButtons: Yes, No, OK, Cancel
};
// The order here is the layout order and also the search order for the focus fallback. The slot is
// separate because mButtons is indexed the other way round, from Yes to Cancel.
constexpr rButtonRow cnButtonsFromRight[] = {{mbCancel, mrCancel, "Cancel", 3},
                                             {mbOK, mrOk, "OK", 2},
                                             {mbNo, mrNo, "No", 1},
                                             {mbYes, mrYes, "Yes", 0}};

std::int32_t result_of(platform::modal_result r) {
  switch (r) {
    case platform::modal_result::ok:
      return mrOk;
    case platform::modal_result::yes:
      return mrYes;
    case platform::modal_result::no:
      return mrNo;
    default:
      return mrCancel;  // Esc, closing the window, a loop that could not run
  }
}

// Inverse of result_of for the four button results. Other values collapse to cancel, so
// Close(mrNone) ends the loop as a cancel.
platform::modal_result modal_of(std::int32_t r) {
  switch (r) {
    case mrOk:
      return platform::modal_result::ok;
    case mrYes:
      return platform::modal_result::yes;
    case mrNo:
      return platform::modal_result::no;
    default:
      return platform::modal_result::cancel;
  }
}

// Drops the alpha byte for set_colour: 0xFF123456 becomes 0x123456.
std::uint32_t rgb_of(std::uint32_t argb) { return argb & 0xFFFFFFu; }

// A box of the client size, centred on the screen: where a new dialog stands before it is placed.
rWindowBox centred_box(std::int32_t width, std::int32_t height) {
  // On a 1920 × 1080 screen a 450 × 200 box lands at (735, 440). A box larger than the screen gets
  // a negative position here.
  const platform::point s = screen_size();
  return rWindowBox{(s.x - width) / 2, (s.y - height) / 2, width, height, width, height, false};
}

}  // namespace

TColorTheme dialog_kind_theme(std::uint8_t kind) {
  for (const rKindRow& k : cnKinds)
    if (k.kind == kind) return k.theme;
  return CT_BLUEGRAY;
}

const char* dialog_kind_picture(std::uint8_t kind) {
  for (const rKindRow& k : cnKinds)
    if (k.kind == kind) return k.picture;
  return cnCustomDialogPicture;
}

void set_dialog_program_title(std::string_view title) { g_program_title = title; }

// Handing back the previous hook lets a caller restore it afterwards.
tDialogShownHook set_dialog_shown_hook(tDialogShownHook hook) {
  return std::exchange(g_shown_hook, std::move(hook));
}

// ---- TFormDlg

TFormDlg::TFormDlg() : mInfoScene(nullptr, 15), mLinkScene(&mInfoScene, nullptr) {}

// The explicit order matters for the scenes too: they are declared after mInfo, so implicit member
// destruction would end them first, while mInfo had still been given pointers to them.
TFormDlg::~TFormDlg() {
  // The kit's controls let go of the form's windows before the form takes them down.
  mInfo.reset();
  mHeading.reset();
  mForm.reset();
}

// Answers hidden buttons as well, since Build creates all four; nullptr before Build or for a
// result no button has.
platform::control* TFormDlg::Button(std::int32_t modal_result) const {
  for (const rButtonRow& b : cnButtonsFromRight)
    if (b.result == modal_result) return mButtons[b.slot];
  return nullptr;
}

void TFormDlg::Close(std::int32_t result) {
  mResult = result;
  // Closing makes run_modal return in Execute, which then overwrites mResult with the value mapped
  // back from the platform.
  if (mForm != nullptr) mForm->close(modal_of(result));
}

void TFormDlg::Build(const rMessageDialogRequest& request) {
  const std::int32_t cw = request.width > 0 ? request.width : 450;
  const std::int32_t ch = request.height > 0 ? request.height : 200;

  mBox = centred_box(cw, ch);
  // Mode 6 takes the request's coordinates as they are. Other modes start from the centred box and
  // move it relative to the placement form, or get no reference when that handle is 0.
  if (request.placement_mode == 6) {
    window_place_at(mBox, request.left, request.top);
  } else {
    const rWindowBox reference = window_box_of(request.placement_form);
    window_place_relative(mBox, request.placement_form != 0 ? &reference : nullptr, request.placement_mode);
    window_place_at(mBox, mBox.left, mBox.top);
  }

  platform::form_options o;
  // Only an absent caption falls back to the program title; an empty one that was given is kept.
  o.caption = request.window_caption.value_or(g_program_title);
  o.style = platform::form_style::dialog;
  o.width = cw;
  o.height = ch;
  o.position = platform::point{mBox.left, mBox.top};
  mForm = std::make_unique<platform::form>(o);
  platform::form& f = *mForm;

  // Bounds are left, top, right, bottom. With the default 450 × 200 the panel starts at 161, the
  // bevel covers 159 to 161, the body 42 to 159 and the text 43 to 438 by 42 to 143. The max calls
  // keep the text rectangle from turning inside out in a very small dialog.
  const std::int32_t panel_top = ch - cnButtonPanelHeight;
  platform::control_options body;
  body.bounds = {0, cnHeadingHeight, cw, panel_top - cnBevelHeight};
  mBodyPanel = &f.add(platform::control_kind::panel, body);
  platform::control_options bevel;
  bevel.bounds = {0, panel_top - cnBevelHeight, cw, panel_top};
  f.add(platform::control_kind::panel, bevel).set_colour(0xA0A0A0);
  // The button panel is the form's own background, which the colour scheme's CSS paints together with
  // the buttons and the check box, so that their captions keep the scheme's contrast.

  platform::control_options heading;
  heading.bounds = {0, 0, cw, cnHeadingHeight};
  mHeadingControl = &f.add(platform::control_kind::drawable, heading);
  platform::control_options text;
  text.bounds = {cnTextLeft, cnHeadingHeight, std::max(cnTextLeft, cw - cnTextRight),
                 std::max(cnHeadingHeight, panel_top - cnBevelHeight - cnTextBottom)};
  mInfoControl = &f.add(platform::control_kind::drawable, text);

  // Laid out from the right, 15 pixels from the edge and 7 apart; the buttons not asked for are hidden.
  std::int32_t right = cw - 15;
  const std::int32_t button_top = panel_top + (cnButtonPanelHeight - cnButtonHeight) / 2;
  // Hidden buttons are created too, because Execute dereferences every slot. Only a shown button
  // moves the right edge: for Yes and No at width 450, No spans 360 to 435 and Yes 278 to 353,
  // with no gap left for Cancel and OK.
  for (const rButtonRow& b : cnButtonsFromRight) {
    platform::control_options bo;
    bo.caption = b.caption;
    const bool shown = (request.buttons & b.bit) != 0;
    const std::int32_t left = right - cnButtonWidth;
    bo.bounds = {left, button_top, right, button_top + cnButtonHeight};
    platform::control& button = f.add(platform::control_kind::button, bo);
    button.set_visible(shown);
    if (b.bit == mbCancel) button.set_cancel(true);
    const std::int32_t result = b.result;
    button.on_click([this, result](platform::control&) { Close(result); });
    mButtons[b.slot] = &button;
    if (shown) right = left - 7;
  }

  platform::control_options check;
  check.caption = "Don't show this dialog next time";
  check.bounds = {16, panel_top + 13, 16 + 260, panel_top + 13 + 17};
  mCheck = &f.add(platform::control_kind::check_box, check);
  mDontShow = request.dont_show;
  mCheck->set_visible(mDontShow != nullptr);
  if (mDontShow != nullptr) mCheck->set_checked(*mDontShow);  // shown as it stands, nothing written back
  // The caller's Boolean is written on each change, not when the dialog ends, so a tick stays even
  // if the user then cancels. It must outlive the dialog.
  mCheck->on_change([this](platform::control& c) {
    if (mDontShow != nullptr) *mDontShow = c.checked();
  });
}

// Needs mHeading and mInfo, so Execute calls it only after both exist.
void TFormDlg::ApplySkin() {
  const rUIColors& ui = ui_colors();
  mHeading->SetCustomColors(true, ui.heading_top, ui.heading_bottom, false);
  mHeading->SetParentColor(ui.panel);
  mHeading->Redraw();
  mBodyPanel->set_colour(rgb_of(ui.panel));
  mInfo->SetBackgroundColor(ui.panel);
  mInfo->SetScrollbarColor(color_darker(ui.heading_bottom, 0.2f));
}

std::int32_t TFormDlg::Execute(const rMessageDialogRequest& request) {
  Build(request);
  platform::form& f = *mForm;
  f.show(true);
  // On this path the kit controls are never made and mResult keeps its initial mrCancel; only the
  // return value tells the failure.
  if (f.view() == nullptr || f.view()->window() == 0 || mHeadingControl->drawable_window() == 0 ||
      mInfoControl->drawable_window() == 0) {
    f.close(platform::modal_result::none);
    return -1;
  }

  mHeading = std::make_unique<TNRVHeading>(*mHeadingControl);
  mHeading->SetFontFace("Verdana");
  mHeading->SetFontSize(11.5);
  mHeading->SetFontStyle(TEXT_BOLD);
  mHeading->SetColorHeading(dialog_kind_theme(request.kind));
  mHeading->SetPicture(request.picture.value_or(dialog_kind_picture(request.kind)));
  mHeading->SetCaptionText(request.heading);

  mInfo = std::make_unique<TInfoControl>(*mInfoControl);
  // The constructor could only give the scenes a null host, as the control exists from here on.
  mInfoScene.SetHost(mInfo.get());
  mLinkScene.SetHost(mInfo.get());
  mInfo->SetFrame(false, 0);
  mInfo->SetScenes(&mInfoScene, &mLinkScene);
  ApplySkin();
  // A body that does not lay out stays empty; the buttons still work.
  mInfo->ShowText(request.body + "~(p) ", std::max(0, mInfo->Width() - TInfoControl::cnWidthReserve));

  // The button whose result is the default, else the rightmost shown one, else the heading.
  platform::control* focus = nullptr;
  // The first visible button is kept as the fallback while the search goes on. With Yes and No
  // shown and a default of mrYes, No is taken first and then replaced by Yes. A default that is
  // hidden or unknown leaves the fallback.
  for (const rButtonRow& b : cnButtonsFromRight) {
    platform::control* button = mButtons[b.slot];
    if (!button->visible()) continue;
    if (focus == nullptr) focus = button;
    if (b.result == request.default_button) {
      focus = button;
      break;
    }
  }
  if (focus != nullptr) {
    focus->set_default(true);
    f.focus(*focus);
    // Translates the chosen control back to its modal result for FocusTarget.
    mFocusTarget = 0;
    for (const rButtonRow& b : cnButtonsFromRight)
      if (mButtons[b.slot] == focus) mFocusTarget = b.result;
  } else {
    f.focus(*mHeadingControl);
    platform::current_window_system().focus_control(mHeading->Handle());
    mFocusTarget = 0;
  }

  if (g_shown_hook) {
    // The lambda holds its own copy, so the hook may replace or remove the global one while it
    // runs. It is posted before run_modal blocks, to be run from the message loop.
    tDialogShownHook hook = g_shown_hook;
    platform::current_window_system().post([this, hook] { hook(*this); });
  }
  mResult = result_of(f.run_modal());
  return mResult;
}

std::int32_t message_dialog_open(const rMessageDialogRequest& request) {
  // Set before the guarded call, so an exception inside Execute leaves -1 as the answer.
  std::int32_t result = -1;
  // A dialog that cannot be made answers -1 and shows nothing; the cause goes to the log.
  pmk::guarded_dropped(nullptr, [&] {
    TFormDlg dialog;
    result = dialog.Execute(request);
  });
  return result;
}

std::int32_t message_dialog_open(platform::window_id, std::uint8_t kind, std::string_view heading,
                                 const char* picture, std::string_view body, std::uint16_t buttons,
                                 std::int32_t width, std::int32_t height, platform::window_id placement_form,
                                 std::uint8_t placement_mode, std::int32_t default_button, std::int32_t left,
                                 std::int32_t top, const void* button_overrides, bool* dont_show,
                                 cWorker* job, const char* window_caption, std::uint8_t reserved) {
  // Null picture and caption pointers leave the optionals unset, which selects the defaults; an
  // empty string counts as a given value. The strings are copied into the request.
  rMessageDialogRequest r;
  r.kind = kind;
  r.heading = heading;
  if (picture != nullptr) r.picture = picture;
  r.body = body;
  r.buttons = buttons;
  r.width = width;
  r.height = height;
  r.placement_form = placement_form;
  r.placement_mode = placement_mode;
  r.default_button = default_button;
  r.left = left;
  r.top = top;
  r.button_overrides = button_overrides;
  r.dont_show = dont_show;
  r.job = job;
  if (window_caption != nullptr) r.window_caption = window_caption;
  r.reserved = reserved;
  return message_dialog_open(r);
}

// ---- TFormWait

TFormWait::TFormWait(std::string_view text, platform::window_id owner) : mText(text), mOwner(owner) {
  constexpr std::int32_t w = 400, h = 42;
  mBox = centred_box(w, h);
  if (owner != 0) {
    const rWindowBox reference = window_box_of(owner);
    window_place_relative(mBox, &reference, 1);
  }
  window_place_at(mBox, mBox.left, mBox.top);
  platform::form_options o;
  o.caption = "Wait Please ...";
  o.style = platform::form_style::popup;
  o.width = w;
  o.height = h;
  o.position = platform::point{mBox.left, mBox.top};
  mForm = std::make_unique<platform::form>(o);
  platform::control_options heading;
  heading.bounds = {0, 0, w, h};
  mHeadingControl = &mForm->add(platform::control_kind::drawable, heading);
}

TFormWait::~TFormWait() {
  mHeading.reset();
  mForm.reset();
}

void TFormWait::Show() {
  mForm->show(false);
  // Made once, on the first call that finds a window. Later calls only reapply colours and text,
  // so Show may be repeated.
  if (mHeading == nullptr && mHeadingControl->drawable_window() != 0) {
    mHeading = std::make_unique<TNRVHeading>(*mHeadingControl);
    mHeading->SetFontFace("Verdana");
    mHeading->SetFontSize(13);
    mHeading->SetFontStyle(TEXT_BOLD);
    mHeading->SetMasterColor(true);
    mHeading->SetColorHeading(CT_VIOLET);
    mHeading->SetFullHeight(true);
  }
  // Without a drawable window the form stays up with no heading, and a later Show tries again.
  if (mHeading == nullptr) return;
  const rUIColors& ui = ui_colors();
  mHeading->SetCustomColors(true, ui.heading_top, ui.heading_bottom, false);
  mHeading->SetParentColor(ui.panel);
  mHeading->SetCaptionText(mText);
}

// Only closes the form; the form object and heading live until the destructor.
void TFormWait::Hide() { mForm->close(platform::modal_result::none); }

std::unique_ptr<TFormWait> wait_window_show(std::string_view text, platform::window_id owner) {
  auto wait = std::make_unique<TFormWait>(text, owner);
  wait->Show();
  return wait;
}

}  // namespace gui
