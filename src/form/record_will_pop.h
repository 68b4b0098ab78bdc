#pragma once

// The leave guard of a record view. The view never closes by itself: every way its page
// closes (a tab's close button, "Close All Tabs", the close navigation, Esc, the window's
// close) asks the guard first. With unsaved changes it asks "Discard", "Stash" or "Save";
// without changes it settles and unloads the record's state and closes the page; offline the
// shared handling of changes takes over.

#include "form/record_page_rules.h"

#include "meta/records/record_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace form {

// Saves the record through the save path; true once it has been saved (and the page may go),
// false when the save failed or none ran.
using RecordSubmitter =
    std::function<QCoro::Task<bool>(QWidget *context, std::shared_ptr<meta::RecordController> controller)>;
// The save path in force; by default none, which saves nothing and keeps the page open.
RecordSubmitter setRecordSubmitter(RecordSubmitter submitter);
const RecordSubmitter &recordSubmitter();

struct LeaveServices {
    // "You have unsaved changes" with "Discard", "Stash" and "Save"; none when dismissed by a
    // tap outside. Default: the message dialog.
    std::function<QCoro::Task<std::optional<LeaveDecision::Choice>>(QWidget *context)> ask;
    // Default: the installed record submitter.
    RecordSubmitter submit;
    // Default: the offline mode of the session.
    std::function<bool()> offline;
    // Default: the shared handling of changes in offline mode.
    std::function<QCoro::Task<void>(QWidget *context, const meta::RecordController &controller)> handleOffline;
    // Default: the close navigation.
    std::function<void(QWidget *context)> close;
};

// What a record view has to say about its record being left.
struct LeaveFacts {
    bool disposed = false;
    bool loaded = false;
};

class RecordWillPop final : public QWidget {
    Q_OBJECT
public:
    RecordWillPop(std::shared_ptr<meta::RecordController> controller, std::function<LeaveFacts()> facts, QWidget *child,
                  LeaveServices services = {}, QWidget *parent = nullptr);
    // The guard with its child made inside it (`makeChild` gets the guard as the parent): a
    // child made elsewhere and moved in is styled again with all in it.
    RecordWillPop(std::shared_ptr<meta::RecordController> controller, std::function<LeaveFacts()> facts,
                  const std::function<QWidget *(QWidget *parent)> &makeChild, LeaveServices services = {},
                  QWidget *parent = nullptr);
    ~RecordWillPop() override;

    // The guard of the page `page`: the first one inside it; null without one.
    static RecordWillPop *guardOf(QWidget *page);
    // Asks every guard inside `page`; true when the page may close now. A guard that asks a
    // question or closes its page itself answers false.
    static QCoro::Task<bool> mayClose(QWidget *page);

    // Handles one close request; true when the close may go ahead now (the page is closing
    // already, or the controller is gone); false when the guard took over.
    QCoro::Task<bool> requestClose();

    // The working copy holds at least one change.
    bool hasChanges() const;
    bool saving() const { return m_saving; }
    bool closing() const { return m_closing; }
    // The page around the guard closes by rules of its own, which have settled the record
    // already: the next close request lets it go without asking.
    void markClosing() { m_closing = true; }
    QWidget *child() const { return m_child; }

private:
    LeaveDecision decision() const;
    void closePage();
    QCoro::Task<void> answer(LeaveDecision::Choice choice);

    std::shared_ptr<meta::RecordController> m_controller;
    std::function<LeaveFacts()> m_facts;
    QPointer<QWidget> m_child;
    LeaveServices m_services;
    bool m_saving = false;
    bool m_closing = false;
    bool m_asking = false;
    bool m_handlingOffline = false;
};

// The settled state stored when a record without changes is left: an object record not
// stashed, without operation and result, then stashed with its no-error status; a command
// record without operation, stashed as modified for later with its result.
meta::RecordStatePtr settledLeaveState(const meta::RecordStatePtr &state);

} // namespace form
