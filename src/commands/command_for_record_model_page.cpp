/*
 * Turns a command's message into an editable record form and, on submit, back into a command to
 * send. commandFormPagePrepare wraps a fields factory into a prepare step whose builder makes the
 * page. selectModel gives the form its own copy of the command, and submit passes the controller's
 * state and form items to submitRecord. That rebuilds the message, writes it into the command's
 * form state, and either hands over to onSubmit or pops the route, sends and continues in
 * onSubmitted. The caller's context is held weakly because it can be destroyed while a send is
 * awaited.
 */
#include "commands/command_for_record_model_page.h"

#include "commands/command_dependencies.h"
#include "commands/command_page.h"
#include "commands/command_store.h"

#include "record/controller_seams.h"
#include "record/form_items.h"
#include "record/record_controller.h"
#include "record/record_form_description.h"
#include "record/record_model.h"

#include "meta/log/console.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

namespace commands {

namespace {

// New() creates an empty message of the same concrete type, so the copy works without knowing
// which command it is. Null stays null.
meta::MessagePtr deepCopy(const meta::MessagePtr &message)
{
    if (!message)
        return nullptr;
    std::shared_ptr<google::protobuf::Message> copy(message->New());
    copy->CopyFrom(*message);
    return copy;
}

// Comparing descriptors makes the static_cast below valid. The returned pointer borrows from
// `value` and must not outlive it.
const miravolt_api::JobKey *jobKeyOf(const meta::MessagePtr &value)
{
    if (!value || value->GetDescriptor() != miravolt_api::JobKey::descriptor())
        return nullptr;
    return static_cast<const miravolt_api::JobKey *>(value.get());
}

} // namespace

// m_context reads m_fields, so m_fields has to stay declared first in the class. The raw pointer
// in m_fields.context is not cleared when the object dies; m_context is.
CommandForRecordModelPage::CommandForRecordModelPage(Fields fields)
    : m_fields(std::move(fields)), m_context(m_fields.context)
{
}

meta::RecordKey CommandForRecordModelPage::getRecordKey() const
{
    if (m_fields.recordKey)
        return *m_fields.recordKey;
    const meta::RecordKey &key = m_fields.model.recordKey();
    return meta::RecordKey(meta::RecordType::Object, key.objectKey(), key.objectKey2(), key.parentObjectKey(),
                           key.typeParameter());
}

std::unique_ptr<record::RecordModel> CommandForRecordModelPage::selectModel(const meta::RecordKey &key) const
{
    // The record model works on the copy, so the command message held in m_fields stays as it was
    // until a submit. buildRecordModel must be set, as calling an empty std::function throws.
    return m_fields.buildRecordModel(key, deepCopy(m_fields.model.command()));
}

bool CommandForRecordModelPage::hasSubmit() const
{
    return m_fields.send || m_fields.onSubmit;
}

bool CommandForRecordModelPage::restored() const
{
    return m_fields.model.restored();
}

QCoro::Task<void> CommandForRecordModelPage::submit(QObject *context, const record::RecordController &controller) const
{
    const meta::RecordStatePtr state = controller.currentState();
    std::shared_ptr<record::FormItemCollection> items;
    // Without a successfully built form the items stay null, which submitRecord reports as a form
    // that is not loaded.
    if (const auto &built = controller.buildResult(); built && built->isSuccess() && built->value())
        items = std::make_shared<record::FormItemCollection>(built->value()->formItems());
    QCoro::Task<void> submitting = submitRecord(context, state, std::move(items));
    co_await std::move(submitting);
}

QCoro::Task<void> CommandForRecordModelPage::submitRecord(QObject *context, meta::RecordStatePtr state,
                                                          std::shared_ptr<record::FormItemCollection> items) const
{
    // A copy of the page: the steps after the send outlive the page's screen.
    const CommandForRecordModelPage page = *this;
    const QPointer<QObject> guarded = context;
    // A missing state ends silently, since there is no record key to post an error under.
    if (!state)
        co_return;
    if (!items || !page.m_fields.model.command()) {
        meta::sendRecordError(state->recordKey(), std::make_shared<const meta::Err>(
                                                      meta::ErrStatusCode::failed_precondition,
                                                      "The form of " + state->recordKey().toString() + " is not loaded"));
        co_return;
    }
    // The committed copy only builds the message; it is not stored.
    const meta::RecordStatePtr committed = state->commit(meta::Revision());
    const record::RecordFormDescription description(committed->recordKey(), committed->objectRecord(),
                                                    page.m_fields.model.command(), std::move(items));
    const meta::Result<std::shared_ptr<google::protobuf::Message>> built = description.buildMessage();
    if (built.isFailure()) {
        meta::sendRecordError(committed->recordKey(), built.error());
        co_return;
    }
    const FormState updated = page.m_fields.model.update(*built.value());
    // onSubmit wins when both it and send are set: nothing is popped or sent here, and the page's
    // route is still open when it runs.
    if (page.m_fields.onSubmit) {
        page.m_fields.onSubmit(guarded.data(), updated);
        co_return;
    }
    if (!page.m_fields.send)
        co_return;
    // The route closes before the send starts, so the later close steps need an object that
    // outlasts the page. popRoute returns the navigator, and the QPointer turns null if that goes
    // away during the send.
    const QPointer<QObject> below = CommandDependencies::current().popRoute(guarded.data());
    QCoro::Task<SendResult> sending = page.m_fields.send(updated);
    const SendResult result = co_await std::move(sending);
    QCoro::Task<void> handling = page.onSubmitted(below.data(), updated.withResult(result));
    co_await std::move(handling);
}

QCoro::Task<void> CommandForRecordModelPage::onSubmitted(QObject *context, FormState form) const
{
    const CommandDependencies &dependencies = CommandDependencies::current();
    const std::optional<SendResult> &result = form.result();
    if (!result) {
        meta::consolePrint("command returned no result");
    } else {
        // The page's route is already popped by now; returning here skips the clearing, so the
        // command's record is kept, and no further navigation closes.
        if (result->isFailure())
            co_return;
        const std::optional<meta::MessagePtr> &value = result->value();
        if (!value || !*value)
            co_return;
        // With a job key the record is not cleared here; its key goes to monitorJob along with the
        // job.
        if (const miravolt_api::JobKey *job = jobKeyOf(*value))
            record::monitorJob(*job, form.recordKey());
        else
            static_cast<void>(commandStore().clearRecordState(form.recordKey()));
    }
    if (!dependencies.workstationMode()) {
        dependencies.closeNavigation(context);
        co_return;
    }
    // The tab is looked up from the caller's context, not from `context`, which is the navigator
    // left after the pop.
    if (m_fields.title != "Complete Action")
        dependencies.closeCurrentTab(m_context.data());
}

PrepareCommand commandFormPagePrepare(std::string title, CommandPageFields page)
{
    return [title = std::move(title), page = std::move(page)](QObject *context, FormState form,
                                                             SendFunction send) -> QCoro::Task<void> {
        const QPointer<QObject> caller = context;
        // The builder owns a copy of the factory and a weak pointer to the caller, so it can run
        // later; a caller destroyed by then reaches the page as null.
        CommandPageBuilder builder = [page, caller](QWidget *parent, FormState shownForm, SendFunction shownSend) {
            const auto shown = std::make_shared<const CommandForRecordModelPage>(
                page(std::move(shownForm), std::move(shownSend), caller.data()));
            return CommandDependencies::current().commandFormPage(parent, shown, false);
        };
        const PrepareCommand prepare = buildViewPrepareRecordCommand(title, std::move(builder));
        QCoro::Task<void> preparing = prepare(context, std::move(form), std::move(send));
        co_await std::move(preparing);
    };
}

} // namespace commands
