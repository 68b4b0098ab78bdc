/*
 * Loads the view fields of a context from the knowledge base service and prepares loaded fields
 * for the selectors. getViewFields checks the answer, so a success carries at least one field, and
 * viewFieldsValue wraps the same load in a cached value. The filters and lookups then work on what
 * was loaded and identify a field by its exact context path. shownField can fall back to the first
 * field, so the fields must be sorted before it is called.
 */
#include "query/view_fields.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/context_query.h"
#include "api/signin/current_api_client.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace query {

namespace {

meta::Result<miravolt_api::ViewContext> checkedFields(meta::Result<miravolt_api::ViewContext> result)
{
    // A success can come without a value, so that is tested before the size is read. A failed
    // answer skips this branch and keeps its own error.
    if (result.isSuccess() && (!result.value() || result.value()->viewfields_size() == 0))
        return meta::Result<miravolt_api::ViewContext>(
            meta::Err(meta::ErrStatusCode::not_found, "failed to retrieve view fields"));
    return result;
}

// Not a coroutine: the call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::ViewContext>> listViewFields(std::string context)
{
    miravolt_api::ListViewFieldsQuery request;
    request.set_context(std::move(context));
    return api::currentApiClient().call(
        [request](const api::Api &api) { return api.knowledgeBase().listViewFields(request); });
}

bool byDisplayText(const miravolt_api::ViewField &a, const miravolt_api::ViewField &b)
{
    // Character codes decide, so within one context "Barcode" comes before "asset tag": 'B' is 66
    // and 'a' is 97.
    return fieldDisplayText(a) < fieldDisplayText(b);
}

bool showsFeaturesInDevelopment()
{
    return api::sessionStore().model().showFeaturesInDevelopment();
}

} // namespace

QCoro::Task<meta::Result<miravolt_api::ViewContext>> getViewFields(std::string context)
{
    co_return checkedFields(co_await listViewFields(std::move(context)));
}

meta::FutureValue<miravolt_api::ViewContext> viewFieldsValue(const std::string &context)
{
    return meta::FutureValue<miravolt_api::ViewContext>(
        "ViewFields(" + context + ")",
        [context](std::optional<miravolt_api::ViewContext>) { return getViewFields(context); },
        std::chrono::seconds(300));
}

std::string getContextName(const std::optional<std::string> &path)
{
    if (!path || path->empty())
        return {};
    return ContextQuery::selectContextForTable(*path) + " |";
}

std::string fieldDisplayText(const miravolt_api::ViewField &field)
{
    // A field without a path gets no bar, only the blank and the caption, " Asset ID", and the
    // blank sorts it before texts that begin with a letter.
    return getContextName(field.contextpath()) + " " + field.objectattribute().caption();
}

void sortViewFields(std::vector<miravolt_api::ViewField> &fields)
{
    std::stable_sort(fields.begin(), fields.end(), byDisplayText);
}

void sortViewFields(google::protobuf::RepeatedPtrField<miravolt_api::ViewField> &fields)
{
    std::stable_sort(fields.begin(), fields.end(), byDisplayText);
}

bool shouldShowField(const miravolt_api::ViewField &field)
{
    // Whole paths are compared, letter case included: "v_Assets.Location" is hidden while
    // "v_Requests.Location" passes.
    static const std::vector<std::string> hidden{"v_Assets.Location", "tblStdDefectSI.SeverityID",
                                                 "tblStdDefectSI.Severity", "tblStdDefectSI.Ordr",
                                                 "tblStdDefectSI.StdDefectID"};
    return std::find(hidden.begin(), hidden.end(), field.contextpath()) == hidden.end();
}

const std::vector<std::string> &enabledPrefixes()
{
    // filterViewContext tests these for equality, not as beginnings, so a longer path that starts
    // with one of them does not pass.
    static const std::vector<std::string> paths{
        "v_Requests.ReferenceID", "v_Requests.ArqID", "v_Requests.Location", "v_Requests.EntryDate",
        "v_Requests.LastName", "v_Requests.Request", "v_Requests.DocRef", "v_Actions.ActionID",
        "v_Actions.ReferenceID", "v_Actions.ActionDescription", "v_Actions.EntryDate", "v_Actions.IssueDate",
        "v_Actions.Account", "v_Actions.PO", "v_Assets.AssetID", "v_Assets.AssetDescription", "tblTypes.TypeID",
        "v_Assets.BusinessID", "v_Assets.BarCode", "v_Defects.DefectID", "v_Defects.DefectDescription",
        "v_Defects.CompleteDate", "v_Defects.ResponseDate", "v_Defects.ActionID"};
    return paths;
}

miravolt_api::ViewContext filterViewContext(const miravolt_api::ViewContext &context)
{
    const bool allFields = api::equalOrNewerThanApiVersion("4.1.21") || showsFeaturesInDevelopment();
    const std::vector<std::string> &enabled = enabledPrefixes();
    miravolt_api::ViewContext filtered;
    filtered.set_context(context.context());
    for (const miravolt_api::ViewField &field : context.viewfields()) {
        // None of the paths shouldShowField hides is among the enabled ones, so the second branch
        // needs no further test. A path put in both lists would pass there.
        const bool passes = allFields ? shouldShowField(field)
                                      : std::find(enabled.begin(), enabled.end(), field.contextpath()) != enabled.end();
        if (passes)
            *filtered.add_viewfields() = field;
    }
    return filtered;
}

std::vector<miravolt_api::ViewField> filterLiveSearchViewFields(const std::vector<miravolt_api::ViewField> &fields)
{
    std::vector<miravolt_api::ViewField> kept;
    std::copy_if(fields.begin(), fields.end(), std::back_inserter(kept), shouldShowField);
    return kept;
}

std::optional<miravolt_api::ViewField> shownField(const std::vector<miravolt_api::ViewField> &fields,
                                                  const std::optional<std::string> &selectedPath)
{
    if ((selectedPath && selectedPath->empty()) || (!selectedPath && !fields.empty()))
        return fields.empty() ? std::nullopt : std::optional(fields.front());
    // An absent path gets here only when there are no fields, so the loop body, which dereferences
    // the path, does not run. A path that no field has gives none, not the first field.
    for (const miravolt_api::ViewField &field : fields) {
        if (field.contextpath() == *selectedPath)
            return field;
    }
    return std::nullopt;
}

std::optional<miravolt_api::ViewField> restoredField(const miravolt_api::ViewContext &context,
                                                     const std::optional<std::string> &selectedPath)
{
    // Unlike shownField this has no fallback: an absent path gives none, and an empty one matches
    // only a field whose own path is empty.
    if (!selectedPath)
        return std::nullopt;
    for (const miravolt_api::ViewField &field : context.viewfields()) {
        if (field.contextpath() == *selectedPath)
            return field;
    }
    return std::nullopt;
}

bool liveSearchKeeps(const miravolt_api::ViewField &field, const std::string &typed)
{
    // The context name is searched too, so typing "ASSETS" keeps the fields of that context
    // whatever their captions. Empty typed text is contained in every string and keeps every
    // field.
    const QString text = QString::fromStdString(getContextName(field.contextpath()) + field.objectattribute().caption());
    return text.toLower().contains(QString::fromStdString(typed).toLower());
}

int viewFieldRowHeight()
{
    return meta::getSetting(meta::enableDesktopLayout).value_or(true) ? 56 : 64;
}

bool isEmptyFieldSelection(const miravolt_api::ViewField &field)
{
    return field.objectattribute().valuetype() == miravolt_api::ValueType_Unknown;
}

} // namespace query
