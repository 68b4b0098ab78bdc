#pragma once

// The icons of the relate and unrelate commands: the link glyph (unlink for an unrelate),
// coloured after the type of the related objects.

#include "meta/values/icon.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace commands {

// Relate: Action orange, Request green, AssetInspection blue, any other red. Unrelate: Action
// orange, Request green, any other blue.
meta::Icon relationIcon(bool relate, miravolt_api::ObjectType relatedType);

} // namespace commands
