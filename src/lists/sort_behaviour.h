#pragma once

#include "lists/sort_parameters.h"

#include <QCoroTask>

#include <optional>

namespace lists {

class RecordDataSource;

// The sort order of one data source: the parameters last given or restored from the user's
// preference of the rows' select context, saved back on every sort.
class SortBehaviour {
public:
    explicit SortBehaviour(RecordDataSource &owner) : m_owner(owner) {}

    // The stored parameters; else the default of the rows' select context (no column,
    // descending), which is not stored; none for a type without a select context.
    std::optional<SortParameters> sortParameters() const;
    // The caller keeps the data source alive until the task ends.
    QCoro::Task<void> sort(std::optional<SortParameters> parameters);

private:
    RecordDataSource &m_owner;
    std::optional<SortParameters> m_stored;
};

} // namespace lists
