/*
 * Decides what happens when a record page is asked to close, and carries it out in coroutines.
 * mayClose() finds the guard in a page and awaits requestClose(), which acts on a fresh snapshot
 * from decision(): let the close go, hand over to the offline handling, ask the user, or settle
 * the state and close. An answer from the user goes on to answer(), which stores or saves the
 * record before closing. The member flags tell a second request, arriving while the first is
 * suspended, what is already under way.
 */
#include "form/record_will_pop.h"

#include "api/helpers/offline_mode.h"
#include "meta/log/console.h"
#include "meta/records/record_state.h"
#include "record/command_state.h"
#include "store/record_store.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/dialogs/unsaved_changes.h"
#include "widgets/navigation/close_navigation.h"

#include <QVBoxLayout>

namespace form {

namespace {

RecordSubmitter &submitterSlot()
{
    static RecordSubmitter submitter;
    return submitter;
}

QCoro::Task<std::optional<LeaveDecision::Choice>> askUnsavedChanges(QWidget *context)
{
    // Shared with the button callbacks, which just note the choice; it is read once the dialog's
    // await is over. Ending without a button leaves it empty.
    auto choice = std::make_shared<std::optional<LeaveDecision::Choice>>();
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Discard"), [choice] { *choice = LeaveDecision::Choice::Discard; }},
                       {QStringLiteral("Stash"), [choice] { *choice = LeaveDecision::Choice::Stash; }},
                       {QStringLiteral("Save"), [choice] { *choice = LeaveDecision::Choice::Save; }}};
    co_await widgets::displayOptions(context, QStringLiteral("You have unsaved changes"), options);
    co_return *choice;
}

// Fills in just the services left empty, so a caller can replace one and keep the other defaults.
LeaveServices withDefaults(LeaveServices services)
{
    if (!services.ask)
        services.ask = askUnsavedChanges;
    if (!services.submit) {
        services.submit = [](QWidget *context, std::shared_ptr<meta::RecordController> controller) -> QCoro::Task<bool> {
            // Looked up when saving, not when the guard is built, so a submitter installed later
            // still counts. The copy lives in the coroutine frame and outlasts a replacement of
            // the slot during the save.
            const RecordSubmitter submit = recordSubmitter();
            if (!submit) {
                meta::consolePrint("no save path to save the record");
                co_return false;
            }
            co_return co_await submit(context, std::move(controller));
        };
    }
    if (!services.offline)
        services.offline = [] { return api::offlineModeActive(); };
    if (!services.handleOffline)
        services.handleOffline = widgets::handleChanges;
    if (!services.close)
        services.close = widgets::handleCloseNavigation;
    return services;
}

} // namespace

RecordSubmitter setRecordSubmitter(RecordSubmitter submitter) { return std::exchange(submitterSlot(), std::move(submitter)); }

const RecordSubmitter &recordSubmitter() { return submitterSlot(); }

// The state must not be null. Each call works on the state the one before it returned, so the
// working copy is stashed after the operation has been taken off.
meta::RecordStatePtr settledLeaveState(const meta::RecordStatePtr &state)
{
    if (state->kind() == meta::RecordState::Kind::Command)
        return state->setActiveOpState(std::nullopt)->stashWorkingCopy();
    return state->unstash()->setActiveOpState(std::nullopt)->clearResult()->stashWorkingCopy();
}

