/*
 * Turns one mapping of the parsed YAML into typed values. A read joins the mapping's path with the
 * key, fetches the row of that full path, takes the file's node or the row's default, converts it
 * and then applies the row's checks. Sections and records come back as further readers with longer
 * paths, so the same steps serve at each depth. The reads do not look at a row's provider
 * condition: the caller has to learn the provider first and read provider-bound keys only where
 * they apply.
 */
#include "options/config_reader.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace mireval::cloud::config {
namespace {

// The top of the file has an empty path and adds no dot: "" with "models" gives "models", while
// "models[]" with "id" gives "models[].id".
std::string childPath(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// "models[].channels[]" → "models[].channels", the row of the list the record belongs to.
std::string_view listPath(std::string_view recordPath) {
  // A path that is no record gives an empty view, which finds no row, so such a mapping is never
  // strict.
  return recordPath.ends_with("[]") ? recordPath.substr(0, recordPath.size() - 2) : std::string_view{};
}

std::string spokenChoices(std::string_view choices) {
  std::string spoken{choices};
  for (size_t at = 0; (at = spoken.find('|', at)) != std::string::npos;) spoken.replace(at, 1, " or ");
  return spoken;
}

}  // namespace

void refuse(const YAML::Node& node, const std::string& what) {
  const auto mark = node.Mark();
  // A node made by the program, such as the mapping that stands in for an absent section, has no
  // place in the file and is refused without a line. Otherwise 1 is added below because yaml-cpp
  // counts lines from 0.
  if (mark.is_null()) throw ConfigProblem{what};
  throw ConfigProblem{fmt::format("line {}: {}", mark.line + 1, what)};
}

KeyReader::KeyReader(YAML::Node node, std::string path, std::string label)
    : node_{node ? node : YAML::Node(YAML::NodeType::Map)}, path_{std::move(path)}, label_{std::move(label)} {
  // An absent node is an empty mapping by now. A key written with nothing after it is a null node,
  // which counts as present and is refused here.
  if (!node_.IsMap()) refuse(node_, label_ + " must be a mapping");
}

// Checks only the keys directly in this mapping; a nested section or record needs the same call on
// its own reader.
void KeyReader::refuseUnknownKeys(std::string_view provider) const {
  const ConfigKey* list = findConfigKey(listPath(path_));
  const bool strict = list && list->strict;
  for (const auto& entry : node_) {
    const auto key = entry.first.as<std::string>();
    const ConfigKey* known = findConfigKey(childPath(path_, key));
    // In a channel with provider offline, "url" has a row, but one read with openai, and the
    // channels list is strict, so it is refused. Under "speech", which is not strict, the same key
    // passes with espeak-ng.
    if (!known || (strict && !known->with.empty() && known->with != provider)) {
      refuse(entry.first, fmt::format("unknown key \"{}\" in {}", key, label_));
    }
  }
}

// Tells presence only: `url: ""` is present here, although reading it treats it as absent.
bool KeyReader::has(std::string_view key) const {
  return static_cast<bool>(node_[std::string(key)]);
}

const ConfigKey& KeyReader::row(std::string_view key, KeyType type) const {
  const ConfigKey* found = findConfigKey(childPath(path_, key));
  // A key read without its row (or as another type) is this program's fault, never the file's.
  if (!found || found->type != type)
    throw std::logic_error("configuration key without its row: " + childPath(path_, key));
  return *found;
}

// A required key is refused when missing whatever provider its row names, so reading a channel's
// "url" for an offline channel would fail.
YAML::Node KeyReader::valueOf(const ConfigKey& row, std::string_view key) const {
  YAML::Node value = node_[std::string(key)];
  // An empty text counts as absent: `model: ""` keeps the default model, `name: ""` is missing.
  const bool textual = row.type == KeyType::Text || row.type == KeyType::Url;
  const bool emptyText = textual && value && value.IsScalar() && value.Scalar().empty();
  if (value && !emptyText) return value;
  if (row.required) refuse(node_, fmt::format("{} needs \"{}\"", label_, key));
  // Defaults go through the YAML parser like the file's own text, so "[HanS, eng]" becomes a list
  // and "120" a scalar that converts like any other.
  return row.fallback.empty() ? YAML::Node{} : YAML::Load(std::string(row.fallback));
}

template <class T>
T KeyReader::as(const ConfigKey& row, std::string_view key) const {
  const YAML::Node value = valueOf(row, key);
  if (!value) return T{};
  try {
    return value.as<T>();
  } catch (const YAML::Exception&) {
    // A text such as `timeout_s: soon` ends here. refuse() never returns, so no value is needed
    // after it.
    refuse(value, fmt::format("\"{}\" has the wrong type", key));
  }
}

bool KeyReader::flag(std::string_view key) const {
  return as<bool>(row(key, KeyType::Flag), key);
}

int64_t KeyReader::whole(std::string_view key) const {
  const ConfigKey& r = row(key, KeyType::Whole);
  const auto value = as<int64_t>(r, key);
  // A least of 0 turns the check off. With a least of 1, as for the timeouts, 0 is refused as not
  // positive.
  if (r.least > 0 && value < r.least) {
    refuse(node_[std::string(key)], r.least == 1 ? fmt::format("{}: {} must be positive", label_, key)
                                                 : fmt::format("{}: {} must be at least {}", label_, key, r.least));
  }
  return value;
}

std::string KeyReader::text(std::string_view key) const {
  return as<std::string>(row(key, KeyType::Text), key);
}

std::string KeyReader::url(std::string_view key) const {
  auto url = as<std::string>(row(key, KeyType::Url), key);
  while (url.ends_with('/')) url.pop_back();
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    refuse(node_[std::string(key)], fmt::format("{}: {} must start with http:// or https://", label_, key));
  }
  return url;
}

