// The task bundle the cloud hands out, with the subtitle look and voice settings it carries as text.
#include "base/json.hpp"
#include "cloud_client/narrate_records.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireval;
  auto text = fuzz::asText(data, size);
  auto parsed = json::parse(text);
  if (parsed) {
    // The product decodes through decodeValue, which turns every decoder exception into an error.
    if (auto bundle = json::decodeValue<cloud_client::ClipNarrate>(*parsed)) {
      json::OrderedJson back = *bundle;
      (void)back.dump();
    }
  }
  (void)cloud_client::decodeSubtitle(text);
  (void)cloud_client::decodeVoiceDeploy(text);
  return 0;
}
