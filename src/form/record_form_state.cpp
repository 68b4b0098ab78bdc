#include "form/record_form_state.h"

#include "form/record_form_layout.h"

#include "meta/records/record_state.h"
#include "meta/records/stash_status.h"
#include "meta/results/failure.h"
#include "meta/settings/preference_store.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/header_service.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace form {

namespace {

std::optional<std::string> failureText(const meta::RecordStatePtr &state)
{
    if (!state || !state->result() || !state->result()->isFailure())
        return std::nullopt;
    const meta::FailurePtr failure = state->result()->error();
    if (!failure)
        return std::nullopt;
    return failure->message().value_or(failure->toString());
}

// Whether a form draws `a` as it draws `b`: the same headers in the same states, the same fields
// in the same places and widths. A field's value and look are its row's own to follow.
bool drawnAlike(const std::vector<record::FormItemData> &a, const std::vector<record::FormItemData> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index() != b[i].index())
            return false;
        if (const auto *header = std::get_if<record::FormHeaderData>(&a[i])) {
            const auto &other = std::get<record::FormHeaderData>(b[i]);
            if (header->formId != other.formId || header->name != other.name || header->collapsed != other.collapsed ||
                header->isSubGroup != other.isSubGroup)
                return false;
            continue;
        }
        const auto &field = std::get<record::FormFieldData>(a[i]);
        const auto &other = std::get<record::FormFieldData>(b[i]);
        if (field.name() != other.name() || field.group() != other.group() || field.formId() != other.formId())
            return false;
        // The width follows the field's attribute alone: the same attribute, the same width.
        if (field.field().attribute() != other.field().attribute() &&
            RecordFormLayout::isFullWidthField(field) != RecordFormLayout::isFullWidthField(other))
            return false;
    }
    return true;
}

} // namespace

RecordFormState::RecordFormState(std::shared_ptr<FormController> controller, RecordFormInputs inputs,
                                 std::function<void()> requestRebuild, Services services, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_inputs(std::move(inputs)),
      m_requestRebuild(std::move(requestRebuild)), m_services(std::move(services))
{
    if (!m_services.sessionFacts)
        m_services.sessionFacts = [] { return FormSessionFacts::current(); };
    if (!m_services.fetchAssetHeader)
        m_services.fetchAssetHeader = [](std::int32_t id) {
            return record::fetchHeader(miravolt_api::ObjectType_Asset, id, true);
        };
    m_compactView = meta::getSetting(&meta::showCompactView).value_or(false);
    m_multiColumn = meta::getSetting(&meta::multiColumnLayoutSetting).value_or(false);
    m_fontSize = meta::getSetting(&meta::explorerFontSize).value_or(14.0);
}

RecordFormState::~RecordFormState() { dispose(); }

void RecordFormState::start()
{
    if (m_subscription >= 0 || m_disposed)
        return;
    QPointer<RecordFormState> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->onUpdated();
    });
    onUpdated();
}

void RecordFormState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
    m_subscription = -1;
}

FormSessionFacts RecordFormState::sessionFacts() const { return m_services.sessionFacts(); }

RecordFormRules RecordFormState::rules(const FormSessionFacts &facts) const
{
    return RecordFormRules(m_inputs, facts, m_controller->record(), m_items.get(), m_valuationAssetOfAction);
}

std::optional<std::string> RecordFormState::loadFailureText() const
{
    if (m_items && !m_items->fieldItems().empty())
        return std::nullopt;
    const std::shared_ptr<meta::RecordController> controller = m_controller->recordController();
    const meta::RecordStatePtr state = controller ? controller->currentState() : nullptr;
    if (!state || state->op())
        return std::nullopt;
    return failureText(state);
}

void RecordFormState::followReload()
{
    const std::shared_ptr<meta::RecordController> controller = m_controller->recordController();
    const meta::RecordStatePtr state = controller ? controller->currentState() : nullptr;
    std::optional<std::string> failure = m_refreshFailure;
    if (state && state->op()) {
        m_reloading = state->op()->status == meta::StashItemOperationStatus::Retrieving;
        if (!m_reloading)
            failure.reset();
    } else {
        // The failure a state carries without a reload before it (an edit made after a failed
        // reload) leaves the text as it is; a state without one ends it.
        std::optional<std::string> carried = failureText(state);
        if (m_reloading || !carried)
            failure = std::move(carried);
        m_reloading = false;
    }
    if (failure == m_refreshFailure)
        return;
    m_refreshFailure = std::move(failure);
    Q_EMIT refreshFailureChanged();
}

