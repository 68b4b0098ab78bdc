#pragma once

// The rules of the issue dialog's form until the full work-order form (report, documents and
// the contractor's e-mail) is installed: the work order goes out as its command was built, by
// one action, "Issue Work Order". A failure's text is shown in a message dialog with "Ok" and
// the form stays open; a success hands the returned job to the job monitor for the command's
// record (or clears the record when the server started no job) and closes the form.

#include "commands/record_command.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace commands {

class WorkOrderFormState final : public QObject {
    Q_OBJECT

public:
    WorkOrderFormState(FormState form, SendFunction send, QObject *parent = nullptr);

    // "Issue Work Order for Action 4".
    QString heading() const;
    // While a send runs the action is disabled.
    bool busy() const { return m_busy; }
    bool closed() const { return m_closed; }

    // The "Issue Work Order" action; `context` is where the failure's dialog opens.
    QCoro::Task<void> issue(QObject *context);
    // Closes without sending.
    void cancel();

Q_SIGNALS:
    void busyChanged(bool busy);
    // Once, when the form is done.
    void closeRequested();

private:
    void setBusy(bool busy);
    void close();

    FormState m_form;
    SendFunction m_send;
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace commands
