// The task bundle the cloud hands out, with the subtitle look and voice settings it carries as text.
#include "base/json.hpp"
#include "cloud/narrate_records.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireval;
  auto text = fuzz::asText(data, size);
  auto parsed = json::parse(text);
  if (parsed) {
    try {
      auto bundle = parsed->get<cloud::ClipNarrate>();
      json::OrderedJson back = bundle;
      (void)back.dump();
    } catch (const nlohmann::json::exception&) {
      // a wrong type is reported by the decoder as an exception at this level
    }
  }
  (void)cloud::decodeSubtitle(text);
  (void)cloud::decodeVoiceDeploy(text);
  return 0;
}