void RecordFormState::onUpdated()
{
    if (m_disposed)
        return;
    followReload();
    if (m_pullRefreshing) {
        m_pullNoticed = true;
        endPullWhenSettled();
    }
    if (m_loaded) {
        refreshItems();
    } else if (m_controller->loaded()) {
        m_loaded = true;
        load();
    }
}

QCoro::Task<void> RecordFormState::load()
{
    QPointer<RecordFormState> self(this);
    m_items = m_controller->formItemCollection();
    const FormSessionFacts facts = sessionFacts();
    rules(facts).applyFilteredFieldMaps();
    if (!m_items) {
        // A failed load builds no form: the form shows the failure rather than wait on.
        Q_EMIT visibleItemsChanged();
        co_return;
    }
    m_items->tabID = m_inputs.tabID;
    co_await m_controller->setPreferencesForExcludeCollapseGroups();
    if (!self || m_disposed)
        co_return;
    co_await refreshItems();
}

QCoro::Task<bool> RecordFormState::valuationAssetOf(std::int32_t assetId)
{
    // Asked once per asset; "Refresh" asks again.
    if (const auto known = m_valuationByAsset.find(assetId); known != m_valuationByAsset.end())
        co_return known->second;
    QPointer<RecordFormState> self(this);
    const FormSessionFacts facts = sessionFacts();
    const miravolt_api::ObjectType type = m_controller->record().recordKey().objectKey().objecttype();
    const bool valuation = co_await getIsValuationAssetForAction(type, facts, assetId, m_services.fetchAssetHeader);
    if (self)
        m_valuationByAsset[assetId] = valuation;
    co_return valuation;
}

QCoro::Task<void> RecordFormState::refreshItems()
{
    QPointer<RecordFormState> self(this);
    // Only the newest run sets the visible items: an older one finishing later would show
    // the items of an earlier load.
    const std::uint64_t generation = ++m_generation;
    const auto stale = [&] { return !self || m_disposed || generation != m_generation; };

    auto items = m_controller->formItemCollection();
    if (items)
        items->tabID = m_inputs.tabID;
    if (!m_controller->hiddenGroups()) {
        co_await m_controller->setPreferencesForExcludeCollapseGroups();
        if (stale())
            co_return;
    }
    const auto asset = recordObjectKey(m_controller->record(), "AssetID");
    if (asset && asset->objecttype() == miravolt_api::ObjectType_Asset) {
        const bool valuation = co_await valuationAssetOf(asset->int32value());
        if (stale())
            co_return;
        m_valuationAssetOfAction = valuation;
    }
    m_items = items;
    if (m_items) {
        if (const auto hidden = m_controller->hiddenGroups())
            m_items->collapsedGroups.insert(hidden->begin(), hidden->end());
    }
    const FormSessionFacts facts = sessionFacts();
    RecordFormRules formRules = rules(facts);
    formRules.applyAll();
    std::optional<std::vector<record::FormItemData>> visible;
    if (m_items)
        visible = m_items->buildVisibleItems();
    // Most notices (an edit, a save, a check-in) leave the items as the form draws them, and
    // each row follows its own field: the form is told of a change only then. The new items
    // are kept all the same, for the rows made later.
    const bool hidesCost = facts.userIsContractor && !formRules.isActionAssignedToContractor();
    const bool unchanged = m_visible && visible && !visible->empty() && hidesCost == m_hidesActualCost &&
                           drawnAlike(*visible, *m_visible);
    m_visible = std::move(visible);
    m_hidesActualCost = hidesCost;
    if (unchanged)
        Q_EMIT visibleItemsRenewed();
    else
        Q_EMIT visibleItemsChanged();
}

void RecordFormState::setFilteredFormFieldsMap(std::optional<QList<QVariantMap>> filter)
{
    // A filter with captions replaced the hidden fields by its own; without captions it leaves
    // them as they are, so those of the old filter are dropped here.
    const auto namesCaption = [](const std::optional<QList<QVariantMap>> &entries) {
        if (entries)
            for (const QVariantMap &entry : *entries)
                if (const QVariant caption = entry.value(QStringLiteral("caption")); caption.isValid() && !caption.isNull())
                    return true;
        return false;
    };
    const bool dropOld = namesCaption(m_inputs.filteredFormFieldsMap) && !namesCaption(filter);
    m_inputs.filteredFormFieldsMap = std::move(filter);
    if (m_disposed || !m_loaded)
        return;
    if (dropOld && m_items)
        m_items->clearHiddenFields();
    refreshItems();
}

