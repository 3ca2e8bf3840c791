// A JSON call to the cloud: "METHOD TARGET" on the first line, then the body. The router decodes
// the target and the body and the endpoint reads its fields by the record rules, as every endpoint does.
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "server/router.hpp"

using namespace mireval;
using namespace mireval::cloud;

namespace {

Router makeRouter() {
  Router router{[](const std::string& token) -> std::optional<Caller> {
    if (token.empty()) return std::nullopt;
    return Caller{.accountId = 1, .token = token};
  }};
  router.api("/aigc/narrate/task/add", [](const ApiCall& call) {
    (void)call.get<std::string>("name");
    (void)call.get<int64_t>("id");
    (void)call.get<double>("bgmvolume");
    (void)call.get<std::vector<int64_t>>("ids");
    (void)call.get<json::Json>("voicedeploy");
    return envelope::withData(json::OrderedJson{{"echo", call.request.path}});
  });
  router.api(
      "/user/login",
      [](const ApiCall& call) {
        (void)call.get<std::string>("acc");
        (void)call.get<std::string>("pass");
        return envelope::ok();
      },
      Access::Public);
  return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Router router = makeRouter();
  auto rest = fuzz::asText(data, size);
  auto line = fuzz::takeField(rest);
  HttpRequest request;
  auto blank = line.find(' ');
  request.method = std::string{line.substr(0, blank)};
  std::string_view target = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
  splitTarget(target, request.path, request.query);
  request.headers.emplace_back("authorization", std::string{fuzz::takeField(rest)});
  request.body = std::string{rest};
  (void)router.handle(request);
  return 0;
}
