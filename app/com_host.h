// cHost: the clock's host as the clock control and the dialogs see it, without windows. It owns the
// loaded design, loads it (with the feature switches and the first-run countdown), works out the
// design's current event and state, builds the day's task list, starts and stops the alarm, the events
// and their sounds, and carries the display options into and out of the design. The main window holds
// one and implements the slots that open windows (cHostWindows); the clock control ticks through it.
//
// Locks: gClockLock (com_clock_tick.h) before the design's own lock, never after it. Every operation
// runs on the main thread; the design's change callback alone may come on a web-picture loader's
// thread, and only posts the redraw to the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/com_app_commons.h"
#include "app/com_host_seams.h"
#include "app/com_work_tasks.h"
#include "design/com_skins_model.h"
#include "framework/pmk_exception.h"
#include "gui/win_interfaces.h"

namespace platform {
class desktop_ui;
}

namespace app {

// The switches a design sets by defining named numbers: name, value when the design does not define it.
// clang-format off
#define APP_DESIGN_FEATURES(X)                                                        \
  X(allow_custom_alarm, 1) X(allow_custom_cdown, 0) X(allow_settings_simple, 0)       \
  X(allow_about_simple, 0) X(allow_cdown_newyear_1strun, 0)                            \
  X(allow_cdownset_on1strun, 0) X(allow_cdowndlg_onoff, 1) X(allow_cdowndlg_sound, 1) \
  X(allow_cdowndlg_annsync, 0) X(allow_cdowndlg_test, 1) X(allow_cdowndlg_cann, 1)
// clang-format on

struct rDesignFeatures {
#define APP_FEATURE_FIELD(name, initial) uint8_t name = initial;
  APP_DESIGN_FEATURES(APP_FEATURE_FIELD)
#undef APP_FEATURE_FIELD
};

// A design bigger than this shows the wait form while it loads.
inline constexpr int64_t cnWaitFormBytes = 3000000;
// The header a design container must start with.
inline constexpr std::string_view cnDesignHeader = "~{Runemark <format=\"Dialora\";version=1.0>}";
// The embedded design's name in the registry of embedded files.
inline constexpr std::string_view cnEmbeddedDesign = "..\\ec.dl";

// A sound block the design carries: its file name (for the extension) and its bytes.
struct rDesignSound {
  std::string file_name;
  std::string data;
};

class cHost : public pmk::cException {
 public:
  struct rParts {
    rAppCommons& commons;
    cWorkTasks& tasks;
    cDesignLoader& loader;
    cWaitForm& wait_form;
    cHostSound& sound;
    cHostWindows& windows;
    platform::desktop_ui* ui = nullptr;  // nil: the current desktop UI
    std::string product_caption = "Dialora";
  };
  explicit cHost(rParts parts);
  ~cHost() override;

  // --- Slots of the host window.
  // Shows the clock when it is hidden (is_visib).
  void ShowClock();
  // The display options into the design; true when anything changed.
  bool PushOptionsToDesign();
  // The design's own display defaults into the settings.
  void PullOptionsFromDesign();
  // The design's events again for the shown date; the calendar is refreshed.
  void DateChanged();
  // The day's tasks again for the list's own date, under the clock lock.
  void RebuildTodayTasks();
  // The day's task list for the date (reason is not used); lock: take the clock lock.
  void BuildDayTasks(uint8_t day, uint8_t month, int32_t reason, bool lock, uint16_t year);

