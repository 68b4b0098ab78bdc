#pragma once

// What the find tool and the header find box share, free of widgets: the types they offer,
// the header's default identifier fields, the query a condition becomes, the last find query
// read back, the view fields of a list context, and opening the matches as a list.

#include "meta/future/future_value.h"
#include "query/context_query.h"
#include "query/field_criterion_model_state.h"
#include "shell/models/routes.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pages {

// The types a find view offers (only Request in request mode, only `fixedType` when given,
// else by the server's API version), and the one shown as chosen for `condition`: its own
// when offered, else the first offered.
std::vector<miravolt_api::ObjectType> findToolTypes(std::optional<miravolt_api::ObjectType> fixedType = std::nullopt);
miravolt_api::ObjectType selectedFindType(const query::FieldCriterionModelState &condition,
                                          const std::vector<miravolt_api::ObjectType> &types);
// The sentence-case name a type list shows: "Asset type".
QString findTypeName(miravolt_api::ObjectType type);

// The attribute path of the header's default field of `type`: "AssetID" for assets, "" for a
// type without one.
std::string defaultFindFieldPath(miravolt_api::ObjectType type);

// The list query of `criterion` on `type`'s list context: the criterion's text form as the
// value key, without the default criteria for an identifier field, all of one criterion.
query::ContextQuery findToolQuery(miravolt_api::ObjectType type, const miravolt_api::FieldCriterion &criterion);
// The header's criterion: the condition's, else the field's path equal to "".
std::optional<miravolt_api::FieldCriterion> headerSearchCriterion(const query::FieldCriterionModelState &condition);

// The condition a stored query brings back: the first criterion of its first non-empty field
// list, when a condition can be made of it and its context names one of `types`.
std::optional<query::FieldCriterionModelState> restoredFindCondition(const std::optional<query::ContextQuery> &stored,
                                                                      const std::vector<miravolt_api::ObjectType> &types);

// "last_find_query" read back; none when missing or unreadable (printed without the text).
QCoro::Task<std::optional<query::ContextQuery>> lastFindQuery();

// The view fields of `context`, cached under "ViewFields(<context>)" for the default age.
meta::FutureValue<miravolt_api::ViewContext> findToolViewFields(const std::string &context);
// The fields of `context` once loaded (cached while fresh); none when they cannot be had.
QCoro::Task<std::optional<miravolt_api::ViewContext>> obtainViewFields(std::string context);

// The header's label for a field chosen by default ("Asset Inspections | Asset Inspection ID"
// for inspections, else the caption), and for the tool bar's shared field ("Assets | Asset ID").
QString defaultFieldLabel(miravolt_api::ObjectType type, const miravolt_api::ViewField &field);
QString sharedFieldLabel(const miravolt_api::ViewField &field);

// How the find views open their list. Tests install their own.
struct FindToolDependencies {
    // Default: shell::Routes::showList.
    std::function<QCoro::Task<void>(QWidget *context, std::optional<QString> title, query::ContextQuery query,
                                    shell::Routes::ListOptions options)>
        showList;

    static const FindToolDependencies &current();
    static void install(FindToolDependencies dependencies);
};

class ScopedFindToolDependencies {
public:
    explicit ScopedFindToolDependencies(FindToolDependencies dependencies);
    ~ScopedFindToolDependencies();
    ScopedFindToolDependencies(const ScopedFindToolDependencies &) = delete;
    ScopedFindToolDependencies &operator=(const ScopedFindToolDependencies &) = delete;

private:
    FindToolDependencies m_previous;
};

// Opens the list through the installed showList.
QCoro::Task<void> showFoundList(QWidget *context, std::optional<QString> title, query::ContextQuery query,
                                shell::Routes::ListOptions options = {});

// Opens the query's list in filter mode without a total count, titled with its context;
// with `store`, after storing it as "last_find_query" (a failed write is printed only).
QCoro::Task<void> openFoundList(QWidget *context, query::ContextQuery query, bool store);

} // namespace pages