void RecordFormState::onRefresh()
{
    if (m_disposed)
        return;
    if (m_controller->record().fields().size() == 0) {
        if (m_requestRebuild)
            m_requestRebuild();
        return;
    }
    m_valuationByAsset.clear();
    m_controller->refresh();
}

bool RecordFormState::pullToRefresh()
{
    if (m_disposed || m_pullRefreshing)
        return false;
    if (m_controller->record().fields().size() == 0) {
        onRefresh();
        return false;
    }
    // Set before the reload starts: the controller tells of the load's own state at once.
    m_pullRefreshing = true;
    m_pullReloaded = false;
    m_pullNoticed = false;
    Q_EMIT pullRefreshingChanged(true);
    onRefresh();
    // Asked after the refresh: a reload that ran already ends only after the pull's own.
    if (std::optional<meta::Completion<>> done = m_controller->refreshDone())
        followPullReload(std::move(*done));
    else
        m_pullReloaded = true;
    return true;
}

QCoro::Task<void> RecordFormState::followPullReload(meta::Completion<> done)
{
    QPointer<RecordFormState> self(this);
    const std::uint64_t generation = ++m_pullGeneration;
    try {
        co_await done;
    } catch (...) {
        // A reload's failure reaches the form through the controller's state.
    }
    if (!self || m_disposed || !m_pullRefreshing || generation != m_pullGeneration)
        co_return;
    m_pullReloaded = true;
    // The controller told of its reload's states before it ended.
    m_pullNoticed = true;
    endPullWhenSettled();
}

void RecordFormState::endPullWhenSettled()
{
    if (!m_pullRefreshing || !m_pullReloaded || !m_pullNoticed)
        return;
    const std::shared_ptr<meta::RecordController> controller = m_controller->recordController();
    const meta::RecordStatePtr state = controller ? controller->currentState() : nullptr;
    if (state && state->op())
        return;
    m_pullRefreshing = false;
    Q_EMIT pullRefreshingChanged(false);
}

void RecordFormState::afterCollapsing()
{
    m_visible = m_items->buildVisibleItems();
    Q_EMIT visibleItemsChanged();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Sorted, so that the stored list does not depend on the order of the set.
    std::set<std::string> names(m_items->collapsedGroups.begin(), m_items->collapsedGroups.end());
    for (const auto &name : names)
        list.push_back(name);
    const std::string key = m_controller->formHiddenGroupsKey();
    auto controller = m_controller;
    [](std::string key, nlohmann::ordered_json list, std::shared_ptr<FormController> controller) -> QCoro::Task<void> {
        co_await meta::preferencesStore().write(key, list);
        co_await controller->setPreferencesForExcludeCollapseGroups();
    }(key, std::move(list), controller);
}

void RecordFormState::collapseAllGroups()
{
    if (!m_items || m_items->fieldItems().empty())
        return;
    for (const auto &group : m_items->allGroups())
        m_items->collapsedGroups.insert(group);
    // The form items are shared by the forms of all the record's tabs: this form's tab first.
    m_items->tabID = m_inputs.tabID;
    afterCollapsing();
}

void RecordFormState::expandAllGroups()
{
    if (!m_items || m_items->fieldItems().empty())
        return;
    for (const auto &group : m_items->allGroups())
        m_items->collapsedGroups.erase(group);
    m_items->tabID = m_inputs.tabID;
    afterCollapsing();
}

void RecordFormState::toggleCollapsedStateForEntireForm()
{
    if (!m_items || m_items->fieldItems().empty())
        return;
    const auto groups = m_items->allGroups();
    if (m_items->collapsedGroups.size() == groups.size())
        m_items->collapsedGroups.clear();
    else
        m_items->collapsedGroups.insert(groups.begin(), groups.end());
    m_items->tabID = m_inputs.tabID;
    afterCollapsing();
}

void RecordFormState::toggleCollapsedStateForFormGroup(const std::string &, const std::string &name)
{
    if (!m_items)
        return;
    if (!m_items->collapsedGroups.erase(name))
        m_items->collapsedGroups.insert(name);
    m_items->tabID = m_inputs.tabID;
    afterCollapsing();
}

} // namespace form

#include "moc_record_form_state.cpp"
