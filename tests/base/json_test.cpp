/*
 * Decodes short JSON texts into a record and checks which are accepted and which fail with a
 * message.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace mireval {
namespace {

struct Rec {
  int64_t id{0};
  bool flag{false};
  std::string name;
  double at{0};
};
// Found by json::decode through the type. An absent or null member leaves the default from Rec in
// place, while a value of the wrong type fails the whole decode.
void from_json(const json::Json& j, Rec& r) {
  json::field(j, "id", r.id);
  json::field(j, "flag", r.flag);
  json::field(j, "name", r.name);
  json::field(j, "at", r.at);
}

}  // namespace

TEST(JsonTest, DecodesByRecordRules) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
  // one. An integer is accepted for a double, but 1.5 is refused for an integer and 1 for a bool.
  struct Case {
    const char* text;
    bool ok;
    int64_t id;
    std::string name;
  } cases[] = {
      {R"({"id": 7})", true, 7, ""},
      {R"({"id": 7, "unknown": [1,2], "name": null})", true, 7, ""},
      {R"({"id": 9007199254740993, "name": "x", "at": 3})", true, 9007199254740993, "x"},
      {R"({"id": "x"})", false, 0, ""},
      {R"({"id": 1.5})", false, 0, ""},
      {R"({"flag": 1})", false, 0, ""},
      {R"([])", false, 0, ""},
      {R"({"id": )", false, 0, ""},
  };
  for (const auto& c : cases) {
    auto r = json::decode<Rec>(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(r->id, c.id) << c.text;
      EXPECT_EQ(r->name, c.name) << c.text;
    } else {
      EXPECT_FALSE(r.error().message().empty());
    }
  }
}

}  // namespace mireval
