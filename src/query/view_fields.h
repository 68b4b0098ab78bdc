#pragma once

// The view fields a list context offers for conditions: loading them from the knowledge
// base, their display texts, their order and the fields each form of the field selector
// offers.

#include "meta/future/future_value.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace query {

// ListViewFields for `context`; a result without fields is the failure "failed to retrieve
// view fields" (not found).
QCoro::Task<meta::Result<miravolt_api::ViewContext>> getViewFields(std::string context);
// The same through a cached value keyed "ViewFields(<context>)", 300 s old at most.
meta::FutureValue<miravolt_api::ViewContext> viewFieldsValue(const std::string &context);

// "" for no path, else the context of the path's table and " |": "Assets |", " |".
std::string getContextName(const std::optional<std::string> &path);
// The context name, a blank and the caption: "Assets | Asset ID".
std::string fieldDisplayText(const miravolt_api::ViewField &field);
// Sorts by display text, comparing character codes.
void sortViewFields(std::vector<miravolt_api::ViewField> &fields);
void sortViewFields(google::protobuf::RepeatedPtrField<miravolt_api::ViewField> &fields);

// The paths no selector offers.
bool shouldShowField(const miravolt_api::ViewField &field);
// The only paths the field browser offers on servers older than API 4.1.21.
const std::vector<std::string> &enabledPrefixes();
// The browser's fields: those shouldShowField keeps from API 4.1.21 on (or while the session
// shows features in development), else only the enabled paths.
miravolt_api::ViewContext filterViewContext(const miravolt_api::ViewContext &context);
// The drop-down's fields: those shouldShowField keeps, on every server.
std::vector<miravolt_api::ViewField> filterLiveSearchViewFields(const std::vector<miravolt_api::ViewField> &fields);

// The field a selector shows for `selectedPath` among sorted `fields`: the first field when
// the path is empty, or absent while there are fields; else the first with that path.
std::optional<miravolt_api::ViewField> shownField(const std::vector<miravolt_api::ViewField> &fields,
                                                  const std::optional<std::string> &selectedPath);
// The loaded field whose path is the selected one, which a restored condition receives.
std::optional<miravolt_api::ViewField> restoredField(const miravolt_api::ViewContext &context,
                                                     const std::optional<std::string> &selectedPath);
// Whether the drop-down's filter box keeps `field` for the typed text.
bool liveSearchKeeps(const miravolt_api::ViewField &field, const std::string &typed);
// The height of a browser row: 56 in the desktop layout, else 64.
int viewFieldRowHeight();
// A field of unknown value type counts as no selection.
bool isEmptyFieldSelection(const miravolt_api::ViewField &field);

} // namespace query
