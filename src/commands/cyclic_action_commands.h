#pragma once

// The cyclic actions of an asset: the asset form's "Cyclic Actions" (a dialog over the
// asset's active and available cycles with Start Cycle, Create, Remove and Edit Details), the
// details dialog that edits the schedule of several cycles, and the list commands "Create" and
// "Edit Details" over selected cycles. The rules of both dialogs live here without widgets:
// the pane sizes, the selection mapped to server keys, the four operations, the details'
// starting values and the one-after-another save with its summary.

#include "commands/record_command.h"

#include "meta/results/result.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace google::protobuf {
class Empty;
}

namespace miravolt_api {
class GetCyclicActionDetailsResponse;
}

namespace query {
class ContextQuery;
}

namespace commands {

// cyclic_actions_on_asset_form_command
RecordCommandPtr cyclicActionsForAssetForm();
// create_cyclic_actions_command
RecordCommandPtr createCyclicActionsCommand();
RecordCommandPtr editDetailsCyclicActionsCommand();

// The dialog an asset's "Cyclic Actions" opens.
struct CyclicActionDialogRequest {
    miravolt_api::ObjectKey assetKey;
    // Desktop: a modal dialog of the whole window that a tap outside does not close; else a
    // page route named routeName.
    bool asDialog = true;

    static constexpr const char *routeName = "Cyclic Actions";
    static constexpr const char *title = "Cyclic Actions";
};

// The details dialog ("Cyclic Action Details") over the cycles `cyclicActionKeys` (server
// keys) of the asset, showing `details` (those of the first); `onDone` runs after a save.
struct CyclicActionDetailsDialogRequest {
    std::shared_ptr<const miravolt_api::GetCyclicActionDetailsResponse> details;
    miravolt_api::ObjectKey assetKey;
    int count = 0;
    std::vector<miravolt_api::ObjectKey> cyclicActionKeys;
    std::function<void()> onDone;
};

// A list selection as the cyclic-action screens hand it over: the ticked selection keys and
// the server key of each (MultipleSelectionController::getApiKeysForSelection), in order.
struct CyclicActionSelection {
    std::vector<miravolt_api::ObjectKey> selected;
    std::vector<miravolt_api::ObjectKey> apiKeys;

    // The selected keys of type CyclicAction.
    int count() const;
    // The server keys of type CyclicAction, in selection order.
    std::vector<miravolt_api::ObjectKey> cyclicActionKeys() const;
};

namespace cyclic_actions {

inline constexpr double defaultUpperPaneHeight = 300;
inline constexpr double barHeight = 56;

// The upper pane's height for the requested height and the dialog body's height: the request
// clamped to [150, body - 162]. A body under 312 leaves no such range: the upper pane keeps
// its 150 and the lower pane takes what is left.
double upperPaneHeight(double requested, double body);

// The active cycles of the asset (without the server's default criteria) and the available
// ones (with them).
query::ContextQuery activeQuery(const miravolt_api::ObjectKey &assetKey);
query::ContextQuery availableQuery(const miravolt_api::ObjectKey &assetKey);

inline constexpr const char *activeTitle = "Active Cyclic Actions";
inline constexpr const char *availableTitle = "Available Cyclic Actions";
inline constexpr const char *upperBarTitle = "Cyclic Actions";

inline constexpr const char *nothingToStartText = "Please select at least one cyclic-action to start.";
inline constexpr const char *nothingToRemoveText = "Please select at least one cyclic-action to remove.";
inline constexpr const char *nothingToCreateText = "Please select at least one cyclic-action to create.";
inline constexpr const char *nothingToEditText = "Please select at least one cyclic action to edit.";
inline constexpr const char *startedText = "Cyclic-actions Added successfully.";
inline constexpr const char *removedText = "Cyclic-actions removed successfully.";
inline constexpr const char *createdSuffix = " Cyclic-action(s) created successfully.";
inline constexpr const char *detailsNotLoadedText = "Failed to load details";

// The list commands' texts.
inline constexpr const char *listNothingToCreateText = "Please select at least one cyclic action to create.";
inline constexpr const char *masterActionQuestion =
    "You have selected more than one cyclic actions.\nDo you wish to create a master action?";
inline constexpr const char *listCreatedText = "Cyclic action(s) created successfully";

// The asset of a list selection: the first selected CyclicAction key's integer value (the
// row's asset), else the caller's parent object key, else its object key.
miravolt_api::ObjectKey assetOfSelection(const std::vector<miravolt_api::ObjectKey> &selected,
                                         const meta::RecordKey &caller);

} // namespace cyclic_actions

// The state of one cyclic actions dialog: the refresh counter both lists reload on, the upper
// pane's height and the four operations over the selection the screen hands in. An operation
// answers whether the screen clears the selection.
class CyclicActionModel : public QObject {
    Q_OBJECT

public:
    explicit CyclicActionModel(CyclicActionDialogRequest request, QObject *parent = nullptr);
    ~CyclicActionModel() override;

