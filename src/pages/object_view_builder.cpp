/*
 * Decides which tabs an object's page or preview dialog shows beside its form, and builds them
 * from the record's current state. build() goes through a list of candidate tabs, skips the ids
 * already present and calls the append method of each remaining one, which checks object type,
 * server version, offline state and form values before adding anything to m_tabs. Contents are
 * passed on as callbacks that capture the controller by pointer and the key by value, so the
 * controller must outlive their use, while the key stays as it was when the tab was added. The
 * related items take a separate route: a coroutine works out their sections, then puts in,
 * replaces or removes that one tab and emits changed(). Calling build() again after a record
 * change is expected, and it adds what has become possible since.
 */
#include "pages/object_view_builder.h"

#include "pages/dedicated_views.h"
#include "pages/tab_icons.h"
#include "pages/tab_set.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "lists/object_list_view.h"
#include "meta/json/message_json.h"
#include "meta/log/logging_client.h"
#include "meta/metadata/object_type_names.h"
#include "meta/runtime/async.h"
#include "record/object_state.h"
#include "record/offline_data.h"
#include "record/record_value_reading.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"

#include "miravolt_software/api_v4/asset_inspection.pb.h"

#include <nlohmann/json.hpp>

#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace pages {

using miravolt_api::ObjectType;

namespace {

// The desktop-style font's shield of the security tab.
ViewBuilder securityIcon() { return glyphIconOf(widgets::fontAwesomeGlyph(62281)); }

// Each call of the returned builder makes a new bare widget under the given parent. The object
// name is what tells it apart from real content.
ViewBuilder emptyContent()
{
    return [](QWidget *parent) {
        auto *empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("placeholderContent"));
        return empty;
    };
}

bool hasDiary(ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_DiaryEntry;
}

// Makes a context query with a single parameter object. A context that needs a second one, such as
// the inspection history, has to fill the options itself.
query::ContextQuery contextWith(const char *context, const miravolt_api::ObjectKey &parameter)
{
    query::ContextQuery::ContextOptions options;
    options.parameterObjectKey = parameter;
    return query::ContextQuery::forContext(context, std::move(options));
}

// The value of the form item named `name` (its alias or path); none without the item.
std::optional<meta::LooseValue> formItemValue(const PageRecordController &controller, const std::string &name)
{
    // Two kinds of "nothing" are kept apart here: no form items or no matching item gives nullopt,
    // while an item that exists without a value gives an empty LooseValue. The first match wins,
    // whether by alias or by attribute path.
    const std::optional<std::vector<meta::FormFieldData>> items = controller.formItems();
    if (!items)
        return std::nullopt;
    for (const meta::FormFieldData &item : *items) {
        const bool named =
            item.name == name || (item.field.attribute() && item.field.attribute()->path() == name);
        if (named)
            return item.value ? item.value->loosePayload() : meta::LooseValue();
    }
    return std::nullopt;
}

// Reads a form item that refers to another object and returns its numeric id. A missing item, a
// value that is not an object key, and a key that holds something other than an int32 all give
// none.
std::optional<std::int32_t> formItemKeyId(const PageRecordController &controller, const std::string &name)
{
    const std::optional<meta::LooseValue> value = formItemValue(controller, name);
    if (!value)
        return std::nullopt;
    const std::optional<miravolt_api::ObjectKey> key = record::looseObjectKey(*value);
    return key && key->has_int32value() ? std::optional<std::int32_t>(key->int32value()) : std::nullopt;
}

} // namespace

// Fills in only the functions the caller left empty, so a caller can replace a single one, for
// instance the offline check, and keep the session's answers for the others. The constructor runs
// every environment through here, which is why the methods below call these functions without
// testing them first.
ViewBuilderEnvironment ViewBuilderEnvironment::withDefaults(ViewBuilderEnvironment environment)
{
    if (!environment.apiAtLeast)
        environment.apiAtLeast = [](std::string_view version) { return api::equalOrNewerThanApiVersion(version); };
    if (!environment.offline)
        environment.offline = [] { return record::offlineModeActive(); };
    if (!environment.hasConfiguredDocuments)
        environment.hasConfiguredDocuments = [] { return api::hasConfiguredDocuments(); };
    if (!environment.isUserContractor)
        environment.isUserContractor = [] { return api::isUserContractor(); };
    if (!environment.userContractorId)
        environment.userContractorId = [] { return api::userContractorId(); };
    if (!environment.workstation)
        environment.workstation = [](const QWidget *context) { return shell::Routes::tabMode(context); };
    return environment;
}

