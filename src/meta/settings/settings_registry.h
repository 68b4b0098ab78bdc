#pragma once

#include "meta/settings/registry.h"
#include "meta/settings/setting.h"

namespace meta {

// The one settings registry: the device and feature settings, then the system settings.
const Registry<ISetting> &settingsRegistry();

} // namespace meta
