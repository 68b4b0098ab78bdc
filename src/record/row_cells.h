#pragma once

// What an object summary reads of one row of a server record set. The lists' record data
// source implements it.

#include "miravolt_software/api_v4/value.pb.h"

#include <string>

namespace record {

class RowCells {
public:
    virtual ~RowCells() = default;

    // The cell of the named column in `columnGroup` at `row`, held by the rows (valid while
    // they are unchanged); null when the row or the column is missing.
    virtual const miravolt_api::AnyValue *cell(int row, const std::string &column, int columnGroup) const = 0;
};

} // namespace record