// The result serves as both id and title of the map tab. build() and appendMapTab() must both get
// it from here: if the two strings differed, the presence check would miss the tab and each build
// would add another.
std::string mapTabId(ObjectType type)
{
    return meta::objectTypeName(type) + " Location";
}

// A different context per type finds the parent asset. Other types, requests included, give none
// although a request does get a map tab.
std::optional<query::ContextQuery> mapTabFindParentQuery(const miravolt_api::ObjectKey &key)
{
    switch (key.objecttype()) {
    case miravolt_api::ObjectType_Asset:
        return contextWith("ParentAssetForAsset", key);
    case miravolt_api::ObjectType_Action:
        return contextWith("ParentAssetForAction", key);
    case miravolt_api::ObjectType_Defect:
        return contextWith("ParentAssetForDefect", key);
    default:
        return std::nullopt;
    }
}

ObjectViewBuilder::ObjectViewBuilder(BuildView buildView, bool isPreviewDialog, PageRecordController &controller,
                                     ViewBuilderEnvironment environment, QObject *parent)
    : QObject(parent), m_buildView(std::move(buildView)), m_isPreviewDialog(isPreviewDialog),
      m_controller(controller), m_environment(ViewBuilderEnvironment::withDefaults(std::move(environment)))
{
}

ObjectViewBuilder::~ObjectViewBuilder() = default;

// Prefers the key held by the current record state; the controller's own key answers only while
// there is no state.
miravolt_api::ObjectKey ObjectViewBuilder::objectKey() const
{
    const meta::RecordStatePtr state = m_controller.currentState();
    return state ? state->recordKey().objectKey() : m_controller.objectKey();
}

// A key that carries a timestamp instead of a numeric id marks an object as new, so this follows
// the key and not any flag of the record.
bool ObjectViewBuilder::isNewObject() const
{
    return objectKey().has_timestampvalue();
}

// Stricter than having a state: the state must be an object record and must carry its raw source
// text. relatedInputs() passes this on separately from the controller's own loaded().
bool ObjectViewBuilder::isRecordLoaded() const
{
    const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState());
    return object && object->objectRecord().rawSource().has_value();
}

// True only for a new object while online. A new object in offline mode passes, and so does any
// object that is not new, whatever the mode.
bool ObjectViewBuilder::newObjectBlocked() const
{
    return isNewObject() && !m_environment.offline();
}

std::optional<std::int64_t> ObjectViewBuilder::actionTypeValue() const
{
    const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState());
    return object ? integerFieldValue(object->objectRecord()["ActionType"]) : std::nullopt;
}

// Takes a snapshot of all that the section rules need, so they work without the builder. It has to
// be taken afresh for each pass, because the record can change between passes.
RelatedItemsInputs ObjectViewBuilder::relatedInputs() const
{
    RelatedItemsInputs inputs;
    inputs.objectKey = objectKey();
    inputs.type = inputs.objectKey.objecttype();
    inputs.isNewObject = isNewObject();
    inputs.controllerLoaded = m_controller.loaded();
    inputs.recordLoaded = isRecordLoaded();
    inputs.actionType = actionTypeValue();
    inputs.previousActionId = formItemKeyId(m_controller, "PreviousAction");
    if (const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState())) {
        // The configuration is passed on only when the field holds a wire message; with any other
        // value the input keeps its default.
        const meta::LooseValue configuration = object->objectRecord()["FormConfiguration"];
        if (const auto *message = std::get_if<meta::WireMessage>(&configuration))
            inputs.formConfiguration = *message;
    }
    inputs.apiAtLeast = m_environment.apiAtLeast;
    return inputs;
}

