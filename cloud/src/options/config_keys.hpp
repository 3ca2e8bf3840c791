// Every key of the cloud's configuration file, declared once: its place, type, default and help line.
// The YAML reader (options/config_reader.hpp) takes types, defaults, required keys, ranges and the
// refusal of unknown keys from these rows, and `--help` lists them; a key that is not a row here is
// neither read nor shown.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mireval::cloud {

enum class KeyType {
  Section,  // a mapping of further keys
  Records,  // a list of mappings, each with the keys under "path[]"
  Flag,     // true or false
  Whole,    // a whole number
  Text,
  Url,       // text starting with http:// or https://; a trailing "/" is dropped
  TextList,  // a list of texts
  Choice,    // one of the texts in `choices`
};

struct ConfigKey {
  std::string_view path;  // dotted from the top; "models[].id" is the key "id" of each record of "models"
  KeyType type;
  std::string_view fallback;  // the value when the key is absent or empty, as YAML; empty = none
  std::string_view help;
  bool required{false};        // absent or empty is refused
  int64_t least{0};            // Whole: values below are refused when this is above 0
  std::string_view with{};     // read only where the record's "provider" is this; empty = always
  bool strict{false};          // Section/Records: a key read only with another provider is refused
  std::string_view choices{};  // Choice: the accepted texts, separated by "|"

  // For writing the rows: ConfigKey{path, type, fallback, help}.mandatory().readWith("openai").
  constexpr ConfigKey mandatory() const {
    return with_([](ConfigKey& k) { k.required = true; });
  }
  constexpr ConfigKey atLeast(int64_t n) const {
    return with_([n](ConfigKey& k) { k.least = n; });
  }
  constexpr ConfigKey readWith(std::string_view provider) const {
    return with_([provider](ConfigKey& k) { k.with = provider; });
  }
  constexpr ConfigKey strictAboutProvider() const {
    return with_([](ConfigKey& k) { k.strict = true; });
  }
  constexpr ConfigKey oneOf(std::string_view texts) const {
    return with_([texts](ConfigKey& k) { k.choices = texts; });
  }

 private:
  template <class F>
  constexpr ConfigKey with_(F change) const {
    ConfigKey copy = *this;
    change(copy);
    return copy;
  }
};

std::span<const ConfigKey> configKeys();
// The row at `path`, or nothing.
const ConfigKey* findConfigKey(std::string_view path);

}  // namespace mireval::cloud
