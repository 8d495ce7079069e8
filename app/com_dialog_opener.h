// cFormDialogs: the program's dialog opener. The main window asks it for the dialogs of its menu, its
// tray and its clock (settings, About, the three sound dialogs, the calendar, the information pop-up);
// it keeps one of each, brings an open one to the front instead of making a second, frees each once
// it has closed and the loop runs again, and closes them all when the clock closes.
//
//   cFormDialogs dialogs;
//   cMainWindow window({..., dialogs, ...});
//   dialogs.Attach(window);  // before the window is created
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/com_calendar_view.h"
#include "app/com_info_popup.h"
#include "app/com_main_window.h"
#include "app/form_alarm_dialogs.h"

namespace app {

class cFormAbout;
class cFormCalendar;
class cFormSettings;

// What the information pop-up shows, read from the host, its design and the clock's shown moment.
rInfoPopupFacts info_popup_facts(const cHost& host, const cClock* control, std::string_view product_caption);

class cFormDialogs final : public cDialogOpener, private cCalViewHost {
 public:
  cFormDialogs();
  ~cFormDialogs() override;
  cFormDialogs(const cFormDialogs&) = delete;
  cFormDialogs& operator=(const cFormDialogs&) = delete;

  // The main window whose host and settings operations the dialogs reach.
  void Attach(cMainWindow& window);
  // Closes and frees every dialog now; before the main window goes (the dialogs reach it).
  void Release();

  // --- cDialogOpener.
  platform::window_id Open(eDialog dialog, bool simple, platform::point position,
                           platform::point size) override;
  void ShowInfoPopup(std::int32_t x, std::int32_t y, std::int32_t mode) override;
  bool InfoPopupOpen() const override;
  void CloseInfoPopup() override;
  void OpenCalendar() override;
  void RefreshCalendar() override;
  bool StopAlarmTestSound() override { return mSound.StopAlarmTestSound(); }
  bool StopCountdownTestSound() override { return mSound.StopCountdownTestSound(); }
  void RefreshOpenDialogs() override;
  void CloseAll() override;

  // --- What the tests look at.
  cFormSettings* Settings() const { return mSettings.get(); }
  cFormAbout* About() const { return mAbout.get(); }
  cFormCalendar* Calendar() const { return mCalendar.get(); }
  cSoundDialogs& Sound() { return mSound; }
  cInfoPopup* Info() const { return mInfo.get(); }

 private:
  // cCalViewHost: today as the clock shows it; the calendar's own pop-ups are not shown yet.
  void Today(std::int32_t& year, std::int32_t& month, std::int32_t& day) const override;
  bool PopupOpen() const override { return false; }
  void ReleasePopup() override {}
  void ShowDayPopup(const rCalDayCell&) override {}
  void ShowPosterPopup(const rCalBanner&) override {}

  // Frees a closed dialog once the loop runs again (it is inside its own close handler now).
  template <typename T>
  void FreeLater(std::unique_ptr<T>& slot);

  cMainWindow* mWindow = nullptr;
  std::unique_ptr<cFormSettings> mSettings;
  std::unique_ptr<cFormAbout> mAbout;
  std::unique_ptr<cFormCalendar> mCalendar;
  std::unique_ptr<cInfoPopup> mInfo;
  cSoundDialogs mSound;
  // Closed dialogs until the loop runs again; a posted free finds the opener through mAlive.
  std::vector<std::shared_ptr<void>> mGoing;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace app
