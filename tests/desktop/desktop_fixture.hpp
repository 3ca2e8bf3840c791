// A private desktop for tests: HOME and the XDG folders inside a temporary working directory, no
// session bus, and an opener program that records its arguments instead of opening anything.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace mireval::desktop::test_support {

class PrivateDesktop : public ::testing::Test {
 protected:
  PrivateDesktop()
      : home_{"HOME", (work_ / "home").c_str()},
        data_{"XDG_DATA_HOME", (work_ / "home/.local/share").c_str()},
        config_{"XDG_CONFIG_HOME", (work_ / "home/.config").c_str()},
        bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mireval-test-bus"} {
    std::filesystem::create_directories(work_ / "home");
    const auto script = work_ / "record-open.sh";
    test::writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (work_ / "opened.tmp").string() + "' && mv '" +
                                (work_ / "opened.tmp").string() + "' '" + recordPath().string() + "'\n");
    ::chmod(script.c_str(), 0755);
    opener_.program = script.string();
  }

  std::filesystem::path recordPath() const { return work_ / "opened"; }

  // The arguments the opener was started with; empty when it did not run within a few seconds.
  std::vector<std::string> waitForOpened() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(recordPath()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> args;
    std::string all = test::readFile(recordPath());
    for (std::size_t start = 0; start < all.size();) {
      auto end = all.find('\0', start);
      args.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }

  test::WorkDir work_;
  test::ScopedEnv home_, data_, config_, bus_;
  platform::Opener opener_;
};

}  // namespace mireval::desktop::test_support
