#pragma once

#include "platform/host/host_services.h"

namespace stockade {

// Whole seconds from `from` to `to` (0 when `to` is earlier).
long long WholeSecondsBetween(const platform::host::DateTime& from,
                              const platform::host::DateTime& to);

}  // namespace stockade