  // --- The host's own operations.
  // Invalidates the three layers; the design's change callback posts it to the main loop.
  void RedrawClock();
  // Moves on to the next event group (the first after the last); callback: call the design's change
  // callback afterwards.
  void NextEventGroup(bool callback);
  // Loads a design from a file (name) or a stream; false leaves the previous design in place.
  bool LoadDesign(const std::string* name, pmk::cFlow* stream);
  // The design embedded in the program ("..\ec.dl"); false when it is not registered.
  bool LoadEmbeddedDesign();
  void ApplyDesignColours();
  void SelectCurrentEvent(bool lock, const pmk::rDate& date, const pmk::rTime& time);
  void UpdateDesignState(bool lock);
  void StartAlarm();
  void StartEvent();
  void EndEvent();
  void StopAlarm();
  bool StartSound(const std::string& path, bool delete_after, bool loop);
  void StopSound();
  bool SoundPlaying() const;
  // The design's sound "<alternative>_sound" (when an alternative is given), else "<name>", written to
  // a new temporary file: its path, or empty.
  std::string ExtractDesignSound(std::string_view name, std::string_view alternative);
  // The clock control's tick: 125 - value milliseconds, value clamped to 0..100.
  void SetTickInterval(int32_t value);
  // The window switcher's policy: the default first, then the option's mode for the window order.
  void ApplyFlip3DPolicy(gui::tWindow window);
  void RefreshOpenDialogs() { mParts.windows.RefreshOpenDialogs(); }
  // The windows the host opens and the sound it plays, for the clock control.
  cHostWindows& Windows() const { return mParts.windows; }
  const cHostSound& Sound() const { return mParts.sound; }
  // Lets go of the sound and the design (the clock control is pointed at none first).
  void FreeClockParts();

  // --- Fields the clock control and the dialogs read.
  rAppCommons& Commons() const { return mParts.commons; }
  cWorkTasks& Tasks() const { return mParts.tasks; }
  dsn::rSkinClock* Design() const { return mDesign.get(); }
  const rDesignFeatures& Features() const { return mFeatures; }
  const dsn::rClockState* Placement() const { return mPlacement.get(); }
  // The current event group (an entry of the design's group list), nil for none.
  const dsn::rEventGroup* CurrentGroup() const {
    return mDesign && mHasGroup ? mDesign->event_groups.FindById(mCurrentGroupId) : nullptr;
  }
  // The clock control, once it exists (nil before and after it): its owner detaches it before either
  // goes, and the host points it at each design it loads.
  void SetClockView(cClockView* view);
  cClockView* ClockView() const { return mView; }
  // The colours the design gave before any setting replaced them (0 until seen).
  uint32_t DesignTextColour() const { return mOwnTextColour; }
  uint32_t DesignShadowColour() const { return mOwnShadowColour; }
  // How many times the 10-second group rotation was restarted (the clock control's counter).
  uint32_t GroupRotationRestarts() const { return mGroupRestarts; }

  // The current event's title: the name of its event group when its element names a group of the
  // design, else empty.
  const std::string& CurrentEventTitle() const { return mCurrentTitle; }

  // Reads the design's sound block by name; by default the data of the "embedded" entry of that name
  // in the resources layer (read_embedded_sound); the tests may give their own blocks.
  std::function<bool(dsn::rSkinClock& design, std::string_view name, rDesignSound& out)> design_sound;
  // The group an element's event belongs to; by default its event element's GroupID
  // (event_element_group). The design's own countdown belongs to no group and is never skipped.
  std::function<int32_t(const dsn::rClockEvent& event)> event_group;

 private:
  bool ShownMoment(pmk::rDate& date, pmk::rTime& time) const;
  void ReadFeatures();
  void FirstRunNewYear();
  void BuildDayTasksLocked(uint8_t day, uint8_t month, uint16_t year);
  void UpdateDesignStateLocked();
  platform::desktop_ui& Ui() const;

  rParts mParts;
  std::unique_ptr<dsn::rSkinClock> mDesign;
  std::unique_ptr<dsn::rClockState> mPlacement;
  cClockView* mView = nullptr;
  rDesignFeatures mFeatures;
  // The current event group by its id: the design's group list may be built again.
  bool mHasGroup = false;
  int32_t mCurrentGroupId = 0;
  uint32_t mOwnTextColour = 0, mOwnShadowColour = 0;
  bool mOwnTextSeen = false, mOwnShadowSeen = false;
  uint32_t mGroupRestarts = 0;
  std::string mCurrentTitle;
  // Lets a redraw posted from a loader thread find out that the host is gone.
  std::shared_ptr<cHost*> mAlive;
};

}  // namespace app