// The query is stored on the tab in addition to the content, so the tab's context can be read
// without creating its widget. Tabs without a list leave it empty.
void ObjectViewBuilder::append(const std::string &id, const std::string &title, ViewBuilder icon, ViewBuilder content,
                               std::optional<query::ContextQuery> query)
{
    BuiltTab tab = m_buildView(m_controller, id, title, std::move(icon), std::move(content));
    tab.query = std::move(query);
    m_tabs.push_back(std::move(tab));
}

// Same id and title as the real tab, but with empty content and the placeholder flag set, by which
// readers of m_tabs can tell the two apart.
void ObjectViewBuilder::appendPlaceholder(const std::string &id, const std::string &title, ViewBuilder icon)
{
    BuiltTab tab = m_buildView(m_controller, id, title, std::move(icon), emptyContent());
    tab.placeholder = true;
    m_tabs.push_back(std::move(tab));
}

// Without an explicit id the title doubles as the id. Pass an id whenever the title differs from
// the id listed in build(), or the presence check there will not find the tab.
void ObjectViewBuilder::appendList(ViewBuilder icon, query::ContextQuery query, const std::string &title,
                                   std::optional<std::string> id)
{
    // The content callback needs its own copy, since `query` itself is moved into the tab at the
    // end. Each run of the callback makes a new list from that copy.
    const query::ContextQuery listed = query;
    const std::string listTitle = title;
    ViewBuilder content = [listed, listTitle](QWidget *parent) -> QWidget * {
        lists::ObjectListViewOptions options;
        options.refreshEnabled = true;
        return new lists::ObjectListView(listed, listTitle, std::move(options), parent);
    };
    append(id.value_or(title), title, std::move(icon), std::move(content), std::move(query));
}

