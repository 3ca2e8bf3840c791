// The bus speaks the contract's events (lib/contract/events.hpp); these names let its callers write
// events::Event as they subscribe and emit.
#pragma once

#include "contract/events.hpp"

namespace mireval::events {

using contract::Event;
using contract::eventName;

}  // namespace mireval::events
