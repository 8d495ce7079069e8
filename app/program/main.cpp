// The clock program; it takes no arguments.
#include "app/com_program.h"

int main() { return app::run_program(); }
