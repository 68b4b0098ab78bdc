/*
 * Holds the editable state of one filter: its criteria tree, its selected views and fields, and
 * its SQL text. Construction starts the load, which fills that state from the server's answer;
 * later edits change it in memory, and SQL generation and saving turn it into request messages.
 * One changed signal serves the different kinds of change without saying which happened, so a
 * listener has to read the state again. The coroutines hold a QPointer to the controller and test
 * it after each wait before they touch a member.
 */
#include "query/view_editor_controller.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/metadata/compare_operator_type.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/filter_builder_helper.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace query {

using miravolt_api::ViewField;

namespace {


// Compares the serialized bytes, because protobuf messages have no equality operator. Two fields
// with the same id but different captions therefore count as different items. Gives the index of
// the first match or -1, which callers must rule out before using it as an offset.
template <typename Message>
int positionOf(const std::vector<Message> &list, const Message &item)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].SerializeAsString() == item.SerializeAsString())
            return int(i);
    }
    return -1;
}

// Removes the first equal item or appends the new one, so an item switched off and on again moves
// to the end of the list.
template <typename Message>
void toggle(std::vector<Message> &list, const Message &item)
{
    const int at = positionOf(list, item);
    if (at >= 0)
        list.erase(list.begin() + at);
    else
        list.push_back(item);
}

// Folds each id below 1 into the single value -1: 0 and -5 both give -1, while 12 stays 12.
miravolt_api::ObjectKey attributeSetKey(std::int32_t id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_AttributeSet);
    key.set_int32value(id < 1 ? -1 : id);
    return key;
}

