/*
 * Turns the command line into a checked Settings. parseArguments walks the arguments once, looks
 * up each flag that takes a value in flagTable and lets that entry's function write into the
 * Settings, with numbers going through parseNumber. Checks that need the whole command line come
 * after the walk, then the environment, then the providers' file. The first failure ends the parse
 * and is returned in place of the Settings.
 */
#include "options/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace mireval::cloud {
namespace {

// from_chars skips no leading blanks and takes no plus sign, and the test on end refuses
// leftovers, so "80x" fails. The range is that of T: 70000 for the uint16_t port is an error, not
// a wrapped 4464. out is written only on success.
template <class T>
Status parseNumber(const std::string& text, T& out, const std::string& flag) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return fail(errors::format("invalid value for {}: {}", flag, text));
  }
  out = value;
  return {};
}

using Apply = std::function<Status(Settings&, const std::string&)>;

// Built on the first call and shared from then on. The entries capture nothing and write only to
// the Settings they are given. A new flag with a value needs an entry here and a mention in
// usage().
const std::map<std::string, Apply>& flagTable() {
  static const std::map<std::string, Apply> table{
      {"--port", [](Settings& s, const std::string& v) { return parseNumber(v, s.port, "--port"); }},
      {"--data",
       [](Settings& s, const std::string& v) {
         s.dataDir = v;
         return Status{};
       }},
      {"--account",
       [](Settings& s, const std::string& v) {
         // Opens an account with an empty password for the next --password to fill; parseArguments
         // refuses the account if none comes.
         s.accounts.push_back({v, {}});
         return Status{};
       }},
      {"--password",
       [](Settings& s, const std::string& v) -> Status {
         // "--account a --password x --password y" fails here instead of y silently replacing x.
         if (s.accounts.empty() || !s.accounts.back().password.empty()) {
           return fail(errors::make("--password must follow its --account"));
         }
         s.accounts.back().password = v;
         return {};
       }},
      {"--public-url",
       [](Settings& s, const std::string& v) {
         s.publicUrl = v;
         return Status{};
       }},
      {"--fonts-dir",
       [](Settings& s, const std::string& v) {
         s.fontsDir = v;
         return Status{};
       }},
      {"--transfer-url",
       [](Settings& s, const std::string& v) {
         s.transferUrl = v;
         return Status{};
       }},
      {"--transfer-token",
       [](Settings& s, const std::string& v) {
         s.transferToken = v;
         return Status{};
       }},
      {"--gemini-key",
       [](Settings& s, const std::string& v) {
         s.geminiKey = v;
         return Status{};
       }},
      {"--ali-key",
       [](Settings& s, const std::string& v) {
         s.aliKey = v;
         return Status{};
       }},
      {"--upload-server-id",
       [](Settings& s, const std::string& v) { return parseNumber(v, s.uploadServerId, "--upload-server-id"); }},
      {"--max-body-mb",
       [](Settings& s, const std::string& v) -> Status {
         int64_t mb{0};
         // Parsed into a local because the unit differs from the setting's: 8 becomes 8388608
         // bytes.
         if (auto st = parseNumber(v, mb, "--max-body-mb"); !st) return st;
         s.maxBodyBytes = mb * 1024 * 1024;
         return {};
       }},
      {"--parse-delay-ms",
       [](Settings& s, const std::string& v) { return parseNumber(v, s.parseDelayMs, "--parse-delay-ms"); }},
      {"--script-delay-ms",
       [](Settings& s, const std::string& v) { return parseNumber(v, s.scriptDelayMs, "--script-delay-ms"); }},
      {"--sms-code-ttl-s",
       [](Settings& s, const std::string& v) -> Status {
         int64_t seconds{0};
         if (auto st = parseNumber(v, seconds, "--sms-code-ttl-s"); !st) return st;
         // Given in seconds, kept in milliseconds: 90 becomes 90000.
         s.smsCodeTtlMs = seconds * 1000;
         return {};
       }},
      {"--config",
       [](Settings& s, const std::string& v) {
         s.configPath = v;
         return Status{};
       }},
      {"--threads", [](Settings& s, const std::string& v) { return parseNumber(v, s.workerThreads, "--threads"); }},
  };
  return table;
}

}  // namespace

std::string usage() {
  return "usage: mireval-cloud --data DIR [--port PORT] [--account ACC --password PASS]...\n"
         "  [--public-url URL] [--fonts-dir DIR] [--transfer-url URL]\n"
         "  [--transfer-token TEXT] [--gemini-key TEXT] [--ali-key TEXT] [--upload-server-id N]\n"
         "  [--max-body-mb N] [--parse-delay-ms N] [--script-delay-ms N] [--sms-code-ttl-s N] [--threads N]\n"
         "  [--config FILE] [--show-sms-code] [--dev-api]\n"
         "  [--help]\n";
}

Result<Settings> parseArguments(int argc, const char* const* argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // These two switches take no value, so they are handled before the table, whose entries each
    // expect one.
    if (arg == "--show-sms-code" || arg == "--dev-api") {
      (arg == "--dev-api" ? settings.devApi : settings.showSmsCode) = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    // Split at the first '=', so the value may hold more of them: "--transfer-token=a=b" gives
    // "a=b".
    if (auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    auto it = flagTable().find(arg);
    if (it == flagTable().end()) return fail(errors::format("unknown flag {}\n{}", arg, usage()));
    // The flag decides, not an empty value: "--fonts-dir=" sets an empty string and leaves the
    // next argument alone.
    if (!inlineValue) {
      if (i + 1 >= argc) return fail(errors::format("{} needs a value\n{}", arg, usage()));
      value = argv[++i];
    }
    if (auto st = it->second(settings, value); !st) return fail(st.error());
  }
  if (settings.dataDir.empty()) return fail(errors::format("--data is required\n{}", usage()));
  // Only after the walk is it certain that no further --password follows. An empty password passes
  // its own table entry and is caught here.
  for (const auto& account : settings.accounts) {
    if (account.acc.empty() || account.password.empty()) {
      return fail(errors::make("every --account needs a non-empty name and a --password"));
    }
  }
  if (settings.workerThreads < 1) settings.workerThreads = 1;
  // The variable's name until 2.2.2 is still read for one release; the new name wins when both are set.
  for (const char* name : {"MIREVAL_DEVCLOUD_PARSE_DELAY_MS", "MIREVAL_CLOUD_PARSE_DELAY_MS"}) {
    const char* delay = std::getenv(name);
    // Unset and empty variables leave the delay as it is. A variable with a value overrides
    // --parse-delay-ms, since this runs after the flags.
    if (!delay || !*delay) continue;
    if (auto st = parseNumber(std::string(delay), settings.parseDelayMs, name); !st) return fail(st.error());
  }
  if (!settings.configPath.empty()) {
    // Read after the walk, so a repeated --config loads just the last file named. Without the
    // flag, config keeps its embedded default.
    auto config = loadCloudConfig(settings.configPath);
    if (!config) return fail(config.error());
    settings.config = std::move(*config);
  }
  return settings;
}

}  // namespace mireval::cloud