// Safe to call repeatedly, as ids already present are skipped. Apart from the action dates and the
// related items, a tab once added stays even if its condition no longer holds. New tabs go to the
// end, so the candidate order is the tab order only among tabs added in the same call. No signal
// is emitted from here directly.
void ObjectViewBuilder::build()
{
    // The ids are collected once, before anything is appended, so the candidates do not see each
    // other's tabs. Each candidate id must therefore occur only once in the list.
    std::set<std::string> ids;
    for (const BuiltTab &tab : m_tabs)
        ids.insert(tab.id);

    const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState());
    const meta::LooseValue repeatable = object ? object->objectRecord()["Repeatable"] : meta::LooseValue();
    const auto *repeating = std::get_if<bool>(&repeatable);
    // An action that stopped repeating loses its dates tab; a missing or non-boolean field counts
    // as not repeating. The id is dropped from the set too, so the candidate is tried again below
    // and its own conditions decide.
    if (ids.contains(builder_tabs::actionDates) && !(repeating && *repeating)) {
        std::erase_if(m_tabs, [](const BuiltTab &tab) { return tab.id == builder_tabs::actionDates; });
        ids.erase(builder_tabs::actionDates);
    }

    // The related sections follow the record: an action or defect, or a changed action type,
    // checks them again. The tab stays while they are the same, so its list is not loaded anew
    // after every edit.
    const ObjectType type = objectKey().objecttype();
    // Decided before the candidates run, and only for a tab that was placed with sections. A
    // placeholder has none, so it never starts a check. Example: an asset whose tab was placed
    // with action type none is left alone, while an action is checked on each build.
    bool recheckRelated = false;
    if (ids.contains(builder_tabs::relatedItems) && !m_relatedSections.empty()) {
        const bool actionOrDefect = type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect;
        recheckRelated = actionOrDefect || actionTypeValue() != m_actionType;
    }

    // The id must equal the one the method gives its tab, because it is all that prevents a second
    // copy on the next build.
    struct Candidate {
        std::string id;
        void (ObjectViewBuilder::*append)();
    };
    // These are tried on every server version; the methods hold further version checks of their
    // own. The group added from 4.0.2 on is left out entirely for older servers, so its methods
    // need not test for that version.
    std::vector<Candidate> candidates{
        {builder_tabs::assets, &ObjectViewBuilder::appendRelatedAssets},
        {builder_tabs::assetInspections, &ObjectViewBuilder::appendRelatedAssetInspections},
        {builder_tabs::subContractors, &ObjectViewBuilder::appendSubContractorTab},
        {builder_tabs::documents, &ObjectViewBuilder::appendDocumentTab},
    };
    if (type == miravolt_api::ObjectType_Request)
        candidates.push_back({builder_tabs::actions, &ObjectViewBuilder::appendRelatedActions});
    candidates.push_back({builder_tabs::relatedItems, &ObjectViewBuilder::appendRelatedItemsTab});
    candidates.push_back({builder_tabs::actionCategories, &ObjectViewBuilder::appendCategories});
    candidates.push_back({builder_tabs::diaryNotes, &ObjectViewBuilder::appendDiaryNoteTab});
    if (m_environment.apiAtLeast("4.0.2")) {
        candidates.push_back({builder_tabs::standardActions, &ObjectViewBuilder::appendStandardActionsTab});
        candidates.push_back({builder_tabs::standardDefects, &ObjectViewBuilder::appendStandardDefectsTab});
        candidates.push_back({builder_tabs::standardInspections, &ObjectViewBuilder::appendStandardInspectionsTab});
        candidates.push_back({builder_tabs::responseTimes, &ObjectViewBuilder::appendResponseTime});
        candidates.push_back({builder_tabs::actionDates, &ObjectViewBuilder::appendRepeatableActionsTab});
        candidates.push_back({builder_tabs::estimatesAndCosts, &ObjectViewBuilder::appendEstimateAndCostTab});
    }
    candidates.push_back({mapTabId(type), &ObjectViewBuilder::appendMapTab});
    candidates.push_back({builder_tabs::security, &ObjectViewBuilder::appendSecurityTab});

    for (const Candidate &candidate : candidates)
        if (!ids.contains(candidate.id))
            (this->*candidate.append)();
    // The action type is stored before the check starts, so the next build compares against the
    // value this check was asked for.
    if (recheckRelated) {
        m_actionType = actionTypeValue();
        startRelatedItems();
    }
}

void ObjectViewBuilder::appendRelatedAssets()
{
    if (newObjectBlocked() || objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return;
    appendList(objectTypeIconOf(miravolt_api::ObjectType_Asset), contextWith("ChildAssets", objectKey()),
               builder_tabs::assets);
}

// Two different lists share one tab id. An asset gets its latest inspections, on servers before
// 4.3.10 only; an inspection gets the history of its asset and standard inspection, which needs
// the loaded record.
void ObjectViewBuilder::appendRelatedAssetInspections()
{
    if (newObjectBlocked())
        return;
    const miravolt_api::ObjectKey key = objectKey();
    if (key.objecttype() == miravolt_api::ObjectType_Asset) {
        if (!m_environment.apiAtLeast("4.3.10"))
            appendList(objectTypeIconOf(miravolt_api::ObjectType_AssetInspection),
                       contextWith("LatestAssetInspectionsForAsset", key), builder_tabs::assetInspections);
        return;
    }
    if (key.objecttype() != miravolt_api::ObjectType_AssetInspection || !m_controller.loaded())
        return;
    const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState());
    // The two ids come from the record's raw JSON. Without that text there is no tab yet, and
    // since the id stays absent, a later build tries again.
    const std::optional<std::string> raw = object ? object->objectRecord().rawSource() : std::nullopt;
    if (!raw || raw->empty())
        return;
    miravolt_api::AssetInspectionEntity entity;
    // Unreadable JSON must not stop the page from being built: the error is logged, this tab is
    // left out and the remaining candidates still run.
    try {
        meta::mergeMessageFromJsonText(*raw, entity);
    } catch (const std::exception &error) {
        meta::debugLog().debug(std::string("Failed to add related items tab. Could not read entity data, err: ") +
                               error.what());
        return;
    }
    // The order of the parameters matters: the asset is the first, the standard inspection the
    // second. The title names the history, while the id stays the one build() looks for.
    query::ContextQuery::ContextOptions options;
    miravolt_api::ObjectKey asset;
    asset.set_objecttype(miravolt_api::ObjectType_Asset);
    asset.set_int32value(entity.assetid());
    miravolt_api::ObjectKey standard;
    standard.set_objecttype(miravolt_api::ObjectType_StandardInspection);
    standard.set_int32value(entity.stdinspectionid());
    options.parameterObjectKey = asset;
    options.parameterObjectKey2 = standard;
    appendList(objectTypeIconOf(miravolt_api::ObjectType_AssetInspection),
               query::ContextQuery::forContext("AssetInspectionHistoryForAsset", std::move(options)),
               builder_tabs::inspectionHistory, std::string(builder_tabs::assetInspections));
}

