/*
 * Stores type-erased operations in one map under a joined "Service.Method" key; add, call and has
 * all build that key through the same helper, so they agree on names.
 */
#include "base/bindings.hpp"

#include "base/crypto.hpp"

namespace mireval {

void to_json(json::OrderedJson& j, const Bytes& b) {
  j = crypto::base64Encode(b.data);
}

namespace {
std::string key(std::string_view service, std::string_view method) {
  std::string k{service};
  k += '.';
  k += method;
  return k;
}
}  // namespace

void Bindings::add(std::string service, std::string method, Method m) {
  // Assignment, not insertion: registering the same name again replaces the earlier operation.
  methods_[key(service, method)] = std::move(m);
}

Result<json::OrderedJson> Bindings::call(std::string_view service, std::string_view method,
                                         const json::Json& args) const {
  auto it = methods_.find(key(service, method));
  if (it == methods_.end()) return fail(errors::format("no bound operation {}.{}", service, method));
  // The argument list is passed on unchecked; wrappers made by bind() reject anything but a list
  // or null.
  return it->second(args);
}

bool Bindings::has(std::string_view service, std::string_view method) const {
  return methods_.contains(key(service, method));
}

std::vector<std::string> Bindings::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : methods_) out.push_back(k);
  return out;
}

}  // namespace mireval