RecordWillPop::RecordWillPop(std::shared_ptr<meta::RecordController> controller, std::function<LeaveFacts()> facts,
                             QWidget *child, LeaveServices services, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_facts(std::move(facts)), m_child(child),
      m_services(withDefaults(std::move(services)))
{
    setObjectName(QStringLiteral("RecordWillPop"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

// Delegates with a null child first, so the guard already is a QWidget with a layout when
// makeChild gets it as parent.
RecordWillPop::RecordWillPop(std::shared_ptr<meta::RecordController> controller, std::function<LeaveFacts()> facts,
                             const std::function<QWidget *(QWidget *parent)> &makeChild, LeaveServices services,
                             QWidget *parent)
    : RecordWillPop(std::move(controller), std::move(facts), static_cast<QWidget *>(nullptr), std::move(services), parent)
{
    m_child = makeChild ? makeChild(this) : nullptr;
    if (m_child)
        layout()->addWidget(m_child);
}

RecordWillPop::~RecordWillPop() = default;

RecordWillPop *RecordWillPop::guardOf(QWidget *page)
{
    if (!page)
        return nullptr;
    // findChild() looks at descendants alone, so a page that is itself the guard is tested first.
    if (auto *guard = qobject_cast<RecordWillPop *>(page))
        return guard;
    return page->findChild<RecordWillPop *>();
}

QCoro::Task<bool> RecordWillPop::mayClose(QWidget *page)
{
    QPointer<RecordWillPop> guard(guardOf(page));
    if (!guard)
        co_return true;
    co_return co_await guard->requestClose();
}

bool RecordWillPop::hasChanges() const
{
    const meta::RecordStatePtr state = m_controller->currentState();
    if (!state)
        return false;
    if (const auto command = record::CommandRecordState::cast(state)) {
        // A command form's working copy is its command message as built so far: changed once
        // any of its fields is set.
        const meta::MessagePtr &message = command->record().command();
        // A message with no field set serialises to 0 bytes and counts as unchanged; a single
        // field taking 2 bytes is a change.
        return message && message->ByteSizeLong() > 0;
    }
    return state->objectRecord().changes().size() > 0;
}

LeaveDecision RecordWillPop::decision() const
{
    const LeaveFacts facts = m_facts ? m_facts() : LeaveFacts{};
    LeaveDecision decision;
    decision.disposed = facts.disposed;
    decision.closing = m_closing;
    const meta::RecordStatePtr state = m_controller->currentState();
    // A save started from the page's save control keeps the page as well: asking meanwhile
    // would offer "Save" for the changes being sent, and a new object would be created twice.
    const bool submitting = state && state->op() && state->op()->status == meta::StashItemOperationStatus::Submitting;
    // One flag covers three situations. A second click on close while the question is open finds
    // m_asking true, so the request is refused instead of opening another dialog.
    decision.saving = m_saving || m_asking || submitting;
    if (facts.disposed)
        return decision;
    decision.hasChanges = hasChanges();
    decision.newObject = state && state->recordKey().objectKey().has_timestampvalue();
    decision.offline = m_services.offline();
    decision.loaded = facts.loaded;
    decision.commandRecord = state && state->kind() == meta::RecordState::Kind::Command;
    return decision;
}

void RecordWillPop::closePage()
{
    // Set before the close service runs: the close it starts may come back as a new
    // requestClose(), which must then let the page go.
    m_closing = true;
    m_services.close(this);
}

QCoro::Task<bool> RecordWillPop::requestClose()
{
    QPointer<RecordWillPop> self(this);
    if (m_handlingOffline) {
        // The shared offline handling closes the page itself once its question is answered (or
        // when nothing needs asking): that close is the page's way out, not a new request.
        m_closing = true;
        co_return true;
    }
    const LeaveDecision leave = decision();
    switch (leave.action()) {
    case LeaveDecision::Action::Nothing:
        // A page closing already (or whose controller is gone) goes; a save or a question
        // running keeps it.
        co_return leave.closing || leave.disposed;
    case LeaveDecision::Action::HandleChangesOffline: {
        m_asking = true;
        m_handlingOffline = true;
        // The handler and the controller are copied into the coroutine frame, so both outlive the
        // guard if it is destroyed during the await.
        const auto handle = m_services.handleOffline;
        const std::shared_ptr<meta::RecordController> controller = m_controller;
        co_await handle(this, *controller);
        if (self) {
            m_asking = false;
            m_handlingOffline = false;
        }
        co_return false;
    }
    case LeaveDecision::Action::AskUnsavedChanges: {
        m_asking = true;
        const auto ask = m_services.ask;
        const std::optional<LeaveDecision::Choice> choice = co_await ask(this);
        // The page may have gone while the question was open; no member may be touched then.
        if (!self)
            co_return false;
        m_asking = false;
        // A tap outside keeps the page and its state.
        if (choice)
            co_await answer(*choice);
        co_return false;
    }
    case LeaveDecision::Action::Close:
        closePage();
        co_return false;
    case LeaveDecision::Action::SettleUnloadAndClose: {
        const meta::RecordStatePtr state = m_controller->currentState();
        // Order matters: the settled state goes into the store before the record is unloaded and
        // the page closes.
        if (leave.storesSettledState() && state)
            store::setRecordState.dispatch(settledLeaveState(state));
        if (state)
            store::unloadRecordState.dispatch(state->recordKey());
        closePage();
        co_return false;
    }
    }
    co_return false;
}

QCoro::Task<void> RecordWillPop::answer(LeaveDecision::Choice choice)
{
    QPointer<RecordWillPop> self(this);
    // Read again here, because the state may have changed while the question was open.
    const meta::RecordStatePtr state = m_controller->currentState();
    if (!state)
        co_return;
    const meta::RecordKey key = state->recordKey();
    switch (choice) {
    case LeaveDecision::Choice::Discard:
    case LeaveDecision::Choice::Stash: {
        const widgets::LeaveChoice stored =
            choice == LeaveDecision::Choice::Discard ? widgets::LeaveChoice::Discard : widgets::LeaveChoice::Stash;
        // Discard and Stash differ just in the state built here; storing, unloading and closing
        // are the same for both.
        store::setRecordState.dispatch(widgets::stateForLeaveChoice(state, stored));
        store::unloadRecordState.dispatch(key);
        closePage();
        co_return;
    }
    case LeaveDecision::Choice::Save: {
        // The page stays open while the save runs; a failed save keeps the edits on screen
        // with their error, and only a saved record lets the page go.
        m_saving = true;
        const auto submit = m_services.submit;
        const std::shared_ptr<meta::RecordController> controller = m_controller;
        const bool saved = co_await submit(this, controller);
        if (!self)
            co_return;
        // Reset after a failed save too, so that a later close request can ask again.
        m_saving = false;
        if (!LeaveDecision::closesAfter(choice, saved))
            co_return;
        store::unloadRecordState.dispatch(key);
        closePage();
        co_return;
    }
    }
}

} // namespace form

#include "moc_record_will_pop.cpp"
