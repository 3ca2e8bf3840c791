/*
 * Binds small functions under a service and method name, calls them with JSON arguments and
 * compares the JSON result or the error. Arguments are decoded into the parameter types of the
 * bound function, and a failed Status or Result comes back as the error of the call.
 */
#include <gtest/gtest.h>

#include "base/bindings.hpp"

namespace mireval {

TEST(BindingsTest, DecodesArgumentsAndEncodesEachResultKind) {
  Bindings b;
  b.bind("S", "Add", [](int64_t a, int64_t c) { return a + c; });
  b.bind("S", "Echo", [](std::string s, bool flag) { return flag ? s : std::string{}; });
  b.bind("S", "Nothing", [] {});
  b.bind("S", "Refuse", [](std::string why) -> Status { return fail(errors::make(why)); });
  b.bind("S", "Accept", []() -> Status { return {}; });
  // Bytes reach the caller as base64 text: the three bytes of "hi!" become the four characters
  // "aGkh".
  b.bind("S", "Bytes", []() -> Result<Bytes> { return Bytes{"hi!"}; });

  struct Case {
    const char* method;
    json::Json args;
    bool ok;
    json::OrderedJson value;
    // Left empty where only the failure matters; the loop then skips the comparison of the
    // message.
    std::string error;
  } cases[] = {
      {"Add", {2, 3}, true, 5, ""},
      {"Add", {2}, true, 2, ""},              // missing argument: zero value
      {"Add", {2, nullptr}, true, 2, ""},     // null: zero value
      {"Add", {"2", 3}, false, nullptr, ""},  // wrong type
      {"Echo", {"中文", true}, true, "中文", ""},
      {"Nothing", json::Json::array(), true, nullptr, ""},
      {"Refuse", {"配置格式错误"}, false, nullptr, "配置格式错误"},
      {"Accept", nullptr, true, nullptr, ""},
      {"Bytes", json::Json::array(), true, "aGkh", ""},
  };
  for (const auto& c : cases) {
    auto r = b.call("S", c.method, c.args);
    ASSERT_EQ(r.has_value(), c.ok) << c.method << " " << c.args.dump();
    if (r) EXPECT_EQ(*r, c.value) << c.method;
    if (!r && !c.error.empty()) EXPECT_EQ(r.error().message(), c.error);
  }
}

TEST(BindingsTest, UnknownOperationAndNonListArgumentsFail) {
  Bindings b;
  b.bind("S", "One", [] { return 1; });
  auto missing = b.call("S", "Two", json::Json::array());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("S.Two"), std::string::npos);
  // A null argument value passes for Accept in the table above, but an object is refused even
  // though One takes no parameters.
  EXPECT_FALSE(b.call("S", "One", json::Json::object()));
  EXPECT_EQ(b.names(), std::vector<std::string>{"S.One"});
}

}  // namespace mireval
