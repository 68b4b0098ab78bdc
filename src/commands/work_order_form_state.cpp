/*
 * Sends one work order at a time and ends the form at most once. issue() is a coroutine that
 * suspends while the send runs and again while a failure is shown or the record is cleared; m_busy
 * turns away a second issue() and a cancel() during the send, and m_closed turns away anything
 * after the end. A failure leaves both flags false, so the same form can be sent again.
 */
#include "commands/work_order_form_state.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"

#include "meta/results/failure.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/work_orders.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"

#include <QPointer>

namespace commands {

WorkOrderFormState::WorkOrderFormState(FormState form, SendFunction send, QObject *parent)
    : QObject(parent), m_form(std::move(form)), m_send(std::move(send))
{
}

QString WorkOrderFormState::heading() const
{
    return QStringLiteral("Issue Work Order for Action %1").arg(m_form.recordKey().objectKey().int32value());
}

QCoro::Task<void> WorkOrderFormState::issue(QObject *context)
{
    if (m_busy || m_closed)
        co_return;
    // The form may be destroyed while the send is awaited, so members are touched afterwards only
    // once this pointer is found still set; the key is a local copy for the same reason.
    const QPointer<WorkOrderFormState> self(this);
    setBusy(true);
    const meta::RecordKey key = m_form.recordKey();
    QCoro::Task<SendResult> sending = m_send(m_form);
    const SendResult result = co_await std::move(sending);
    if (!self)
        co_return;
    setBusy(false);
    if (result.isFailure()) {
        const meta::FailurePtr failure = result.error();
        const std::string text = failure && failure->message() ? *failure->message() : std::string("The work order was not issued.");
        QCoro::Task<void> telling = CommandDependencies::current().displayOptions(context, MessageDialogRequest{.message = text});
        co_await std::move(telling);
        co_return;
    }
    const auto *answer = result.value() && *result.value()
                             ? dynamic_cast<const miravolt_api::IssueWorkOrderResult *>(result.value()->get())
                             : nullptr;
    // An answer of another type, or one without a job key, takes the clearing branch.
    if (answer && answer->has_job_key()) {
        record::monitorJob(answer->job_key(), key);
    } else {
        QCoro::Task<void> clearing = commandStore().clearRecordState(key);
        co_await std::move(clearing);
    }
    if (self)
        close();
}

void WorkOrderFormState::cancel()
{
    if (!m_busy)
        close();
}

void WorkOrderFormState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void WorkOrderFormState::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls back into close() emits nothing more.
    m_closed = true;
    Q_EMIT closeRequested();
}

} // namespace commands

#include "moc_work_order_form_state.cpp"
