// A person who just built or installed Mireval and configured no cloud still gets a working product:
// our own cloud is started beside the program on loopback, with its state and its configuration file in
// the working folder (cloud/, cloud/config.yaml when present), and the program talks to it. It lives as
// long as the program (it also dies with it when the program is killed). A cloud URL named by the build
// or by MIREVAL_API_URL turns this off.
#pragma once

#include <optional>
#include <string>

#include "base/process.hpp"
#include "base/result.hpp"

namespace mireval::app {

// The cloud program in `folder`: mireval-cloud, or the mireval-devcloud of an installation from before
// the rename. Fails, naming the expected file, when neither is there.
Result<std::string> findCloudProgram(const std::string& folder);

class CompanionCloud {
 public:
  // Nothing when a cloud is configured. Otherwise starts the cloud found beside the executable, waits
  // until it listens, and points this process's cloud URLs at it, so call it before any service is
  // built. Fails when the cloud is missing or does not start.
  static Result<std::optional<CompanionCloud>> startUnlessConfigured();

  const std::string& url() const { return url_; }

 private:
  CompanionCloud(process::Child child, std::string url) : child_{std::move(child)}, url_{std::move(url)} {}
  process::Child child_;
  std::string url_;
};

}  // namespace mireval::app
