// Field-list plumbing for the cloud records, internal to this module. A record lists its members once in
// `visitFields(record, f)`, calling f(key, member) in JSON key order; decodeFields and encodeFields turn
// that list into the record rules (missing or null keeps the zero value, a wrong type fails) and into the
// ordered encoding with each member's presence rule:
//   std::optional<T>  → written as null when absent ("or null"), left empty when missing or null;
//   OmitEmpty{"key"}  → left out when the text is empty.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>

#include "base/json.hpp"

namespace mireval::cloud_client {

// `template <RecordOf<Foo> R, class F> void visitFields(R& r, F&& f)` serves the const and mutable record.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

struct OmitEmpty {
  const char* key;
};

template <class T>
void optionalField(const json::Json& j, const char* key, std::optional<T>& out) {
  if (!j.is_object()) throw json::TypeError(fmt::format("cannot decode {} into an object", j.type_name()));
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  T value{};
  json::field(j, key, value);
  out = std::move(value);
}

template <class J, class T>
void putOrNull(J& j, const char* key, const std::optional<T>& value) {
  if (value) {
    j[key] = *value;
  } else {
    j[key] = nullptr;
  }
}

namespace record_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

inline const char* keyOf(const char* key) {
  return key;
}
inline const char* keyOf(OmitEmpty key) {
  return key.key;
}

}  // namespace record_detail

template <class R>
void decodeFields(const json::Json& j, R& record) {
  if (!j.is_object()) throw json::TypeError(fmt::format("cannot decode {} into an object", j.type_name()));
  visitFields(record, [&j](auto key, auto& member) {
    using M = std::decay_t<decltype(member)>;
    if constexpr (record_detail::IsOptional<M>::value) {
      optionalField(j, record_detail::keyOf(key), member);
    } else {
      json::field(j, record_detail::keyOf(key), member);
    }
  });
}

template <class R>
void encodeFields(json::OrderedJson& j, const R& record) {
  j = json::OrderedJson::object();
  visitFields(record, [&j](auto key, const auto& member) {
    using M = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<decltype(key), OmitEmpty>) {
      if (!member.empty()) j[key.key] = member;
    } else if constexpr (record_detail::IsOptional<M>::value) {
      putOrNull(j, key, member);
    } else {
      j[key] = member;
    }
  });
}

}  // namespace mireval::cloud_client
