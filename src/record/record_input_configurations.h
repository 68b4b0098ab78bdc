#pragma once

// The custom input rules as the record models see them: an ordered list of configurations,
// each naming the attributes it applies to (the wildcard ObjectType_None / "_._" applies to
// every field) and its optional read-only test, hidden test and caption rewrite. The custom
// record fields fill the list at start-up; it is empty until then.

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/miravolt_attribute.h"

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace record {

struct RecordInputConfiguration {
    std::string id;
    meta::RecordRule readOnly;
    meta::RecordRule hidden;
    std::function<std::optional<std::string>(const google::protobuf::Message &source, const meta::Field &field)>
        captionRewrite;
    bool hasInputBuilder = false;
    std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes;

    // One of its attributes equals the field's attribute (type and path) or is the wildcard.
    bool appliesTo(const meta::MiravoltAttribute &attribute) const;
};

std::vector<RecordInputConfiguration> &recordInputConfigurations();

// The first configuration that applies to the attribute; null when none.
const RecordInputConfiguration *selectRecordInputConfiguration(const std::vector<RecordInputConfiguration> &all,
                                                               const meta::MiravoltAttribute &attribute);

} // namespace record
