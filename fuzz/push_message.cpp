// A push-channel message as the cloud sends it, and the clipTask payload that queues a task.
#include "base/json.hpp"
#include "cloud_client/push_message.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto message = mireval::cloud_client::decodePushMessage(mireval::fuzz::asText(data, size));
  if (message) (void)mireval::json::parse(message->data);
  return 0;
}
