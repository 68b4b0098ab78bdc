#pragma once

// Object keys of the offline-copy tests: stored ones by id, and ones created offline.

#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>

namespace store_testing {

inline miravolt_api::ObjectKey key(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey k;
    k.set_objecttype(type);
    k.set_int32value(id);
    return k;
}

// A key with a creation time of `seconds` after the epoch.
inline miravolt_api::ObjectKey createdOffline(miravolt_api::ObjectType type, std::int64_t seconds)
{
    miravolt_api::ObjectKey k;
    k.set_objecttype(type);
    k.mutable_timestampvalue()->set_seconds(seconds);
    return k;
}

} // namespace store_testing
