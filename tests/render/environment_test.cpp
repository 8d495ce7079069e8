// Every render test runs inside one start-up and shut-down of the layers below, as the program does.
#include "tests/support/render_stack_environment.h"

namespace {

const ::testing::Environment* const kRenderEnvironment =
    ::testing::AddGlobalTestEnvironment(new test_support::RenderStackEnvironment);

}  // namespace
