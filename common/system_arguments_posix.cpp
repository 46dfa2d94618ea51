#include "common/system_arguments.h"

namespace common::platform {

// The shell has split, unquoted and expanded the words already, and a
// POSIX name is the bytes the program gets.
void takeArgumentsAsGiven(int&, char**&) {}

}  // namespace common::platform
