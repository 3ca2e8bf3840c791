// What the cloud is told at start: where it listens, where it keeps its state, the accounts it
// creates, and the values it hands out. Every secret and address is a setting, never a literal in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "options/config_file.hpp"

namespace mireval::cloud {

struct AccountSetting {
  std::string acc;
  std::string password;  // plain text as typed; only its digest is ever stored
};

struct Settings {
  std::string host{"127.0.0.1"};                          // loopback only, on purpose: not a command-line setting
  uint16_t port{0};                                       // 0 = any free port
  std::string dataDir;                                    // SQLite database, uploads, clone samples, scratch files
  std::vector<AccountSetting> accounts;                   // created, or their password reset, at every start
  std::string publicUrl;                                  // how clients reach us; empty = "http://HOST:PORT" once bound
  std::string fontsDir{"/usr/share/fonts/truetype/wqy"};  // fonts offered for download
  std::string transferUrl;                                // "serverurl" of the transfer answer; empty = publicUrl
  std::string transferToken;  // plain transfer token (sent encrypted); empty = random per start
  std::string geminiKey;
  std::string aliKey;
  int64_t uploadServerId{1};  // "server_id" named with every upload token
  int64_t maxBodyBytes{1024LL * 1024 * 1024};
  int parseDelayMs{1500};                    // the least time a parse takes after "/aigc/material/parse"
  int scriptDelayMs{300};                    // simulated script-writing time
  int workerThreads{4};                      // threads running the network loop
  int64_t smsCodeTtlMs{5 * 60 * 1000};       // how long an SMS code may be used
  bool devApi{false};                        // the /dev test paths are served (tests, the demo, benchmarks)
  bool showSmsCode{false};                   // an SMS code is also in the answer that sends it (no SMS service)
  std::string configPath;                    // the providers' YAML file; empty = the embedded default
  CloudConfig config{defaultCloudConfig()};  // read from configPath by parseArguments
};

// Reads the command line (argv[0] is skipped). Flags take their value as the next argument or after
// "="; --account and --password may be repeated and pair up in order. Fails with a usage text.
Result<Settings> parseArguments(int argc, const char* const* argv);

std::string usage();

}  // namespace mireval::cloud
