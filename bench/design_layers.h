// The design's layers drawn as the clock control draws a frame, after BeginFrame: the time layer
// alone (a second's tick) or all four, back to front.
#pragma once

#include "design/com_skins_model.h"

namespace bench {

inline void draw_time_layer(dsn::rSkinClock& design)
{
    design.DrawTime(true, false);
}

inline void draw_all_layers(dsn::rSkinClock& design)
{
    design.DrawBack(true, false);
    design.DrawTime(true, false);
    design.DrawGlass(true, false);
    design.DrawControls(true, false);
}

} // namespace bench
