#include "record/hierarchy_actions.h"

namespace record {

const meta::Action<miravolt_api::ObjectKey> clearHierarchy{"clearHierarchy"};

} // namespace record
