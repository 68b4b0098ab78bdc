#pragma once

// Which form document lays out the record form of each object type that opens as an object
// record, and which record commands apply to it.

#include "record/record_command_registry.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <string>
#include <vector>

namespace record {

struct ObjectFormDescription {
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    std::string formId;

    // The registered record commands for this type (or for every type), in registry order.
    std::vector<RecordCommandEntry> commands() const;
};

class ObjectFormDescriptionRegistry {
public:
    // The 41 configurations in their fixed order.
    static const std::vector<ObjectFormDescription> &configs();
    // The first configuration of `type`; std::out_of_range ("No element") for a type without
    // one.
    static const ObjectFormDescription &find(miravolt_api::ObjectType type);
};

} // namespace record
