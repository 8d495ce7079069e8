// Start-up of the image layer: the class identifiers of its modules and the colour module's shut-down
// hook. A program calls images_startup() once after pmk::framework_startup(); the framework's
// shut-down releases what the layer keeps.
#pragma once

namespace img {

void images_startup();

}  // namespace img
