/*
 * Picks the node flags out of the command line and turns them into NodeSettings. A table maps each
 * flag to a setter that checks the value and writes one field; takeNodeArguments walks the
 * arguments, calls the matching setters and leaves the rest in the caller's list for the next
 * parser. Fields without a flag keep the defaults of their struct.
 */
#include "nodes/node_settings.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace mireval::cloud {
namespace {

// Stores `text` times `scale` in `out`: "--lease-s 60" has scale 1000 and gives 60000. On failure
// `out` keeps its old value.
Status positiveMs(const std::string& flag, const std::string& text, int64_t scale, int64_t& out) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "15s" parses as 15 with `end`
  // before the "s"; comparing `end` with the text's end refuses it.
  if (ec != std::errc{} || end != text.data() + text.size() || value <= 0) {
    return fail(errors::format("{} needs a positive whole number, not \"{}\"", flag, text));
  }
  out = value * scale;
  return {};
}

using Setter = std::function<Status(NodeSettings&, const std::string&)>;

const std::map<std::string, Setter>& flags() {
  static const std::map<std::string, Setter> table{
      {"--database",
       [](NodeSettings& n, const std::string& v) {
         n.database = v;
         return Status{};
       }},
      {"--instance",
       [](NodeSettings& n, const std::string& v) -> Status {
         // connectionOpened in task_leases.cpp takes the instance name from a connection id by
         // cutting at the first '/', so the name itself cannot hold one.
         if (v.empty() || v.find('/') != std::string::npos) return fail(errors::make("--instance: a name without '/'"));
         n.instance = v;
         return {};
       }},
      {"--lease-s",
       [](NodeSettings& n, const std::string& v) { return positiveMs("--lease-s", v, 1000, n.limits.leaseMs); }},
      {"--reconnect-grace-s",
       [](NodeSettings& n, const std::string& v) {
         return positiveMs("--reconnect-grace-s", v, 1000, n.limits.graceMs);
       }},
      {"--instance-stale-s",
       [](NodeSettings& n, const std::string& v) {
         return positiveMs("--instance-stale-s", v, 1000, n.limits.instanceStaleMs);
       }},
      {"--node-tasks",
       [](NodeSettings& n, const std::string& v) { return positiveMs("--node-tasks", v, 1, n.limits.tasksPerNode); }},
      {"--tick-ms", [](NodeSettings& n, const std::string& v) { return positiveMs("--tick-ms", v, 1, n.tickMs); }},
  };
  return table;
}

}  // namespace

Result<NodeSettings> takeNodeArguments(std::vector<std::string>& args) {
  NodeSettings settings;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool inlineValue = false;
    // Cuts at the first '=', so a value may contain more of them, as a database address with
    // parameters does.
    if (auto eq = flag.find('='); eq != std::string::npos && flag.starts_with("--")) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
      inlineValue = true;
    }
    auto it = flags().find(flag);
    if (it == flags().end()) {
      // Pushes args[i] and not `flag`, which has lost its "=value" part by now.
      rest.push_back(args[i]);
      continue;
    }
    // `inlineValue` and not an empty `value` decides this: "--database=" has its value, an empty
    // one, and must not swallow the next argument.
    if (!inlineValue) {
      if (i + 1 >= args.size()) return fail(errors::format("{} needs a value", flag));
      value = args[++i];
    }
    if (auto st = it->second(settings, value); !st) return fail(st.error());
  }
  // Reached only on success; after a failure the caller's list is as it was.
  args = std::move(rest);
  return settings;
}

const char* nodeUsage() {
  return "several instances and render nodes:\n"
         "  [--database postgresql://USER@HOST:PORT/NAME] keep the state in PostgreSQL, shared by instances\n"
         "  [--instance NAME] this instance's name among them (default: random per start)\n"
         "  [--lease-s N] a task held without report or heartbeat for N s is handed to another node (60)\n"
         "  [--reconnect-grace-s N] how long a node's tasks wait for it after its connection drops (15)\n"
         "  [--instance-stale-s N] an instance silent for N s is taken as gone (10)\n"
         "  [--node-tasks N] the most tasks one node holds at once (5)\n"
         "  [--tick-ms N] how often the instance hands out queued tasks and checks leases (1000)\n";
}

}  // namespace mireval::cloud
