// Registers the desktop operations as bound operations of the service "Core". Call before the shell
// starts; `desktop` must outlive the bindings.
#pragma once

#include "base/bindings.hpp"
#include "desktop/desktop.hpp"

namespace mireval::desktop {

void bindDesktop(Bindings& bindings, Desktop& desktop);

}  // namespace mireval::desktop