// Only a saved contractor whose ParentID reads as 0 gets this tab, that is, one without a parent.
// With ParentID 15, or with no such form item, there is none.
void ObjectViewBuilder::appendSubContractorTab()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_Contractor || isNewObject())
        return;
    const std::optional<meta::LooseValue> parent = formItemValue(m_controller, "ParentID");
    if (!parent || record::looseObjectId(*parent) != std::optional<std::int32_t>(0))
        return;
    PageRecordController *controller = &m_controller;
    const miravolt_api::ObjectKey key = objectKey();
    append(builder_tabs::subContractors, builder_tabs::subContractors, materialIconOf("group"),
           [controller, key](QWidget *parent) {
               return makeDedicatedView(dedicated_views::contractorPage, {controller, key, std::nullopt}, parent);
           });
}

void ObjectViewBuilder::appendDocumentTab()
{
    const miravolt_api::ObjectKey key = objectKey();
    if (!hasDocumentList(key.objecttype()))
        return;
    if (m_isPreviewDialog)
        appendPlaceholder(builder_tabs::documents, builder_tabs::documents, materialIconOf("library_books"));
    if (newObjectBlocked() || !m_environment.hasConfiguredDocuments())
        return;
    PageRecordController *controller = &m_controller;
    append(builder_tabs::documents, builder_tabs::documents, materialIconOf("library_books"),
           [controller, key](QWidget *parent) {
               return makeDocumentDescriptionPage({controller, key, std::nullopt}, parent);
           });
}

void ObjectViewBuilder::appendRelatedActions()
{
    if (newObjectBlocked() || objectKey().objecttype() != miravolt_api::ObjectType_Request)
        return;
    appendList(imageIconOf("images/icons/action.png"), contextWith("ActionsRelatedToRequest", objectKey()),
               builder_tabs::actions);
}

// Starts the first check only; later ones come from build() directly. The started flag is needed
// because the tab appears after the coroutine has finished: until then its id is missing from
// m_tabs and every build would call this again. A preview of an action or defect gets just a
// placeholder and no check.
void ObjectViewBuilder::appendRelatedItemsTab()
{
    if (m_relatedItemsTabStarted)
        return;
    const ObjectType type = objectKey().objecttype();
    if (m_isPreviewDialog && (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect)) {
        appendPlaceholder(builder_tabs::relatedItems, builder_tabs::relatedItems, materialIconOf("list_alt"));
        return;
    }
    m_relatedItemsTabStarted = true;
    m_actionType = actionTypeValue();
    if (newObjectBlocked())
        return;
    startRelatedItems();
}

void ObjectViewBuilder::startRelatedItems()
{
    // One step at a time; a request while it waits makes it read the record once more.
    if (m_relatedRunning) {
        m_relatedPending = true;
        return;
    }
    m_relatedRunning = true;
    shell::runDetached(runRelatedItems());
}

