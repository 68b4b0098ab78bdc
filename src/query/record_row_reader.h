#pragma once

#include "record/row_cells.h"

#include <string>

namespace query {

// The rows of one loaded record set as the conversion of old map answers reads them: how
// many, each row's column group, whether a group has a column, and (as record::RowCells) the
// cell of a named column of a group. The list's record data source is one.
class RecordRowReader : public record::RowCells {
public:
    virtual int rowCount() const = 0;
    virtual int rowGroup(int row) const = 0;
    // Whether the record set has a column `alias` in `columnGroup`.
    virtual bool hasColumn(const std::string &alias, int columnGroup) const = 0;
};

} // namespace query
