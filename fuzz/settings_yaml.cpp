// zv/config.yaml as a user (or another program) may have left it.
#include <string>

#include "config/config.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireval;
  config::Config config;
  if (config::decodeYaml(std::string{fuzz::asText(data, size)}, config)) {
    config::Config again;
    (void)config::decodeYaml(config::encodeYaml(config), again);
  }
  return 0;
}
