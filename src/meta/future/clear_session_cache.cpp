/*
 * Defines the one action object that dispatchers and handlers share.
 */
#include "meta/future/clear_session_cache.h"

namespace meta {

const Action<> clearSessionCache{"clearSessionCache"};

} // namespace meta
