#pragma once

// The sections in which attribute-set forms show the numbered user fields of an object type:
// the heading, the prefix of the stored field names and the prefix of the row captions.

#include "miravolt_software/api_v4/enums.pb.h"

#include <string>
#include <vector>

namespace record {

struct Section {
    std::string title;
    std::string fieldNamePrefix;
    std::string rowCaptionPrefix;

    friend bool operator==(const Section &, const Section &) = default;
};

// Assets: the condition, dimension and environment attributes, then the six user sections
// from "User Text Fields" to "Other Fields"; every other type those six.
std::vector<Section> getSections(miravolt_api::ObjectType objectType);

} // namespace record
