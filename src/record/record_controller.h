#pragma once

// The controller of one open record: an object on an object page or the working copy of a
// command form. It loads the record through a record model, builds its form description,
// publishes every state it derives to the record store and takes back what the store reports
// for its key by the counter rule (higher taken, equal ignored, lower refused, counter 1
// always taken). It runs the field commands that react to changed fields, reloads when the
// object's server job ends, and makes a loaded object the current and recently viewed one.
//
// Besides the held state (the last one taken, which the counter rule compares against) it
// keeps the newest state of its record: the held state, or a state it published since whose
// counter is higher. Edits, the closing publish of the field commands and the load all start
// from the newest one, so no edit is lost while a report is still on its way.

#include "record/controller_seams.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "record/record_model.h"
#include "record/record_store_access.h"

#include "meta/records/record_controller.h"
#include "meta/results/result.h"
#include "meta/runtime/async.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace record {

class RecordController final : public QObject,
                               public meta::RecordController,
                               public std::enable_shared_from_this<RecordController> {
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<RecordController>;

    // Starts from the not-loaded state of `key`, subscribes to the record store, the network
    // status and the object's job monitor, and refreshes at once. Pages pass their own
    // context as both contexts.
    static Ptr create(UiContext *context, const meta::RecordKey &key, RecordServiceWrapper recordService,
                      UiContext *commandContext, std::function<void()> onCleared = {});
    // The record of a multiple selection: follows the SelectionSource provided above
    // `context` (each change re-keys the held state), without a job monitor.
    static Ptr forMultiple(UiContext *context, const meta::RecordKey &key, RecordServiceWrapper recordService,
                           UiContext *commandContext);
    ~RecordController() override;

    // meta::RecordController. currentState() answers the newest state of the record.
    meta::RecordStatePtr currentState() const override;
    RecordModel *model() const override { return m_recordModel.get(); }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override;
    void markAsDirty(const meta::Field &field, bool dirty) override;
    bool hasRunningJob() const override;
    void refresh() override { refresh(nullptr); }
    int subscribe(std::function<void()> listener) override;
    void unsubscribe(int subscription) override;
    // Keeps `state` as the newest one when it is newer, then dispatches it to the store.
    void publish(meta::RecordStatePtr state) override;

    // Reloads and rebuilds the record from `from` (under its key, which a save may have
    // changed), else from the store's state of the key.
    // Returns at once; dropped after dispose. A call while a refresh runs makes one more
    // run after it (from the last `from` given meanwhile, else from the state the running one
    // gave), however many calls come meanwhile; refreshDone then completes after that one.
    void refresh(ObjectRecordState::Ptr from);

    // Calls `op` with the newest state when it is an object state (a command form: nothing).
    // `op` starts its work and returns.
    void runOp(const std::function<void(ObjectRecordState::Ptr state)> &op);
    // Opens the object page of `key`'s object in place of the current page (title "", no
    // type parameter), in the command context.
    void reOpen(const meta::RecordKey &key);

    // Takes a state the store reports for the record by the counter rule: ignored while
    // disposed or handling changed fields and at the held counter; counter 1 always taken; a
    // lower counter refused with a record error; another key taken only when it is an
    // existing item; a Cleared report only marks the record cleared. A taken state tells the
    // listeners and starts the field commands of its changed fields; an edit with none to run
    // (and no rebuild of the form) tells them once, of the edit with its dirty mark cleared.
    void setState(const meta::RecordStatePtr &reported);

    // The state last taken (the counter rule's reference).
    const meta::RecordStatePtr &heldState() const { return m_state; }
    const meta::RecordKey &recordKey() const { return m_state->recordKey(); }
    const miravolt_api::ObjectKey &objectKey() const { return recordKey().objectKey(); }
    // The key is an existing or a new item (it depends on the key only).
    bool loaded() const;
    // The current state has an operation running.
    bool isBusy() const;
    // The current state is an object state with dirty changes.
    bool isDirty() const;
    // The pending changes of the current object record; none for a command form.
    std::optional<std::size_t> nChanges() const;
    // The current object record; std::logic_error for a command form.
    const meta::Record &recordData() const;
    // The description of the last successful build; none before one or after a failed one.
    const std::optional<meta::Result<RecordFormDescription>> &buildResult() const { return m_buildResult; }
    // The field items of the description in buildResult; null without one.
    const FormItemCollection *formItemCollection() const;
    // "<type name>_form_hidden_groups".
    std::string formHiddenGroupsKey() const;
    // Reads the form's collapsed groups into hiddenGroups; a stored value that is not a list
    // of texts is printed and leaves them as they were.
    QCoro::Task<void> setPreferencesForExcludeCollapseGroups();
    const std::optional<std::set<std::string>> &hiddenGroups() const { return m_hiddenGroups; }
    // The header that classifies the object (from API 4.3.4), read after each load.
    const std::optional<miravolt_api::ObjectHeader> &header() const { return m_header; }
    // The record that applyNew receives: online the description's; offline the state's when
    // it holds values, else the description's.
    meta::Record fetchRecord(const ObjectRecordState &state, const RecordFormDescription &description) const;

    bool refreshing() const { return m_refreshing; }
    bool disposed() const { return m_disposed; }
    bool cleared() const { return m_cleared; }
    bool handlingDirtyFields() const { return m_handlingDirtyFields; }
    const std::vector<meta::Field> &dirtyFields() const { return m_dirtyFields; }
    const std::optional<miravolt_api::JobKey> &runningJobKey() const { return m_runningJobKey; }
    UiContext *context() const { return m_context; }
    UiContext *commandContext() const { return m_commandContext; }
    SelectionSource *multipleSelectionController() const { return m_selection; }
    JobMonitor *jobMonitor() const { return m_jobMonitor.get(); }
    // Completes when the refresh running now has ended, with the one more that calls made
    // meanwhile; at once when none runs.
    meta::Completion<> refreshDone() const;

    // Once: back to the not-loaded state, then stops following the store, the selection and
    // the network, disposes the model and the job monitor and drops the listeners.
    void dispose();

    // The hash code the console lines show, and "RecordController#<5 hex digits>(<state>)".
    std::size_t hashCode() const;
    std::string toString() const;

Q_SIGNALS:
    // After every notification of the listeners.
    void changed();
    // Once, when dispose starts.
    void disposing();

private:
    RecordController(UiContext *context, const meta::RecordKey &key, RecordServiceWrapper recordService,
                     UiContext *commandContext, std::function<void()> onCleared);
    void start(bool withJobMonitor);

    void resetState(const meta::RecordKey &key);
    void take(const meta::RecordStatePtr &state);
    // The newest state of the record: the one kept, or the store's active copy when that is
    // newer (unless it is `staleStoreCopy`).
    meta::RecordStatePtr newestState(const meta::RecordStatePtr &staleStoreCopy = nullptr) const;
    void notifyListeners();

    QCoro::Task<void> runRefresh(ObjectRecordState::Ptr from);
    QCoro::Task<void> loadAndBuild(ObjectRecordState::Ptr from);
    QCoro::Task<meta::RecordStatePtr> buildRecord(std::shared_ptr<RecordModel> model,
                                                  meta::RecordStatePtr staleStoreCopy = nullptr);
    store::StateReader objectReader(const meta::RecordKey &key) const;
    // What a load hands the store: the stash form of `state`, or, while the record's stash row
    // does not read, `state` unstashed, so that the row is kept.
    meta::RecordStatePtr forTheStore(const meta::RecordStatePtr &state) const;

    void onData();
    void toggleBusy();
    QCoro::Task<void> handleDirtyFields();
    // Whether the round of handleDirtyFields for the state taken runs something (a field
    // command of a changed field, the form built again). Without, it ends at once with the
    // state's dirty mark cleared.
    bool dirtyRoundRunsSomething() const;
    void runFieldCommands(const meta::Field &field);
    // The model's listener: the record built again for the model's new form, unless a round
    // of field commands or a refresh runs (which build it themselves).
    void selectModel(const meta::RecordKey &key);
    QCoro::Task<void> rebuildForNewForm();
    void markAsCleared();
    void jobStateChanged();
    void onConnectedEvent(bool connected);
    void updateRecordKey(const meta::RecordKey &key);

    RecordServiceWrapper m_recordService;
    std::shared_ptr<RecordModel> m_recordModel;
    std::optional<meta::Result<RecordFormDescription>> m_buildResult;
    QPointer<UiContext> m_context;
    QPointer<UiContext> m_commandContext;
    std::function<void()> m_onCleared;
    QMetaObject::Connection m_storeSubscription;
    QMetaObject::Connection m_connectedSubscription;
    QMetaObject::Connection m_selectionSubscription;
    std::optional<miravolt_api::ObjectHeader> m_header;
    bool m_refreshing = false;
    std::unique_ptr<JobMonitor> m_jobMonitor;
    QPointer<SelectionSource> m_selection;
    std::optional<meta::Completion<>> m_refreshCompleter;
    // A refresh was asked for while one ran; the state to start from, when one was given.
    bool m_refreshAgain = false;
    ObjectRecordState::Ptr m_refreshAgainFrom;
    std::optional<meta::Completion<>> m_busyCompleter;
    bool m_disposed = false;
    bool m_cleared = false;
    meta::RecordStatePtr m_state;
    // While a load holds its own state: the copy it started from. The store may report that
    // copy again meanwhile (a change of another record, a late report of the write that led
    // to the load); it is older than the load's state but not out of order.
    meta::RecordStatePtr m_loadBase;
    meta::RecordStatePtr m_newest;
    meta::RecordStatePtr m_lastPublished;
    // The state every listener and the changed signal were told of last, while it is the newest.
    meta::RecordStatePtr m_toldOf;
    std::vector<meta::Field> m_dirtyFields;
    bool m_handlingDirtyFields = false;
    std::optional<std::set<std::string>> m_hiddenGroups;
    std::optional<miravolt_api::JobKey> m_runningJobKey;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

// The record error of a record whose stash row does not read.
extern const char *const unreadableStashedEditText;

// The result of a build that failed, for the state it was built from: not stashed, the
// operation dropped, the result cleared and the dirty changes undone; then a general
// loading failure gives PendingNetworkConnectivity, any other
// BusinessRuleViolationOrServerFailure. Without a failure, the result is cleared.
meta::RecordStatePtr setResult(const meta::RecordStatePtr &state, const meta::FailurePtr &failure);

// Makes a loaded object the current one and pins it as recently viewed (most types); a
// not-found failure forgets its pinned entries instead.
void setAsActiveIfObject(const meta::RecordStatePtr &state);

// Completes with true once the controller is loaded (at once for an existing or new key),
// with false when it is disposed, or `owner` destroyed, first.
meta::Completion<bool> whenLoaded(const RecordController::Ptr &controller, const QObject *owner = nullptr);

} // namespace record
