#pragma once

// What a wide list inside the query filter editor needs of it: the SQL text the editor holds,
// whether view fields are selected, and the step that writes the SQL of the query (answering
// whether it succeeded). The editor provides it (meta::provide) above the list.

#include <QCoroTask>
#include <QString>

namespace lists {

class QueryFilterEditor {
public:
    virtual ~QueryFilterEditor() = default;
    virtual QString sqlText() const = 0;
    virtual bool hasSelectedViewFields() const = 0;
    virtual QCoro::Task<bool> getSqlForQuery(bool useFieldNames) = 0;
};

} // namespace lists
