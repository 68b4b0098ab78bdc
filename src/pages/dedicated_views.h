#pragma once

// The views of other libraries that the object view builder's tabs hold (the map, the
// document and diary lists, the cost and schedule tables, the contractor, response-time and
// security pages). Each library registers its view here under the view's name; until one
// does, the tab shows a labelled placeholder naming the view and the record key.

#include "query/context_query.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace pages {

class PageRecordController;

namespace dedicated_views {
inline constexpr const char *contractorPage = "ContractorPage";
inline constexpr const char *documentList = "DocumentList";
inline constexpr const char *actionCategoriesForContractor = "ActionCategoriesForContractor";
inline constexpr const char *diaryNoteList = "DiaryNoteList";
inline constexpr const char *responseTime = "ResponseTime";
inline constexpr const char *repeatableActionsDataTable = "RepeatableActionsDataTable";
inline constexpr const char *estimatesAndCostsForWorkStation = "NewEstimatesAndCostsDataTableForWorkStation";
inline constexpr const char *estimatesAndCostsForMobile = "EstimatesAndCostsDataTableForMobile";
inline constexpr const char *objectMap = "ObjectMapForRecordController";
inline constexpr const char *securityPage = "SecurityPage";
} // namespace dedicated_views

// What a dedicated view is made for.
struct DedicatedViewArguments {
    PageRecordController *controller = nullptr;
    miravolt_api::ObjectKey objectKey;
    // The map's layer of the parent asset.
    std::optional<query::ContextQuery> parentQuery;
};

using DedicatedViewFactory = std::function<QWidget *(const DedicatedViewArguments &arguments, QWidget *parent)>;

// Installs the view of that name; returns the factory it replaces (empty for the placeholder).
// An empty factory restores the placeholder.
DedicatedViewFactory registerDedicatedView(const std::string &name, DedicatedViewFactory factory);

// The registered view of that name, else the placeholder "<name> of <record key>".
QWidget *makeDedicatedView(const std::string &name, const DedicatedViewArguments &arguments, QWidget *parent);

// Whether objects of the type have a "Documents" tab (eight types).
bool hasDocumentList(miravolt_api::ObjectType type);

// The content of the "Documents" tab: the document list of `objectKey` in a notification scope.
QWidget *makeDocumentDescriptionPage(const DedicatedViewArguments &arguments, QWidget *parent);

} // namespace pages
