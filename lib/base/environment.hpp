// Reading the process environment. Thread-safe as long as nothing changes the environment meanwhile.
#pragma once

#include <string>

namespace mireval::environment {

// The variable's value, or "" when it is unset.
std::string get(const char* name);

}  // namespace mireval::environment
