// The text models and their channels that the creation dialog and the highlight panel choose from:
// "/aigc/models/namelist" and "/aigc/models/channellist". Channels with status 1 are disabled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.hpp"
#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

bool modelExists(Database& db, int64_t modelId);
// The text to refuse a "channel" choice with (a JSON array text of channel ids, or empty for none):
// every id must be a usable channel of the model.
std::optional<std::string> refusalOfChannels(Database& db, int64_t modelId, const std::string& channelsJson);

void registerModels(Router& router, Services& services);

}  // namespace mireval::cloud