QCoro::Task<void> ObjectViewBuilder::runRelatedItems()
{
    // Declared outside the loop because only the result of the last pass is placed; earlier passes
    // are overwritten.
    std::vector<RelatedSection> sections;
    do {
        // Cleared before the wait, so that a request arriving during it is still seen by the
        // loop's condition. Three requests during one wait set the same flag and cost one extra
        // pass, not three.
        m_relatedPending = false;
        // A builder gone meanwhile (its page closed) is not touched again.
        if (!co_await meta::delay(meta::Duration::zero(), this))
            co_return;
        const RelatedItemsInputs inputs = relatedInputs();
        sections = relatedItemSections(inputs);
        // From 4.4.3 on, sections that are not configured for this record are dropped. If that
        // removes all of them, the empty result takes the tab away.
        if (m_environment.apiAtLeast("4.4.3"))
            std::erase_if(sections, [&](const RelatedSection &section) { return !isSectionConfigured(inputs, section); });
    } while (m_relatedPending);
    // Must be cleared before placing: that emits changed(), and a listener may call build() and
    // ask for a new check. With the flag still set, the request would only be marked as pending,
    // with no loop left to serve it.
    m_relatedRunning = false;
    placeRelatedItems(std::move(sections));
}

// Puts the outcome of a check into m_tabs. Equal sections leave the existing tab and its widget
// alone, no sections remove it, and anything else replaces it. changed() is emitted only when
// m_tabs was in fact altered.
void ObjectViewBuilder::placeRelatedItems(std::vector<RelatedSection> sections)
{
    const bool present = std::any_of(m_tabs.begin(), m_tabs.end(),
                                     [](const BuiltTab &tab) { return tab.id == builder_tabs::relatedItems; });
    if (present && !sections.empty() && sameSections(sections, m_relatedSections))
        return;
    // The new list is put together in a copy and moved into m_tabs just before changed(), so
    // listeners see the finished state.
    std::vector<BuiltTab> next = m_tabs;
    std::erase_if(next, [](const BuiltTab &tab) { return tab.id == builder_tabs::relatedItems; });
    m_relatedSections.clear();
    if (sections.empty()) {
        // A later build tries again.
        m_relatedItemsTabStarted = false;
        if (present) {
            m_tabs = std::move(next);
            Q_EMIT changed();
        }
        return;
    }
    // Kept for comparison with the next check; the content callback holds a separate copy, so
    // clearing or replacing this one does not affect a view built later.
    m_relatedSections = sections;
    const std::vector<RelatedSection> shown = std::move(sections);
    BuiltTab tab = m_buildView(m_controller, builder_tabs::relatedItems, builder_tabs::relatedItems,
                               materialIconOf("list_alt"),
                               [shown](QWidget *parent) -> QWidget * { return new RelatedItemsView(shown, parent); });
    // A replaced tab has the same id and title as the one before it, so the rising version is what
    // shows that its content is new.
    tab.version = m_nextVersion++;
    // The position is fixed by the documents tab and not by when the check finished: form,
    // documents, map becomes form, documents, related items, map. Without a documents tab it goes
    // last.
    const auto documents = std::find_if(next.begin(), next.end(),
                                        [](const BuiltTab &t) { return t.id == builder_tabs::documents; });
    if (documents == next.end())
        next.push_back(std::move(tab));
    else
        next.insert(documents + 1, std::move(tab));
    m_tabs = std::move(next);
    Q_EMIT changed();
}

void ObjectViewBuilder::appendCategories()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_Contractor)
        return;
    PageRecordController *controller = &m_controller;
    const miravolt_api::ObjectKey key = objectKey();
    append(builder_tabs::actionCategories, builder_tabs::actionCategories, materialIconOf("workspaces"),
           [controller, key](QWidget *parent) {
               return makeDedicatedView(dedicated_views::actionCategoriesForContractor, {controller, key, std::nullopt},
                                        parent);
           });
}

