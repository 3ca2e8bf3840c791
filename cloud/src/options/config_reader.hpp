// Reads one mapping of the configuration file by the rows of options/config_keys.hpp: the row gives a
// key's type, its default, whether it is required and its least value, and which keys the mapping may
// hold at all. Used by options/config_file.cpp only; refusals are thrown as ConfigProblem with the
// line of the offending node and turned into an Error at the parser's edge.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options/config_keys.hpp"

namespace mireval::cloud::config {

struct ConfigProblem {
  std::string message;
};

[[noreturn]] void refuse(const YAML::Node& node, const std::string& what);

class KeyReader {
 public:
  // `node` is the mapping at `path` ("" for the file, "models[]" for each model); `label` names it in
  // refusals ("analysis.ocr", "a model"). Refuses a node that is not a mapping; an absent node reads
  // as an empty mapping, so that every default holds.
  KeyReader(YAML::Node node, std::string path, std::string label);

  // Refuses a key that is no row under this mapping's path. `provider` is the record's provider: under
  // a strict list, a key read only with another provider is refused too.
  void refuseUnknownKeys(std::string_view provider = {}) const;
  // Renames the mapping in later refusals (a channel is "channel NAME" once its name is known).
  void relabel(std::string label) { label_ = std::move(label); }

  bool has(std::string_view key) const;
  const YAML::Node& node() const { return node_; }

  bool flag(std::string_view key) const;
  int64_t whole(std::string_view key) const;
  std::string text(std::string_view key) const;
  std::string url(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  // `noun` names the choice in its refusal: unknown writer provider "x" (offline or openai).
  std::string choice(std::string_view key, std::string_view noun) const;

  KeyReader section(std::string_view key, std::string label) const;
  // The records of a present list; refuses an empty list or another node with `emptyRefusal`.
  std::vector<KeyReader> records(std::string_view key, const std::string& itemLabel,
                                 const std::string& emptyRefusal) const;

 private:
  const ConfigKey& row(std::string_view key, KeyType type) const;
  // The node of the key, or the row's default when the key is absent (or an empty text).
  YAML::Node valueOf(const ConfigKey& row, std::string_view key) const;
  template <class T>
  T as(const ConfigKey& row, std::string_view key) const;

  YAML::Node node_;
  std::string path_;
  std::string label_;
};

}  // namespace mireval::cloud::config
