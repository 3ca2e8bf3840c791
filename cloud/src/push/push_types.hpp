// The message types this cloud pushes to a client's connections: the contract's events whose sender is
// the cloud (lib/contract/push_types.hpp). The push hub sends only these, never a bare text.
#pragma once

#include "contract/push_types.hpp"

namespace mireval::cloud {

using contract::PushType;
using contract::pushTypeName;
using contract::pushTypeNamed;

}  // namespace mireval::cloud
