
namespace pmk {

// Start-up and shut-down of the framework: framework_startup() prepares the shared state of every
// framework module once, before the program body runs; framework_shutdown() releases it once, after
// the body. The program (and each test program) calls the pair around its body.
#pragma once

// Starts the framework's modules in the order they depend on each other: the file layer, the
// encodings, then the base module (pmk_base_startup). Runs once; later calls take no identifiers and create nothing.
void framework_startup();
// Shuts them down in the reverse order. Runs once after a start-up; later calls free nothing twice.
void framework_shutdown();

// The base module. Start-up, in this order: seeds the run-time random generator from the clock;
// takes the eight class identifiers id_cBase, id_cArray, id_cArrayIterator, id_cExceptionString,
// id_cException, id_cExceptionLog, id_cFlow, id_cMemoryFlow; creates gFullStrings unless it exists
// (the embedded-file registry is made by the first registration); creates the file-open lock and the
// two encoding registries. Shut-down: frees the encoding registries and the colour module's
// named-colour list, deletes the file-open lock, frees gFullStrings and the embedded-file registry.
// Each runs once.
void pmk_base_startup();
void pmk_base_shutdown();

// Frees the colour module's named-colour list when there is one; does nothing otherwise. The image
// layer registers the routine that does it, so the framework never links the image library.
void color_names_free();
void color_names_free_register(void (*release)());

}  // namespace pmk
