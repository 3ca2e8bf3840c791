// The vocabulary page, desktop program and cloud share: events, push types, task and envelope statuses.
#pragma once

#include "contract/envelope_status.hpp"
#include "contract/events.hpp"
#include "contract/push_types.hpp"
#include "contract/task_status.hpp"
