// Start-up of the render layer: the class identifiers of its objects, the SVG module's among them.
// A program calls render_startup() once after img::images_startup().
#pragma once

namespace rnd {

void render_startup();

}  // namespace rnd
