// The running program as the system sees it: its own file and its command-line parameters. The framework
// hands them out as parameter 0 and up; the application derives its folder and base names from the path.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The absolute POSIX path of the program's executable, symbolic links resolved; when the system cannot
// tell, the name the program was started with; empty when even that is unknown.
std::string program_path();

// The command line: element 0 is program_path(), then every argument as given (none for the clock,
// which takes no arguments, but a caller may ask). Read once per process.
const std::vector<std::string>& program_parameters();

}  // namespace platform
