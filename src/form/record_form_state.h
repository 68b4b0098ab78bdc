#pragma once

// The state of one record form, without widgets: it follows the controller's notifications,
// loads once the controller has loaded, recomputes the visible items at every later
// notification (telling whether the form draws them otherwise), collapses and expands groups
// (kept per object type in the device preferences) and runs the refresh action.

#include "form/form_controller.h"
#include "form/record_form_rules.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace form {

class RecordFormState final : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The session facts, read at every refresh (default: the session store's).
        std::function<FormSessionFacts()> sessionFacts;
        // The asset header of an action's "AssetID" (default: record::fetchHeader, reloaded).
        AssetHeaderFetch fetchAssetHeader;
    };

    RecordFormState(std::shared_ptr<FormController> controller, RecordFormInputs inputs,
                    std::function<void()> requestRebuild = {}, Services services = {}, QObject *parent = nullptr);
    ~RecordFormState() override;

    // Subscribes to the controller and handles its state once.
    void start();
    // Ends the subscription; a refresh still running afterwards changes nothing.
    void dispose();

    const std::shared_ptr<FormController> &controller() const { return m_controller; }
    const RecordFormInputs &inputs() const { return m_inputs; }
    bool isLoaded() const { return m_loaded; }
    // None until the first refresh (and while there are no form items).
    const std::optional<std::vector<record::FormItemData>> &visibleItems() const { return m_visible; }
    std::shared_ptr<record::FormItemCollection> formItems() const { return m_items; }
    // The message of a load that failed and left the form without fields; none otherwise.
    std::optional<std::string> loadFailureText() const;
    // The message of the controller's last reload when it failed (the record shown is then the
    // one loaded before it); none once a later state of the record carries no failure, or a
    // save starts (a save's failure is told by its own error dialog).
    const std::optional<std::string> &refreshFailureText() const { return m_refreshFailure; }
    bool valuationAssetOfAction() const { return m_valuationAssetOfAction; }
    FormSessionFacts sessionFacts() const;
    // The rules over the current record and form items.
    RecordFormRules rules(const FormSessionFacts &facts) const;

    bool compactView() const { return m_compactView; }
    bool multiColumn() const { return m_multiColumn; }
    double fontSize() const { return m_fontSize; }

    // The controller's notification.
    void onUpdated();
    QCoro::Task<void> load();
    QCoro::Task<void> refreshItems();
    // "Refresh": without field values the owner rebuilds; else the controller reloads.
    void onRefresh();
    // A pull: "Refresh", unless the refresh of an earlier pull still runs. A pull's refresh runs
    // until its own reload has ended (a pull while a reload runs queues one more behind it)
    // and the controller's state has no operation running (the reloaded record, or the load's
    // failure); where the controller cannot tell when its reload ends, until the first state
    // told since the pull without one. True when it started one.
    bool pullToRefresh();
    bool pullRefreshing() const { return m_pullRefreshing; }
    // Replaces the field filter and, once loaded, computes the visible items again. Fields an
    // earlier filter hid show again when the new one names no caption.
    void setFilteredFormFieldsMap(std::optional<QList<QVariantMap>> filter);

    void collapseAllGroups();
    void expandAllGroups();
    void toggleCollapsedStateForEntireForm();
    void toggleCollapsedStateForFormGroup(const std::string &formId, const std::string &name);

Q_SIGNALS:
    // The visible items changed as the form draws them (headers, their states, the fields'
    // places and widths), or there are none.
    void visibleItemsChanged();
    // The visible items were computed again and are drawn as before.
    void visibleItemsRenewed();
    // A pull's refresh started or ended.
    void pullRefreshingChanged(bool refreshing);
    // The reload's failure text changed.
    void refreshFailureChanged();

private:
    QCoro::Task<bool> valuationAssetOf(std::int32_t assetId);
    void afterCollapsing();
    // Follows the controller's reloads: a state with the load running, then the state after it.
    void followReload();
    // Waits for the pull's own reload, then ends the pull where the state allows.
    QCoro::Task<void> followPullReload(meta::Completion<> done);
    // Ends the pull once its reload has ended and the current state has no operation.
    void endPullWhenSettled();

    std::shared_ptr<FormController> m_controller;
    RecordFormInputs m_inputs;
    std::function<void()> m_requestRebuild;
    Services m_services;
    std::shared_ptr<record::FormItemCollection> m_items;
    std::optional<std::vector<record::FormItemData>> m_visible;
    std::map<std::int32_t, bool> m_valuationByAsset;
    int m_subscription = -1;
    std::uint64_t m_generation = 0;
    bool m_loaded = false;
    bool m_disposed = false;
    bool m_valuationAssetOfAction = false;
    // The rules hid a contractor's actual cost when the items were last told (the groups'
    // bottom margins follow it).
    bool m_hidesActualCost = false;
    bool m_pullRefreshing = false;
    // The pull's own reload has ended (true at once where the controller cannot tell), and a
    // state has been told since the pull.
    bool m_pullReloaded = false;
    bool m_pullNoticed = false;
    std::uint64_t m_pullGeneration = 0;
    // The controller's current state carries its load's operation.
    bool m_reloading = false;
    std::optional<std::string> m_refreshFailure;
    bool m_compactView = false;
    bool m_multiColumn = false;
    double m_fontSize = 14;
};

} // namespace form
