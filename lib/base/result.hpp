// Results at module boundaries: std::expected with an Error that carries the user-visible text and an
// optional cause, so wrapped failures keep their origin inspectable.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace mireval {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::string code = {}, std::shared_ptr<const Error> cause = nullptr)
      : message_{std::move(message)}, code_{std::move(code)}, cause_{std::move(cause)} {}

  // The full text shown to the user; a wrapped cause is already spelled out in it.
  const std::string& message() const { return message_; }
  // A stable machine tag such as "canceled"; empty for plain messages.
  const std::string& code() const { return code_; }
  const Error* cause() const { return cause_.get(); }
  // True when this error or any error in its cause chain carries the code.
  bool has(std::string_view code) const;

 private:
  std::string message_;
  std::string code_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) {
  return std::unexpected<Error>(std::move(e));
}

namespace errors {

inline Error make(std::string message) {
  return Error{std::move(message)};
}

template <class... Args>
Error format(fmt::format_string<Args...> pattern, Args&&... args) {
  return Error{fmt::format(pattern, std::forward<Args>(args)...)};
}

// Builds a message from a pattern holding "%w" (the cause's text, cause kept attached) or "%v" (the
// cause's text only). A pattern without either gets nothing substituted but still keeps the cause.
Error wrap(std::string_view pattern, const Error& cause);

// The error a cancelled context reports: text "context canceled", code "canceled".
Error canceled();
inline bool isCanceled(const Error& e) {
  return e.has("canceled");
}

}  // namespace errors
}  // namespace mireval

template <>
struct fmt::formatter<mireval::Error> : fmt::formatter<std::string_view> {
  auto format(const mireval::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