// Stricter than the documents tab: offline mode rules out the real diary tab for every object, not
// just for new ones, and a new object has none even offline.
void ObjectViewBuilder::appendDiaryNoteTab()
{
    const miravolt_api::ObjectKey key = objectKey();
    if (!hasDiary(key.objecttype()))
        return;
    if (m_isPreviewDialog)
        appendPlaceholder(builder_tabs::diaryNotes, builder_tabs::diaryNotes, materialIconOf("library_books"));
    if (isNewObject() || m_environment.offline())
        return;
    PageRecordController *controller = &m_controller;
    append(builder_tabs::diaryNotes, builder_tabs::diaryNotes, materialIconOf("library_books"),
           [controller, key](QWidget *parent) {
               return makeDedicatedView(dedicated_views::diaryNoteList, {controller, key, std::nullopt}, parent);
           });
}

void ObjectViewBuilder::appendStandardActionsTab()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_AssetType)
        return;
    appendList(imageIconOf("images/icons/action.png"),
               contextWith("StandardActionsAvailableForAssetType", objectKey()), builder_tabs::standardActions);
}

void ObjectViewBuilder::appendStandardDefectsTab()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_AssetType)
        return;
    appendList(imageIconOf("images/icons/defect.png"),
               contextWith("StandardDefectsAvailableForAssetType", objectKey()), builder_tabs::standardDefects);
}

void ObjectViewBuilder::appendStandardInspectionsTab()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_AssetType)
        return;
    appendList(objectTypeIconOf(miravolt_api::ObjectType_StandardInspection),
               contextWith("StandardAssetInspectionsAvailableForAssetType", objectKey()),
               builder_tabs::standardInspections);
}

// Needs 4.3.0 in addition to the 4.0.2 that build() asks for, and a saved standard defect. The
// check for new objects ignores offline mode, unlike newObjectBlocked().
void ObjectViewBuilder::appendResponseTime()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_StandardDefect || !m_environment.apiAtLeast("4.3.0") ||
        isNewObject())
        return;
    PageRecordController *controller = &m_controller;
    const miravolt_api::ObjectKey key = objectKey();
    append(builder_tabs::responseTimes, builder_tabs::responseTimes, materialIconOf("view_timeline"),
           [controller, key](QWidget *parent) {
               // The grid's edits are the record's: leaving asks about them as the form does.
               return ObjectPageDependencies::current().recordWillPop(
                   *controller, [controller, key](QWidget *guardParent) {
                       return makeDedicatedView(dedicated_views::responseTime, {controller, key, std::nullopt},
                                                guardParent);
                   },
                   parent);
           });
}

void ObjectViewBuilder::appendRepeatableActionsTab()
{
    const miravolt_api::ObjectKey key = objectKey();
    if (key.objecttype() != miravolt_api::ObjectType_Action)
        return;
    if (m_isPreviewDialog)
        appendPlaceholder(builder_tabs::actionDates, builder_tabs::actionDates, materialIconOf("pending_actions"));
    // Reads the field just as build() does when it removes this tab. Keep the two in step: if one
    // accepted a value the other rejects, the tab would be dropped and added again on every build.
    const record::ObjectRecordState::Ptr object = record::ObjectRecordState::cast(m_controller.currentState());
    const meta::LooseValue repeatable = object ? object->objectRecord()["Repeatable"] : meta::LooseValue();
    const auto *repeating = std::get_if<bool>(&repeatable);
    if (!repeating || !*repeating)
        return;
    PageRecordController *controller = &m_controller;
    append(builder_tabs::actionDates, builder_tabs::actionDates, materialIconOf("pending_actions"),
           [controller, key](QWidget *parent) {
               return makeDedicatedView(dedicated_views::repeatableActionsDataTable, {controller, key, std::nullopt},
                                        parent);
           });
}

// Compares the user's contractor id with both contractor fields of the action; one match is
// enough. For user 12, ContractorID 7 and SubContractorID 12 give true. It is false for users who
// are not contractors, so it cannot serve alone as a test for showing something.
bool ObjectViewBuilder::isActionAssignedToContractor() const
{
    if (!m_environment.isUserContractor() || objectKey().objecttype() != miravolt_api::ObjectType_Action)
        return false;
    const int user = m_environment.userContractorId();
    const std::optional<std::int32_t> contractor = formItemKeyId(m_controller, "ContractorID");
    const std::optional<std::int32_t> subContractor = formItemKeyId(m_controller, "SubContractorID");
    return (contractor && *contractor == user) || (subContractor && *subContractor == user);
}

