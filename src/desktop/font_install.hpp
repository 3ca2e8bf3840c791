// Installing a downloaded font for every application: copy it into the system's font folder, then run
// the registration command with a time limit. Problems that leave the font usable count as success.
// Thread-safe; blocks for at most the copy plus the registration's time limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace mireval::desktop {

inline constexpr std::chrono::seconds kRegistrationLimit{15};

// Runs a program to its end or kills it when `limit` has passed (then Outcome::timedOut is set).
using TimedRunner =
    std::function<Result<process::Outcome>(const std::vector<std::string>& argv, std::chrono::milliseconds limit)>;
Result<process::Outcome> runWithTimeLimit(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// `registration` is the platform's registration command for the copied font.
Status installFontToSystem(const std::string& localPath, const std::string& systemPath,
                           const std::vector<std::string>& registration, const TimedRunner& run = runWithTimeLimit);

}  // namespace mireval::desktop
