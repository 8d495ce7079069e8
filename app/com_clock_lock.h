// gClockLock: the process-wide clock lock. It guards the current design, the clock's shown time and
// date and the day's task list; the tick, the layers' painting, design loading and the dialogs that
// change the alarm, the countdown, the events or the display options take it. It is recursive: modal
// loops (a message box while a design loads) run the tick again on the same thread. Always taken
// before the design's own lock, never after it.
#pragma once

#include "render/mutex_lock.h"

namespace app {

extern rnd::TMutexLock gClockLock;

}  // namespace app
