// "Start Clock with Windows" made real: an autostart entry of the desktop session named after the
// program's last folder and its settings key, holding the program's path. The entry is the authority:
// after every change, and once at start-up, the entry is written or erased to match the setting and
// the setting is then read back from what the entry really holds.
#pragma once

#include <string>
#include <string_view>

namespace platform {
class autostart_service;
}

namespace app {

class rAppCommons;
struct rAppIdentity;

// gAppLastFolder + gAppKeyName: "<last folder>Dialora_<base name>".
std::string AutostartName(const rAppIdentity& identity);

// True only when the entry exists and holds the program path; both are compared with trailing blanks
// off and letters upper-cased. False when the entry is absent or the folder cannot be read.
bool AutostartIsSet(platform::autostart_service& service, const rAppIdentity& identity,
                    std::string_view program_path);
// True when the entry was written.
bool AutostartSet(platform::autostart_service& service, const rAppIdentity& identity,
                  std::string_view program_path);
// True when the entry is gone (a missing one included).
bool AutostartClear(platform::autostart_service& service, const rAppIdentity& identity);

// The marker beside the program switches the option on once: when it exists and `str_auto` is still
// off, both `str_auto` and `start_ww` become on. Runs before the first synchronisation.
void ApplyAutostartMarker(rAppCommons& commons, const rAppIdentity& identity);
// Writes or erases the entry to match `start_ww`, then sets `start_ww` from the entry.
void SyncAutostart(rAppCommons& commons, platform::autostart_service& service, const rAppIdentity& identity,
                   std::string_view program_path);

}  // namespace app