// Contractors see the costs only of actions assigned to them, other users those of every action.
// The user kind is tested first because the assignment check would answer false for everyone who
// is not a contractor. Standard actions show the tab to all.
bool ObjectViewBuilder::showEstimateAndCostTab() const
{
    switch (objectKey().objecttype()) {
    case miravolt_api::ObjectType_Action:
        return m_environment.isUserContractor() ? isActionAssignedToContractor() : true;
    case miravolt_api::ObjectType_StandardAction:
        return true;
    default:
        return false;
    }
}

void ObjectViewBuilder::appendEstimateAndCostTab()
{
    if (!showEstimateAndCostTab())
        return;
    PageRecordController *controller = &m_controller;
    const miravolt_api::ObjectKey key = objectKey();
    // Copied so that the content callback does not reach back into the builder. It is asked when
    // the content is made, with the actual parent widget, so the layout follows the window the tab
    // is shown in.
    const auto workstation = m_environment.workstation;
    append(builder_tabs::estimatesAndCosts, builder_tabs::estimatesAndCosts, materialIconOf("monetization_on"),
           [controller, key, workstation](QWidget *parent) -> QWidget * {
               auto *container = new QWidget(parent);
               auto *layout = new QVBoxLayout(container);
               layout->setContentsMargins(0, 0, 0, 0);
               const char *view = workstation(parent) ? dedicated_views::estimatesAndCostsForWorkStation
                                                      : dedicated_views::estimatesAndCostsForMobile;
               layout->addWidget(makeDedicatedView(view, {controller, key, std::nullopt}, container));
               return container;
           });
}

// The tab exists for assets, actions, requests and defects only, yet build() lists it for every
// type and relies on the type check here.
void ObjectViewBuilder::appendMapTab()
{
    const miravolt_api::ObjectKey key = objectKey();
    const ObjectType type = key.objecttype();
    const std::string id = mapTabId(type);
    if (m_isPreviewDialog && (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect))
        appendPlaceholder(id, id, materialIconOf("location_pin"));
    if (newObjectBlocked())
        return;
    if (type != miravolt_api::ObjectType_Asset && type != miravolt_api::ObjectType_Action &&
        type != miravolt_api::ObjectType_Request && type != miravolt_api::ObjectType_Defect)
        return;
    PageRecordController *controller = &m_controller;
    const auto apiAtLeast = m_environment.apiAtLeast;
    append(id, id, materialIconOf("location_pin"), [controller, key, apiAtLeast](QWidget *parent) {
        // The parent asset's layer only for the servers that list it that way.
        std::optional<query::ContextQuery> parentQuery;
        // The lower bound is inclusive and the upper one exclusive: 4.0.2 and 4.1.0 get the parent
        // query, 4.2.0 does not. The versions are compared when the content is made, not when the
        // tab is added.
        if (apiAtLeast("4.0.2") && !apiAtLeast("4.2.0"))
            parentQuery = mapTabFindParentQuery(key);
        return makeDedicatedView(dedicated_views::objectMap, {controller, key, parentQuery}, parent);
    });
}

// Shown for asset types from 4.4.2 on. A new asset type gets it only in offline mode, by the rule
// of newObjectBlocked().
void ObjectViewBuilder::appendSecurityTab()
{
    if (objectKey().objecttype() != miravolt_api::ObjectType_AssetType || !m_environment.apiAtLeast("4.4.2") ||
        newObjectBlocked())
        return;
    PageRecordController *controller = &m_controller;
    const miravolt_api::ObjectKey key = objectKey();
    append(builder_tabs::security, builder_tabs::security, securityIcon(), [controller, key](QWidget *parent) {
        return makeDedicatedView(dedicated_views::securityPage, {controller, key, std::nullopt}, parent);
    });
}

} // namespace pages

#include "moc_object_view_builder.cpp"