std::vector<std::string> KeyReader::texts(std::string_view key) const {
  const YAML::Node list = valueOf(row(key, KeyType::TextList), key);
  // A single text such as `languages: eng` is not taken as a list of one. An empty list passes and
  // gives no values.
  if (!list.IsSequence()) refuse(list, fmt::format("\"{}\" must be a list", key));
  std::vector<std::string> values;
  for (const auto& item : list) values.push_back(item.as<std::string>());
  return values;
}

std::string KeyReader::choice(std::string_view key, std::string_view noun) const {
  const ConfigKey& r = row(key, KeyType::Choice);
  auto value = as<std::string>(r, key);
  // Cuts the accepted texts at each bar: "offline|openai" is compared as "offline", then as
  // "openai", where no bar is left and the loop ends. The match is exact, case included.
  for (std::string_view rest = r.choices; !rest.empty();) {
    const size_t bar = rest.find('|');
    if (rest.substr(0, bar) == value) return value;
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  }
  refuse(node_[std::string(key)], fmt::format("unknown {} \"{}\" ({})", noun, value, spokenChoices(r.choices)));
}

KeyReader KeyReader::section(std::string_view key, std::string label) const {
  // Called for its check alone: the key must have a Section row.
  row(key, KeyType::Section);
  return KeyReader(node_[std::string(key)], childPath(path_, key), std::move(label));
}

std::vector<KeyReader> KeyReader::records(std::string_view key, const std::string& itemLabel,
                                          const std::string& emptyRefusal) const {
  row(key, KeyType::Records);
  const YAML::Node list = node_[std::string(key)];
  // An absent list is refused as well, so a caller for whom it is optional has to ask has() first.
  // An absent node carries no line, so the enclosing mapping is named in its place.
  if (!list || !list.IsSequence() || list.size() == 0) refuse(list ? list : node_, emptyRefusal);
  std::vector<KeyReader> items;
  // All items share one path, such as "models[]", with no index; the line and the label tell them
  // apart in a refusal.
  for (const auto& item : list) items.emplace_back(item, childPath(path_, key) + "[]", itemLabel);
  return items;
}

}  // namespace mireval::cloud::config
