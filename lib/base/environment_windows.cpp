// The environment as Windows keeps it, in UTF-16: a user folder or a value with Chinese characters
// reaches the program intact, which the narrow getenv (the ANSI code page) cannot promise.
#include "base/environment.hpp"

#include <cstdlib>

#include "base/wide_text.hpp"

namespace mireval::environment {

std::string get(const char* name) {
  const wchar_t* v = _wgetenv(wide_text::widen(name).c_str());
  return v ? wide_text::narrow(v) : "";
}

}  // namespace mireval::environment
