// Start-up and shut-down of the base module, and the hook through which shut-down releases the named
// colours of the image layer. The program (and each test program) calls them once around its body.
#pragma once

// Takes the base module's eight class identifiers in their fixed order: id_cBase, id_cArray,
// id_cArrayIterator, id_cExceptionString, id_cException, id_cExceptionLog, id_cFlow, id_cMemoryFlow.
// Runs once; later calls do nothing.
void pmk_base_startup();

// Releases what the base module's start-up and the layers above registered (the named-colour list
// among them). Runs once after a start-up; later calls free nothing twice.
void pmk_base_shutdown();

// Frees the colour module's named-colour list when there is one; does nothing otherwise. The image
// layer registers the routine that does it, so the framework never links the image library.
void color_names_free();
void color_names_free_register(void (*release)());
