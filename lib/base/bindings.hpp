// The registry of bound operations: "Service.Method" → (JSON argument list) → JSON result or error text.
// The page (through any shell transport) and tests call operations by name through it.
//
// bind() derives the decoding from the callable's parameters: argument i of the JSON list decodes into
// parameter i by the record rules of base/json.hpp; a missing argument or null gives the parameter's zero
// value. The result encodes as: void → null; Status → null or the error; Result<T> → T or the error;
// anything else → its JSON form. Records that reach the page define to_json(json::OrderedJson&, const T&)
// so their key order is kept.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace mireval {

// Bytes travel to the page as standard Base64 text.
struct Bytes {
  std::string data;
};
void to_json(json::OrderedJson& j, const Bytes& b);

class Bindings {
 public:
  using Method = std::function<Result<json::OrderedJson>(const json::Json& args)>;

  // Not thread-safe against call(): register everything before the shell starts.
  void add(std::string service, std::string method, Method m);

  template <class F>
  void bind(std::string service, std::string method, F f);

  // Thread-safe once registration is over. An unknown name fails with a message naming it.
  Result<json::OrderedJson> call(std::string_view service, std::string_view method, const json::Json& args) const;
  bool has(std::string_view service, std::string_view method) const;
  // "Service.Method" for every registered operation, in name order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

namespace bindings_detail {

template <class T>
struct CallableTraits : CallableTraits<decltype(&T::operator())> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (C::*)(A...) const> {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {};

template <class T>
T decodeArg(const json::Json& args, std::size_t i) {
  T out{};
  if (i < args.size()) {
    json::Json holder = json::Json::object();
    holder["argument"] = args[i];
    json::field(holder, "argument", out);
  }
  return out;
}

template <class T>
json::OrderedJson encode(const T& value) {
  if constexpr (std::is_same_v<T, json::OrderedJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, json::Json>) {
    return json::OrderedJson::parse(value.dump());
  } else {
    return json::OrderedJson(value);
  }
}

template <class F, class Tuple, std::size_t... I>
decltype(auto) invoke(F& f, const json::Json& args, std::index_sequence<I...>) {
  return f(decodeArg<std::tuple_element_t<I, Tuple>>(args, I)...);
}

}  // namespace bindings_detail

template <class F>
void Bindings::bind(std::string service, std::string method, F f) {
  using Traits = bindings_detail::CallableTraits<F>;
  using Args = typename Traits::Args;
  using R = std::decay_t<typename Traits::Return>;
  add(std::move(service), std::move(method),
      [f = std::move(f)](const json::Json& args) mutable -> Result<json::OrderedJson> {
        if (!args.is_null() && !args.is_array()) return fail(errors::make("arguments must be a JSON list"));
        try {
          auto seq = std::make_index_sequence<std::tuple_size_v<Args>>{};
          if constexpr (std::is_void_v<R>) {
            bindings_detail::invoke<F, Args>(f, args, seq);
            return json::OrderedJson(nullptr);
          } else {
            R r = bindings_detail::invoke<F, Args>(f, args, seq);
            if constexpr (bindings_detail::IsResult<R>::value) {
              if (!r) return fail(r.error());
              if constexpr (std::is_void_v<typename R::value_type>) {
                return json::OrderedJson(nullptr);
              } else {
                return bindings_detail::encode(*r);
              }
            } else {
              return bindings_detail::encode(r);
            }
          }
        } catch (const std::exception& e) {
          return fail(errors::make(e.what()));
        }
      });
}

}  // namespace mireval
