#pragma once

// The apply of the filter and search tool bar, free of widgets: the search text becomes the
// list's filter token and is remembered, the first condition's view field becomes the find
// tool's default field, and the conditions become the query handed to the list, remembered as
// the last find query.

#include "lists/filter_tool_bar_rules.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace lists {

class FilteredListController;

inline constexpr const char *lastSearchTextKey = "last_search_text";

// The view field of the last apply whose first condition had one; the header find box takes it
// as its default field. Empty at start.
class DefaultViewFieldNotifier final : public QObject {
    Q_OBJECT

public:
    const std::optional<miravolt_api::ViewField> &value() const { return m_value; }
    void set(std::optional<miravolt_api::ViewField> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<miravolt_api::ViewField> m_value;
};

DefaultViewFieldNotifier &defaultViewFieldNotifier();

// In order: the trimmed search text is set as `filter`'s token and stored under
// "last_search_text" (awaited); a first condition with a view field sets the default view
// field; the criteria of the conditions go into a copy of `query` (`appliedQuery`), which is
// stored under "last_find_query" (awaited; a failing store is printed and the apply goes on)
// and answered for the list to run.
QCoro::Task<query::ContextQuery> performFilterSearch(FilteredListController *filter, QString searchText,
                                                     std::vector<query::FieldCriterionModelState> conditions,
                                                     query::ContextQuery query);

} // namespace lists
