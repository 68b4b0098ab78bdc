#pragma once

#include "meta/runtime/store.h"

namespace meta {

// The session store's action that makes every store drop what it cached for the session.
// The session store dispatches it; the future-value store, the session values and others
// handle it.
extern const Action<> clearSessionCache;

} // namespace meta
