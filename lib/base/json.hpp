// JSON helpers over nlohmann::json with the decoding rules every record follows: unknown keys are
// ignored, a missing key or a null keeps the field's zero value, a value of the wrong type is an error.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace mireval::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Thrown by field() for a value of the wrong type; decode() turns it into an Error.
struct TypeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class T>
void field(const Json& j, const char* key, T& out) {
  if (!j.is_object()) throw TypeError(fmt::format("cannot decode {} into an object", j.type_name()));
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  const Json& v = *it;
  auto wrong = [&](const char* want) {
    return TypeError(fmt::format("cannot decode {} into field \"{}\" of type {}", v.type_name(), key, want));
  };
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) throw wrong("bool");
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number_integer()) throw wrong("integer");
    out = v.get<T>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) throw wrong("number");
    out = v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) throw wrong("string");
    out = v.get<std::string>();
  } else {
    out = v.get<T>();
  }
}

Result<Json> parse(std::string_view text);

template <class T>
Result<T> decodeValue(const Json& j) {
  try {
    T out{};
    from_json(j, out);
    return out;
  } catch (const std::exception& e) {
    return fail(errors::make(e.what()));
  }
}

template <class T>
Result<T> decode(std::string_view text) {
  auto j = parse(text);
  if (!j) return fail(j.error());
  return decodeValue<T>(*j);
}

}  // namespace mireval::json
