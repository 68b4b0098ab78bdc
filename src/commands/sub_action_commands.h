#pragma once

// The commands over master actions and their sub-actions: Manage Sub Actions (a dialog that
// attaches actions to a master action and detaches them), and the rules of that dialog that
// need no widgets: the queries of its four lists, the saved action filters, adding and
// removing with their texts, the refresh counter and the height of its upper pane.

#include "commands/record_command.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace query {
class ContextQuery;
}

namespace commands {

// manage_sub_actions_command
RecordCommandPtr manageSubActionsForMasterAction();

// The dialog a Manage Sub Actions run opens.
struct ManageSubActionDialogRequest {
    std::int32_t masterActionId = 0;
    // The master action's asset; empty when the stored record names none.
    miravolt_api::ObjectKey assetKey;
    // Desktop layout: a modal dialog of the whole screen that a tap outside does not close.
    // Otherwise a page route named routeName.
    bool asDialog = true;

    static constexpr const char *routeName = "Manage Sub Actions";
    static constexpr const char *title = "Manage Master Action - Master Action";
};

namespace sub_actions {

inline constexpr double defaultUpperPaneHeight = 300;
inline constexpr double minimumPaneHeight = 150;
inline constexpr double dividerHeight = 12;

// The upper pane's height for the requested height and the height the two panes and the
// divider share: the request clamped to [150, available - 162]. Where the available height is
// under 312 the lower pane gives way: the upper pane keeps its 150.
double upperPaneHeight(double requested, double available);

// The tab keys and titles of the selection tabs, in order; each title is also its tooltip.
struct SelectionTab {
    const char *key;
    const char *title;
};
const std::vector<SelectionTab> &selectionTabs();

// The list of the current sub-actions of the master action.
query::ContextQuery currentActionsQuery(std::int32_t masterActionId);
// The first two tabs' lists: open actions of the asset (and of its children) that are neither
// master actions nor sub-actions yet.
query::ContextQuery actionsRelatedToAssetQuery(const miravolt_api::ObjectKey &assetKey);
query::ContextQuery actionsRelatedToAssetAndChildrenQuery(const miravolt_api::ObjectKey &assetKey);
// The filter tab's list of the saved filter; completed actions may show.
query::ContextQuery filterActionsQuery(const miravolt_api::Filter &filter);
// "Filtered Actions - " and the filter's name.
std::string filterActionsTitle(const miravolt_api::Filter &filter);

inline constexpr const char *savedFiltersKey = "Filters(Actions)";
inline constexpr const char *noFiltersText = "No filters available";
inline constexpr const char *chooseFilterText = "Please select a filter to view actions";
inline constexpr const char *filterHint = "Select filter";

} // namespace sub_actions

// The state of one Manage Sub Actions dialog: the saved filters and the chosen one, the
// refresh counter all four lists reload on, the requested upper pane height, and adding and
// removing the selected actions. The selection belongs to the screen, which hands its keys in
// selection order.
class ManageSubActionModel : public QObject {
    Q_OBJECT

public:
    explicit ManageSubActionModel(ManageSubActionDialogRequest request, QObject *parent = nullptr);
    ~ManageSubActionModel() override;

    const ManageSubActionDialogRequest &request() const;

    int refreshCounter() const;
    double requestedUpperHeight() const;
    // A drag of the divider by `dy` pixels: added to the request, which is not clamped.
    void dragDivider(double dy);
    double upperPaneHeight(double available) const;

    // The saved filters of the context "Actions", loaded once through their cached value;
    // none until they have loaded (or when the load failed).
    QCoro::Task<void> loadFilters();
    const std::optional<std::vector<miravolt_api::Filter>> &filters() const;
    // The filter tab's chooser text: "No filters available" while there are none, else empty.
    std::string filterChooserText() const;
    const std::optional<miravolt_api::Filter> &chosenFilter() const;
    void chooseFilter(std::optional<miravolt_api::Filter> filter);

    // Attaches (detaches) the action keys among `selected`; answers whether the call
    // succeeded. No action key: the information text and no call. A success raises the
    // refresh counter and posts its text; the screen then clears the selection. A failure
    // posts an UnknownErrorNotification.
    QCoro::Task<bool> addSubActions(std::vector<miravolt_api::ObjectKey> selected);
    QCoro::Task<bool> removeSubActions(std::vector<miravolt_api::ObjectKey> selected);

    static constexpr const char *nothingToAddText = "Please select at least one action to add.";
    static constexpr const char *nothingToRemoveText = "Please select at least one sub-action to remove.";
    static constexpr const char *addedText = "Sub-actions added successfully.";
    static constexpr const char *removedText = "Sub-actions removed successfully.";

Q_SIGNALS:
    void refreshCounterChanged(int counter);
    void requestedUpperHeightChanged();
    void filtersChanged();
    void chosenFilterChanged();

private:
    QCoro::Task<bool> change(bool add, std::vector<miravolt_api::ObjectKey> selected);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace commands
