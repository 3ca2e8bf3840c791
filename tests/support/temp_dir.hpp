// RAII helpers for tests: a private temporary folder, optionally made the working directory while the
// fixture lives (the program resolves zv/, temp/ and output/ against the working directory).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mireval::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mireval-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// A temporary folder that is the working directory for the fixture's lifetime.
class WorkDir : public TempDir {
 public:
  WorkDir() : previous_{std::filesystem::current_path()} { std::filesystem::current_path(path()); }
  ~WorkDir() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Sets an environment variable (or unsets it with nullptr) and restores the old value on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_{name} {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A path's own characters are wide on Windows; the temporary folders the tests name are plain ASCII.
  ScopedEnv(const char* name, const std::filesystem::path& value) : ScopedEnv(name, value.string().c_str()) {}
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_{false};
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace mireval::test
