/*
 * Calls the bound operations by service and method name with JSON arguments, the way the page
 * does, and checks the JSON that comes back. No shell is run; the fixture builds a new application
 * in its own work directory for each test. Three kinds of outcome are told apart: a failed call, a
 * call that succeeds with an error text as its value, and plain success, which is null or an empty
 * string.
 */
#include <gtest/gtest.h>

#include "app/application.hpp"
#include "support/temp_dir.hpp"
#include "test_options.hpp"

namespace mireval::app {

class BoundServicesTest : public ::testing::Test {
 protected:
  // Declared before the application, so it is created first and removed last.
  test::WorkDir wd;
  Application app{testOptions()};
  Result<json::OrderedJson> call(const char* service, const char* method, json::Json args = json::Json::array()) {
    return app.bindings().call(service, method, args);
  }
};

TEST_F(BoundServicesTest, EveryOperationOfTheFoundationIsBoundByName) {
  const char* expected[] = {
      "AppConfig.GetConfig",
      "AppConfig.SaveConfig",
      "AppConfig.SaveTheme",
      "AppConfig.GetClipConfigs",
      "AppConfig.SaveClipConfigs",
      "AppConfig.LogErrToFile",
      "AppConfig.ClearTemp",
      "AppConfig.GetVersion",
      "AppConfig.GetAppName",
      "Update.CheckUpdate",
      "Core.AddNarrateTask",
      "Core.GetNarrateTaskQueueCount",
      "Core.GetNarrateTaskRunningCount",
      "Core.InitNarrateTaskQueue",
  };
  // Only missing names fail the test; further bound operations are allowed.
  auto names = app.bindings().names();
  for (const char* name : expected) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST_F(BoundServicesTest, SettingsTravelAsJsonInFieldOrder) {
  auto cfg = call("AppConfig", "GetConfig");
  ASSERT_TRUE(cfg);
  // Comparing the dumped text checks the order of the keys as well as their values, which
  // comparing parsed objects might not.
  EXPECT_EQ(
      cfg->dump(),
      R"({"width":0,"height":0,"theme":"","modelname":"","gpuup":false,"cv":"","openproxy":false,"concurrency":0})");

  auto saved = call("AppConfig", "SaveConfig", json::Json::parse(R"([{"width":1280,"theme":"dark","gpuup":true}])"));
  ASSERT_TRUE(saved);
  // SaveConfig reports success as an empty text, while the wrong type further down fails the call
  // itself.
  EXPECT_EQ(*saved, "");
  EXPECT_EQ(call("AppConfig", "GetConfig")->at("theme"), "dark");
  EXPECT_EQ(app.settings().get()->Width, 1280);

  auto wrongType = call("AppConfig", "SaveConfig", json::Json::parse(R"([{"width":"wide"}])"));
  EXPECT_FALSE(wrongType);
}

TEST_F(BoundServicesTest, ErrorsReachThePageAsTheirText) {
  auto refused = call("AppConfig", "ClearTemp", {".."});
  ASSERT_FALSE(refused);
  // The message has to name the refused folder.
  EXPECT_NE(refused.error().message().find(".."), std::string::npos);
  auto cleared = call("AppConfig", "ClearTemp", {"temp"});
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->is_null());

  auto presets = call("AppConfig", "SaveClipConfigs", {"[]"});
  ASSERT_TRUE(presets);
  // Here the call succeeds and the error is in the returned string, so checking the result alone
  // would miss it.
  EXPECT_TRUE(presets->get<std::string>().starts_with("配置格式错误: "));
}

TEST_F(BoundServicesTest, UpdateAndQueueOperations) {
  EXPECT_EQ(call("Update", "CheckUpdate")->dump(), R"({"name":"","tag_name":"","body":""})");
  EXPECT_EQ(*call("AppConfig", "GetVersion"), "2.2.2");
  EXPECT_EQ(*call("AppConfig", "GetAppName"), "Mireval");
  EXPECT_EQ(*call("Core", "GetNarrateTaskQueueCount"), 0);
  EXPECT_EQ(*call("Core", "GetNarrateTaskRunningCount"), 0);
  // The order matters: neither reading the counts nor InitNarrateTaskQueue may create the queue,
  // and this can only be shown before AddNarrateTask does so.
  EXPECT_TRUE(call("Core", "InitNarrateTaskQueue")->is_null());
  EXPECT_EQ(app.narrateQueue().existing(), nullptr);
  EXPECT_EQ(*call("Core", "AddNarrateTask", json::Json::parse(R"([{"id":3,"speek":false}])")), true);
  EXPECT_NE(app.narrateQueue().existing(), nullptr);
}

}  // namespace mireval::app