    const CyclicActionDialogRequest &request() const { return m_request; }
    int refreshCounter() const { return m_refreshCounter; }
    double requestedUpperHeight() const { return m_requestedUpper; }
    // A drag of the handle by `dy` over a body `body` high: the shown height moves by `dy`
    // and stops at the bounds, so a drag back moves it again at once.
    void dragDivider(double dy, double body);
    double upperPaneHeight(double body) const;
    // Adds 1 to the refresh counter (both lists reload).
    void refresh();

    // StartCyclicAction for the asset and every selected cycle.
    QCoro::Task<bool> startCycles(CyclicActionSelection selection);
    // The first cycle's details give the AssetID; RemoveCyclicAction of every selected cycle.
    QCoro::Task<bool> removeCycles(CyclicActionSelection selection);
    // One action per selected cycle, one after another; then the dialog around `context`
    // closes once and each new action opens; one summary counts the creations.
    QCoro::Task<bool> createActions(QObject *context, CyclicActionSelection selection);
    // The first cycle's details, then the details dialog over every selected cycle; a save
    // there raises the refresh counter.
    QCoro::Task<void> editDetails(QObject *context, CyclicActionSelection selection);

Q_SIGNALS:
    void refreshCounterChanged(int counter);
    void requestedUpperHeightChanged();

private:
    // Runs `calls` (none: stopped without a word) in the exception guard; a success raises
    // the refresh counter and posts `doneText`, a failure is posted as an unknown error.
    QCoro::Task<bool> changeCycles(
        std::function<QCoro::Task<std::optional<meta::Result<google::protobuf::Empty>>>()> calls,
        const char *doneText);

    CyclicActionDialogRequest m_request;
    int m_refreshCounter = 0;
    double m_requestedUpper = cyclic_actions::defaultUpperPaneHeight;
};

// The state of one details dialog: the date text ("yyyy-MM-dd"), the change of the cycle
// length and the stopped choice, with what the rows show and the save.
class CyclicActionDetailsModel : public QObject {
    Q_OBJECT

public:
    explicit CyclicActionDetailsModel(CyclicActionDetailsDialogRequest request, QObject *parent = nullptr);
    ~CyclicActionDetailsModel() override;

    const CyclicActionDetailsDialogRequest &request() const { return m_request; }
    const miravolt_api::GetCyclicActionDetailsResponse &response() const;

    // "Editing 3 action cycles."
    QString heading() const;
    // "12.0 Months": the length as a real number, a blank and the unit.
    QString standardDurationText() const;
    QString unitText() const;
    QString workOrderFormat() const;
    QString standardAction() const;

    const QString &dateText() const { return m_date; }
    const QString &modifyDuration() const { return m_modifyDuration; }
    // "Yes" or "No".
    const QString &cycleStopped() const { return m_cycleStopped; }
    // The date field's text (the picker writes "yyyy-MM-dd").
    void setDateText(const QString &text);
    void setModifyDuration(const QString &text);
    void setCycleStopped(const QString &choice);
    // A picked date.
    void pickDate(const QDate &date);

    // Where the date picker starts: the date text, else `today`; and its bounds.
    QDate initialPickerDate(const QDate &today) const;
    static QDate firstPickerDate() { return QDate(1500, 1, 1); }
    static QDate lastPickerDate() { return QDate(2100, 1, 1); }

    // Loads and updates each cycle in turn, then calls the completion, `close`, waits 50 ms
    // and calls the completion again, and posts the summary; answers true. A date text that
    // does not read as a date posts an UnknownErrorNotification and answers false at once
    // (nothing called, nothing closed).
    QCoro::Task<bool> save(std::function<void()> close);

    static constexpr const char *allFailedText = "Failed to update cyclic actions.";

Q_SIGNALS:
    void changed();

private:
    CyclicActionDetailsDialogRequest m_request;
    QString m_date;
    QString m_modifyDuration;
    QString m_cycleStopped;
};

} // namespace commands
