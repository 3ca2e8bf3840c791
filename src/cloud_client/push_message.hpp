// One message of the push channel, {"type": text, "data": any JSON value}, with `data` kept as the exact
// text it arrived in. Internal to the cloud module; pure, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mireval::cloud_client {

struct PushMessage {
  std::string type;
  std::string data;  // the raw JSON text of the member; "null" when it is missing
};

// Fails with the decoder's error for text that is not a JSON object or whose "type" is not a text.
Result<PushMessage> decodePushMessage(std::string_view text);

}  // namespace mireval::cloud_client
