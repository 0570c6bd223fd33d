#pragma once

#include <string>

#include "platform/host/host_services.h"
#include "platform/variant.h"

namespace stockade {

// One value of the machine registry by its full path: the hive name (HKEY_..., any case), the
// key names and the value name joined by "\". The empty value when the path is malformed, the
// hive is unknown, a key on the way cannot be opened or the value is missing; never an error.
// An element that names both a subkey and a value is read inside the subkey, and a path ending
// in K\K reads value K of key K.
platform::Variant ReadRegistryValue(platform::host::RegistryReaderFactory* factory,
                                    const std::string& registry_path);

}  // namespace stockade
