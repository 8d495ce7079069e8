/*
 * Keeps one autostart entry in step with the start_ww setting. Reading, writing and erasing take
 * the entry's name from AutostartName, so they reach the same entry. SyncAutostart joins them: it
 * compares, changes the entry on a mismatch, then reads it again.
 */
#include "app/com_autostart.h"

#include "app/com_app_commons.h"
#include "framework/pmk_convert.h"
#include "platform/autostart.h"

namespace app {

namespace {

std::string key_form(std::string_view text) {
  std::string k;
  pmk::string_upper_trim(text, k);
  return k;
}

}  // namespace

std::string AutostartName(const rAppIdentity& identity) { return identity.last_folder + identity.key_name; }

bool AutostartIsSet(platform::autostart_service& service, const rAppIdentity& identity,
                    std::string_view program_path) {
  const auto entry = service.read(AutostartName(identity));
  if (!entry.ok() || !entry.value.has_value()) return false;
  return key_form(*entry.value) == key_form(program_path);
}

bool AutostartSet(platform::autostart_service& service, const rAppIdentity& identity,
                  std::string_view program_path) {
  return service.write(AutostartName(identity), identity.product_caption, program_path).ok();
}

bool AutostartClear(platform::autostart_service& service, const rAppIdentity& identity) {
  return service.erase(AutostartName(identity)).ok();
}

void ApplyAutostartMarker(rAppCommons& commons, const rAppIdentity& identity) {
  // str_auto stays 1 afterwards, so a later switch-off of start_ww is not undone by a marker that
  // is still there.
  if (!identity.autostart_marker || commons.str_auto != 0) return;
  commons.str_auto = 1;
  commons.start_ww = 1;
}

void SyncAutostart(rAppCommons& commons, platform::autostart_service& service, const rAppIdentity& identity,
                   std::string_view program_path) {
  const bool present = AutostartIsSet(service, identity, program_path);
  if (commons.start_ww != 0 && !present)
    AutostartSet(service, identity, program_path);
  else if (commons.start_ww == 0 && present)
    AutostartClear(service, identity);
  // The results of the write and the erase are not looked at above; reading again shows them, as a
  // failed write leaves start_ww at 0.
  commons.start_ww = AutostartIsSet(service, identity, program_path) ? 1 : 0;
}

}  // namespace app