std::string lower(const std::string &text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

std::string trimmed(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Changes 0 alone: 0 gives -1, 7 stays 7. An unset protobuf number reads as 0 by default, so a
// missing id and a stored 0 come out alike.
std::int32_t noneAsMinusOne(std::int32_t id)
{
    return id == 0 ? -1 : id;
}

// The calls, not coroutines: each keeps its own copy of the message.
QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> updateCriterionFilter(miravolt_api::CriterionFilter filter)
{
    return api::currentApiClient().call(
        [filter](const api::Api &api) { return api.view().updateCriterionFilter(filter); });
}

QCoro::Task<meta::Result<miravolt_api::CriterionFilter>> getCriterionFilter(miravolt_api::GetCriterionFilterQuery query)
{
    return api::currentApiClient().call([query](const api::Api &api) { return api.view().getCriterionFilter(query); });
}

QCoro::Task<meta::Result<miravolt_api::ViewContext>> listViewFields(miravolt_api::ListViewFieldsQuery query)
{
    return api::currentApiClient().call(
        [query](const api::Api &api) { return api.knowledgeBase().listViewFields(query); });
}

QCoro::Task<meta::Result<miravolt_api::CreateQueryResult>> getSQLForQuery(miravolt_api::CriterionFilter filter)
{
    return api::currentApiClient().call([filter](const api::Api &api) { return api.view().getSQLForQuery(filter); });
}

QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> updateListViewFields(
    miravolt_api::UpdateViewFieldsChangeSet changes)
{
    return api::currentApiClient().call(
        [changes](const api::Api &api) { return api.view().updateListViewFields(changes); });
}

// The view name of a field: the trimmed caption before its first "|".
std::string viewNameOf(const ViewField &field)
{
    // A caption "A | x" gives "A"; one without a bar gives the whole caption, trimmed.
    const QString caption = QString::fromStdString(field.objectattribute().caption());
    return caption.section(QLatin1Char('|'), 0, 0).trimmed().toStdString();
}

} // namespace

std::string hoverStateText(HoverState state)
{
    switch (state) {
    case HoverState::NOT_HOVERING: return "HoverState.NOT_HOVERING";
    case HoverState::HOVERING_ON: return "HoverState.HOVERING_ON";
    case HoverState::HOVERING_TOP: return "HoverState.HOVERING_TOP";
    case HoverState::HOVERING_BOTTOM: return "HoverState.HOVERING_BOTTOM";
    }
    return {};
}

// Fills the filter before anything else, since both the placeholder root and the load read from
// it. The root starts as an empty criterion, so m_root can be used before an answer arrives. The
// load is started and not awaited: a QCoro task runs at once up to its first suspension, and the
// constructor then returns while the request is still open.
ViewEditorController::ViewEditorController(std::string context, std::int32_t filterId,
                                           miravolt_api::FilterType filterType, FilterEditorHost *host,
                                           QObject *parent)
    : QObject(parent), m_host(host)
{
    filter.set_context(context);
    filter.set_filterid(filterId);
    filter.set_filtername("New Filter");
    filter.set_filtertype(filterType);
    viewContext = filter.context();
    miravolt_api::Criterion placeholder;
    placeholder.set_qview(filter.context());
    miravolt_api::ViewFieldDefinition &definition = *placeholder.mutable_viewfield();
    definition.set_fieldname("");
    definition.set_caption("");
    definition.mutable_fielddefinition()->mutable_objectattribute();
    m_root = CriterionItemData::init(placeholder, filter);
    loadFilterData();
}

// Takes one of three routes. A filter with an id is fetched directly; a new filter of another type
// than QueryBuilderFilter has nothing to fetch and ends at once; a new query filter is first
// created on the server and then fetched under the id it was given there.
QCoro::Task<void> ViewEditorController::loadFilterData()
{
    const QPointer<ViewEditorController> guard(this);
    std::int32_t id = filter.filterid();
    if (id == 0) {
        if (filter.filtertype() != miravolt_api::QueryBuilderFilter)
            co_return;
        // The new query filter counts as loading from its creation on: its page shows nothing
        // editable until the created filter is loaded, so no edit is made on a body that the
        // load then replaces.
        setFilterLoading(true);
        // Sends the filter as the constructor set it up, without criteria or selected fields.
        miravolt_api::CriterionFilter created;
        *created.mutable_filter() = filter;
        const meta::Result<miravolt_api::ChangeSetResult> result = co_await updateCriterionFilter(created);
        if (!guard)
            co_return;
        if (result.isFailure() || !result.value()) {
            setFilterLoading(false);
            co_return;
        }
        // Kept in the local variable only; the filter's own id stays 0 until applyLoaded copies
        // the stored one.
        id = result.value()->objectkey().int32value();
    }
    // First raised here for a filter that already had an id; for a newly created one it is already
    // set and stays so between the two requests.
    setFilterLoading(true);
    miravolt_api::GetCriterionFilterQuery query;
    query.set_filterid(id);
    query.set_context(viewContext);
    query.set_filtertype(filter.filtertype());
    const meta::Result<miravolt_api::CriterionFilter> loaded = co_await getCriterionFilter(query);
    if (!guard)
        co_return;
    // Cleared before the outcome is examined, so the failure path and the success path both leave
    // the loading state.
    setFilterLoading(false);
    if (loaded.isFailure()) {
        isFilterLoadFailed = true;
        FilterEditorHost *const host = m_host;
        if (host) {
            const meta::FailurePtr failure = loaded.error();
            // The page is closed only after the error display has been awaited, and not at all if
            // the controller was destroyed in the meantime.
            co_await host->showLoadError(failure);
            if (!guard)
                co_return;
            host->closePage();
        }
        co_return;
    }
    // An answer without a filter is ignored: the placeholder root and the constructor's filter
    // values stay in place.
    if (loaded.value() && loaded.value()->has_filter())
        applyLoaded(*loaded.value());
}

// Moves a loaded filter into the editor. The tree is replaced and linked first, the stored
// selections are kept for setViewsSelectedIfAvailable to match later, and the filter's own fields
// come last through one FilterUpdate. Changed is emitted several times on the way, so listeners
// can see intermediate states.
void ViewEditorController::applyLoaded(const miravolt_api::CriterionFilter &loaded)
{
    const miravolt_api::Filter &stored = loaded.filter();
    m_querySQL = trimmed(stored.sql());
    hasSql(!m_querySQL.empty());
    std::vector<miravolt_api::Criterion> criteria(loaded.criterions().begin(), loaded.criterions().end());
    // Builds the tree from the flat criteria list; criteriaToSend does the reverse job when SQL is
    // requested.
    m_root = FilterBuilderHelper::convertCriterionListToHierarchy(std::move(criteria), stored);
    FilterBuilderHelper::updateIsLastItemFlag(m_root);
    querySelectedViews.insert(querySelectedViews.end(), loaded.queryselectedviews().begin(),
                              loaded.queryselectedviews().end());
    querySelectedFields.insert(querySelectedFields.end(), loaded.queryselectedfields().begin(),
                               loaded.queryselectedfields().end());
    m_root->update();
    // These members hold -1 where the stored id is 0, while the update below copies the raw 0 into
    // the filter. The two can therefore differ for the same attribute set.
    setAssetAttributeID(noneAsMinusOne(stored.attributeid()));
    setSelectedCategoryID(noneAsMinusOne(stored.categoryid()));
    setInspectionAttributeID(noneAsMinusOne(stored.stdinspectionattributeid()));
    FilterUpdate update;
    update.viewContext = stored.context();
    update.filterId = stored.filterid();
    update.filterName = stored.filtername();
    update.description = stored.description();
    update.owner = stored.owner();
    update.system = stored.system();
    update.attributeId = stored.attributeid();
    update.categoryId = stored.categoryid();
    update.stdInspectionAttributeID = stored.stdinspectionattributeid();
    update.filterType = stored.filtertype();
    update.sql = stored.sql();
    updateFilter(update);
}

// Groups a flat field list into views by the first part of the caption, keeping the order in which
// the names first appear. Captions "A|x", "B|y" and "A|z" give view A with two fields, then view B
// with one. The earlier list of available views is discarded.
void ViewEditorController::fillAvailableViews(const miravolt_api::ViewContext &fields, bool reapplySelection)
{
    std::vector<std::string> names;
    for (const ViewField &field : fields.viewfields()) {
        std::string name = viewNameOf(field);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    availableViews.clear();
    for (const std::string &name : names) {
        miravolt_api::ViewContext view;
        view.set_context(name);
        for (const ViewField &field : fields.viewfields()) {
            // A field of type None still contributes its view name above but is not added, so a
            // view made up of such fields alone is listed with no fields.
            if (viewNameOf(field) == name && field.objectattribute().objecttype() != miravolt_api::ObjectType_None)
                *view.add_viewfields() = field;
        }
        availableViews.push_back(std::move(view));
    }
    // The reapplying branch emits changed itself, so either way one signal follows the new list.
    if (reapplySelection)
        setViewsSelectedIfAvailable();
    else
        Q_EMIT changed();
}

// Asks the server for the SQL of the current state and stores it. True means the SQL was updated
// or no field is selected, in which case no request is made; false means a failure, an answer
// without value, or a controller destroyed during a wait. Only a failed SQL request is reported to
// the user.
QCoro::Task<bool> ViewEditorController::getSqlForQuery(bool isFromRunSQL)
{
    const QPointer<ViewEditorController> guard(this);
    // Taken before the first wait, so the request carries the criteria as they were at the call.
    // The selected views and fields are read later, once the available views are there.
    const std::vector<miravolt_api::Criterion> criteria = FilterBuilderHelper::criteriaToSend(m_root);
    if (selectedViewFields.empty())
        co_return true;
    if (availableViews.empty()) {
        const miravolt_api::ListViewFieldsQuery query =
            listViewFieldsQuery(filter.filtertype() == miravolt_api::QueryBuilderFilter);
        const meta::Result<miravolt_api::ViewContext> fields = co_await listViewFields(query);
        if (!guard)
            co_return false;
        // A failed field listing does not stop the run; the SQL is then requested with the
        // selection at hand.
        if (fields.isSuccess() && fields.value())
            fillAvailableViews(*fields.value());
    }
    miravolt_api::CriterionFilter request = criterionFilter(criteria);
    request.set_usefieldnamesinsql(m_useFieldNames);
    request.set_isfromrunsql(isFromRunSQL);
    const meta::Result<miravolt_api::CreateQueryResult> result = co_await getSQLForQuery(request);
    if (!guard)
        co_return false;
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return false;
    }
    if (!result.value())
        co_return false;
    setQuerySQL(result.value()->sql());
    co_return true;
}

// Not a coroutine itself: the change set is complete before the call returns, so later edits to
// the selection do not affect it. A filter id of 1 or more saves the fields for that filter, while
// 0 or less saves them for the view context.
QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> ViewEditorController::saveSelectedViewFields(
    std::int32_t filterId, bool isGlobalCommand)
{
    miravolt_api::UpdateViewFieldsChangeSet changes;
    for (const ViewField &field : selectedViewFields)
        *changes.add_selectedviewfields() = field;
    changes.set_isglobalcommand(isGlobalCommand);
    if (filterId < 1)
        changes.set_context(viewContext);
    else
        changes.set_filterid(filterId);
    return updateListViewFields(changes);
}

miravolt_api::ListViewFieldsQuery ViewEditorController::listViewFieldsQuery(bool forQuery) const
{
    miravolt_api::ListViewFieldsQuery query;
    query.set_context(viewContext);
    query.set_filtertype(forQuery ? miravolt_api::Type_Query : miravolt_api::Type_UserView);
    *query.mutable_assetattributesetkey() = assetAttributeSetKey();
    *query.mutable_inspectionattributesetkey() = inspectionAttributeSetKey();
    *query.mutable_categoryattributesetkey() = categoryAttributeSetKey();
    return query;
}

// Combines the filter's fields with the given criteria and the current selection. Views are sent
// by name alone and fields by view name and id, so captions and attribute data stay behind.
miravolt_api::CriterionFilter ViewEditorController::criterionFilter(const std::vector<miravolt_api::Criterion> &criteria) const
{
    miravolt_api::CriterionFilter request;
    *request.mutable_filter() = filter;
    for (const miravolt_api::Criterion &criterion : criteria)
        *request.add_criterions() = criterion;
    for (const miravolt_api::ViewContext &view : selectedViews)
        request.add_queryselectedviews()->set_qview(view.context());
    for (std::size_t i = 0; i < selectedViewFields.size(); ++i) {
        miravolt_api::QueryViewAndFields &field = *request.add_queryselectedfields();
        field.set_qview(selectedViewFields[i].qview());
        // The order counts from 1 and follows the list position: three selected fields get 1, 2
        // and 3.
        field.set_order(std::int32_t(i) + 1);
        field.set_fieldid(selectedViewFields[i].fieldid());
    }
    return request;
}

// The flag has to flip before the request is started, because the request reads it. The task is
// not awaited, so the edited mark is set without waiting for the new SQL.
void ViewEditorController::toggleUseViewFieldNames()
{
    setUseFieldNames(!m_useFieldNames);
    getSqlForQuery(false);
    setFilterEdited(true);
}

// Decides in addItem whether an item counts as moved within the editor or as new. It has to be set
// before the drop, as do the hovered item and hover state that onDragAccept reads.
void ViewEditorController::setDraggedFromEditor(bool value)
{
    m_isDraggedFromEditor = value;
    Q_EMIT changed();
}

void ViewEditorController::setDraggedItemData(CriterionItemPtr item)
{
    m_dragged = std::move(item);
    Q_EMIT changed();
}

void ViewEditorController::setHoveredItemData(CriterionItemPtr item)
{
    m_hovered = std::move(item);
    Q_EMIT changed();
}

void ViewEditorController::setLastHoveredState(HoverState state)
{
    m_lastHoveredState = state;
    Q_EMIT changed();
}

void ViewEditorController::setFilterEdited(bool value)
{
    m_isFilterEdited = value;
    Q_EMIT changed();
}

void ViewEditorController::setFilterLoading(bool value)
{
    m_isFilterLoading = value;
    Q_EMIT changed();
}

void ViewEditorController::setUseFieldNames(bool value)
{
    m_useFieldNames = value;
    Q_EMIT changed();
}

// Leaves the sql field of the filter untouched; that one changes through updateFilter.
void ViewEditorController::setQuerySQL(std::string sql)
{
    m_querySQL = std::move(sql);
    Q_EMIT changed();
}

// The version rises on each call, even for an equal or absent record set, so a reader can notice a
// new result without comparing records.
void ViewEditorController::setRecordSet(std::optional<miravolt_api::RecordSet> records)
{
    m_recordSet = std::move(records);
    ++m_recordSetVersion;
    Q_EMIT changed();
}

// std::exchange returns the old id, so storing the same id again emits nothing: -1 over -1 is
// silent, 5 over -1 signals.
void ViewEditorController::setAssetAttributeID(std::int32_t id)
{
    if (std::exchange(m_assetAttributeID, id) != id)
        Q_EMIT changed();
}

void ViewEditorController::setInspectionAttributeID(std::int32_t id)
{
    if (std::exchange(m_inspectionAttributeID, id) != id)
        Q_EMIT changed();
}

void ViewEditorController::setSelectedCategoryID(std::int32_t id)
{
    if (std::exchange(m_selectedCategoryID, id) != id)
        Q_EMIT changed();
}

void ViewEditorController::hasSql(bool)
{
    Q_EMIT changed();
}

miravolt_api::ObjectKey ViewEditorController::assetAttributeSetKey() const
{
    return attributeSetKey(m_assetAttributeID);
}

miravolt_api::ObjectKey ViewEditorController::inspectionAttributeSetKey() const
{
    return attributeSetKey(m_inspectionAttributeID);
}

miravolt_api::ObjectKey ViewEditorController::categoryAttributeSetKey() const
{
    return attributeSetKey(m_selectedCategoryID);
}

// Tests run from the widest permission down. Administrators may edit, and filters of other types
// are editable for everyone. A query filter needs a session with a summary whose user name matches
// the owner, ignoring case; without such a session it is read-only.
bool ViewEditorController::readOnly() const
{
    if (api::isApplicationAdmin())
        return false;
    if (filter.filtertype() != miravolt_api::QueryBuilderFilter)
        return false;
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    if (!session || !session->summary())
        return true;
    return lower(filter.owner()) != lower(session->summary()->applicationusername());
}

// Copies only the members that are set; the others keep their values. A member that is set but
// empty still overwrites, so a description can be cleared. Changed is emitted once, even when
// nothing was set.
void ViewEditorController::updateFilter(const FilterUpdate &update)
{
    if (update.viewContext)
        filter.set_context(*update.viewContext);
    if (update.filterId)
        filter.set_filterid(*update.filterId);
    if (update.filterName)
        filter.set_filtername(*update.filterName);
    if (update.owner)
        filter.set_owner(*update.owner);
    if (update.system)
        filter.set_system(*update.system);
    if (update.description)
        filter.set_description(*update.description);
    if (update.attributeId)
        filter.set_attributeid(*update.attributeId);
    if (update.stdInspectionAttributeID)
        filter.set_stdinspectionattributeid(*update.stdInspectionAttributeID);
    if (update.categoryId)
        filter.set_categoryid(*update.categoryId);
    if (update.filterType)
        filter.set_filtertype(*update.filterType);
    if (update.sql)
        filter.set_sql(*update.sql);
    Q_EMIT changed();
}

// Rebuilds the selection from the stored view names and field ids. The result follows the order of
// the available views: stored ids 7, 3 against available fields 3, 5, 7 select 3, then 7. Stored
// entries with no available match are left out, but the stored lists themselves are not altered,
// so a later call can still find them.
void ViewEditorController::setViewsSelectedIfAvailable()
{
    std::vector<std::string> names;
    for (const miravolt_api::QueryViewAndFields &view : querySelectedViews)
        names.push_back(view.qview());
    std::vector<std::int32_t> ids;
    for (const miravolt_api::QueryViewAndFields &field : querySelectedFields)
        ids.push_back(field.fieldid());
    selectedViews.clear();
    selectedViewFields.clear();
    for (const miravolt_api::ViewContext &view : availableViews) {
        if (std::find(names.begin(), names.end(), view.context()) != names.end())
            selectedViews.push_back(view);
    }
    for (const miravolt_api::ViewContext &view : availableViews) {
        for (const ViewField &field : view.viewfields()) {
            if (std::find(ids.begin(), ids.end(), field.fieldid()) != ids.end())
                selectedViewFields.push_back(field);
        }
    }
    Q_EMIT changed();
}

// Picks the first operator offered for the type, so the order of that list sets the default.
// Equality stands in when the list is empty.
miravolt_api::CompareOperator ViewEditorController::getEligibleOperator(miravolt_api::ValueType type)
{
    const meta::CompareOperatorType::Operators offered = meta::CompareOperatorType::forValueType(type).operators();
    return offered.empty() ? miravolt_api::CompareOperator_EqualTo : offered.front();
}

// Handles both kinds of drop. An item dragged within the editor goes to onDragAccept, unless it
// already sits directly in the root, where the call ends before the filter is marked as edited.
// Other items are appended to the root as a copy with a fresh id, a default operator and no
// values. The item must not be null.
void ViewEditorController::addItem(const CriterionItemPtr &item)
{
    const bool inRoot = std::any_of(m_root->subItems.begin(), m_root->subItems.end(),
                                    [&](const CriterionItemPtr &sub) { return sub->sameItem(*item); });
    if (m_isDraggedFromEditor && inRoot)
        return;
    setFilterEdited(true);
    if (m_isDraggedFromEditor) {
        onDragAccept(item);
        return;
    }
    item->parent = m_root;
    const miravolt_api::ObjectAttribute attribute =
        item->viewField ? item->viewField->objectattribute() : miravolt_api::ObjectAttribute();
    // Strings start with "contains" whatever their operator list begins with; other types take the
    // first one offered.
    const miravolt_api::CompareOperator op = attribute.valuetype() == miravolt_api::ValueType_String
                                                 ? miravolt_api::CompareOperator_StringContains
                                                 : getEligibleOperator(attribute.valuetype());
    FieldCriterionModelState state = FieldCriterionModelState::empty(0, attribute.objecttype());
    if (item->viewField)
        state = state.updateViewField(std::make_shared<const ViewField>(*item->viewField));
    // Values are cleared for both settings of the flag, so the new criterion starts with neither
    // filled.
    state = state.updateCompareOperator(op)
                .updateValue(miravolt_api::AnyValue(), false)
                .updateValue(miravolt_api::AnyValue(), true);
    std::optional<miravolt_api::Criterion> criterion = item->criterion;
    // The join is taken from the item, overriding the one its criterion carries. An item without a
    // criterion stays without one.
    if (criterion)
        criterion->set_join(item->join);
    // The new UUID gives each addition its own id, even when the same source item is dropped
    // twice.
    m_root->subItems.push_back(item->copyWith(criterion, std::make_shared<FieldCriterionHolder>(std::move(state)),
                                              item->filter,
                                              QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()));
    m_root->update();
    Q_EMIT changed();
}

// Applies a drop according to the hovered item and the last hover state: on the target it groups,
// above or below it reorders or inserts. Without a target, or when an item is dropped on itself,
// the tree stays as it is.
void ViewEditorController::onDragAccept(const CriterionItemPtr &dragged)
{
    setFilterEdited(true);
    const CriterionItemPtr target = m_hovered;
    const bool siblings = target && dragged->parentItem() == target->parentItem();
    // Refuses dropping one of a parent's only two items onto the other. With three siblings the
    // same drop goes on to the switch, and dropping above or below is allowed in both cases.
    if (siblings && target->parentItem() && target->parentItem()->subItems.size() == 2 &&
        m_lastHoveredState == HoverState::HOVERING_ON)
        return;
    if (!target || dragged->sameItem(*target))
        return;
    switch (m_lastHoveredState) {
    case HoverState::HOVERING_ON:
        // Two plain items are merged. A group as target takes in the dragged item unless it is
        // already a direct child. A group dropped on a plain item changes nothing.
        if (!dragged->isGroup && !target->isGroup)
            target->mergeWith(dragged);
        else if (target->isGroup && dragged->parentItem() != target)
            target->addSubItem(dragged);
        break;
    case HoverState::HOVERING_TOP:
        // Items with the same parent are only reordered; an item from elsewhere has to be brought
        // into the target's parent.
        if (siblings)
            target->moveAbove(dragged);
        else
            target->insertAbove(dragged);
        break;
    case HoverState::HOVERING_BOTTOM:
        if (siblings)
            target->moveBottom(dragged);
        else
            target->insertBottom(dragged);
        break;
    case HoverState::NOT_HOVERING: break;
    }
}

void ViewEditorController::removeItem(const CriterionItemPtr &item)
{
    setFilterEdited(true);
    item->removeFromParent();
    Q_EMIT changed();
}

void ViewEditorController::ungroupItem(const CriterionItemPtr &group)
{
    setFilterEdited(true);
    group->ungroup();
    Q_EMIT changed();
}

// A field that is not yet selected is added at the front, so this can also select. moveUp and
// moveDown, by contrast, ignore unknown fields.
void ViewEditorController::moveToTop(const ViewField &field)
{
    const int at = positionOf(selectedViewFields, field);
    if (at >= 0)
        selectedViewFields.erase(selectedViewFields.begin() + at);
    selectedViewFields.insert(selectedViewFields.begin(), field);
    Q_EMIT changed();
}

void ViewEditorController::moveToBottom(const ViewField &field)
{
    const int at = positionOf(selectedViewFields, field);
    if (at >= 0)
        selectedViewFields.erase(selectedViewFields.begin() + at);
    selectedViewFields.push_back(field);
    Q_EMIT changed();
}

void ViewEditorController::moveUp(const ViewField &field)
{
    const int at = positionOf(selectedViewFields, field);
    // Covers both a field that is not selected (-1) and one that is already first (0).
    if (at <= 0)
        return;
    std::swap(selectedViewFields[std::size_t(at)], selectedViewFields[std::size_t(at - 1)]);
    Q_EMIT changed();
}

void ViewEditorController::moveDown(const ViewField &field)
{
    const int at = positionOf(selectedViewFields, field);
    // With three fields the last index is 2, and 2 + 1 reaches the size, so the last field stays
    // put.
    if (at < 0 || at + 1 >= int(selectedViewFields.size()))
        return;
    std::swap(selectedViewFields[std::size_t(at)], selectedViewFields[std::size_t(at + 1)]);
    Q_EMIT changed();
}

void ViewEditorController::handleViewFieldSelection(const ViewField &field)
{
    toggle(selectedViewFields, field);
    Q_EMIT changed();
}

// Changes the views alone; fields already selected from a deselected view stay selected.
void ViewEditorController::handleQueryViewSelection(const miravolt_api::ViewContext &view)
{
    toggle(selectedViews, view);
    Q_EMIT changed();
}

void ViewEditorController::clearSelectedViewFields()
{
    selectedViewFields.clear();
    Q_EMIT changed();
}

// Matches the whole message, so a field with a known id but changed caption or attribute data
// counts as not selected.
bool ViewEditorController::isViewFieldSelected(const ViewField &field) const
{
    return positionOf(selectedViewFields, field) >= 0;
}

} // namespace query

#include "moc_view_editor_controller.cpp"
