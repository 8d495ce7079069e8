// The desktop compositor attributes of the clock window: whether it takes part in the compositor's
// window switcher (the Flip 3D policy) and whether it stays visible while the user peeks at the desktop.
// On this system "composition enabled" means a compositing manager runs; the switcher and peek
// attributes have no counterpart here, so those calls are recorded and answer false, as they would on a
// desktop without them, and the program behaves as without a compositor's switcher.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/win_interfaces.h"

namespace app {

// The binding is reference counted as the callers acquire and release it; it is always available.
bool dwm_acquire();
void dwm_release();
int32_t dwm_reference_count();

// A compositing manager is present (the window system tells).
bool dwm_composition_enabled();
// mode 2 (exclude below) gives the policy value 1, mode 3 (exclude above) 2, any other mode 0
// (the default policy). Recorded; false, since no switcher here takes the attribute.
bool dwm_set_flip3d_policy(gui::tWindow window, int mode);
// Recorded; false.
bool dwm_set_excluded_from_peek(gui::tWindow window, bool exclude);

// The policy value a mode asks for.
int32_t dwm_flip3d_value(int mode);
// The mode for the option "Show Clock in Windows Flip 3D" and the window order: 3 for kept on top and
// forced to the front, 2 for pinned and normal; 1 (the default) with the option off.
int dwm_flip3d_mode(bool in_flip, uint8_t clockpos);
// The settings dialogs offer the Flip 3D option only while composition is on.
inline bool dwm_flip3d_option_enabled() { return dwm_composition_enabled(); }

// What the attribute calls asked for, for tests: {attribute, window, value} with attribute 8 (Flip 3D
// policy) or 12 (excluded from peek), only for calls made while composition was on.
struct rDwmAttributeCall {
  int32_t attribute;
  gui::tWindow window;
  int32_t value;
};
std::vector<rDwmAttributeCall> dwm_recorded_calls();
void dwm_clear_recorded_calls();

}  // namespace app
