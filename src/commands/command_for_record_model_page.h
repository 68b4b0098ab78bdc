#pragma once

// The command form page: a command's message shown as an ordinary record form. The page is a
// record page (form::RecordPage, built by command_views) whose record model the command makes
// from a copy of its command message; on submit the form's fields are written back into the
// command message, the page closes, the command is sent through the recording send and the
// result is dealt with. This class holds what the page is given and every rule of its submit;
// the screen only shows it. It is opened as the command's route (commandFormPagePrepare) or
// inside a dialog the command opens (CommandDependencies::showCommandPageInDialog).

#include "commands/record_command.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace record {
class FormItemCollection;
class RecordController;
class RecordModel;
} // namespace record

namespace commands {

class CommandForRecordModelPage {
public:
    // The form's record model for the page's record key and a copy of the command message.
    using BuildRecordModel =
        std::function<std::unique_ptr<record::RecordModel>(const meta::RecordKey &key, meta::MessagePtr command)>;
    // Takes over everything after the form was written back, with the form updated; `context`
    // is the page's, for closing it.
    using OnSubmit = std::function<void(QObject *context, FormState form)>;
    // The page's own bottom bar for the record controller.
    using ButtonBar = std::function<QWidget *(std::shared_ptr<record::RecordController> controller, QWidget *parent)>;

    struct Fields {
        // The page title; "Complete Action" keeps its desktop tab after the submit.
        std::string title;
        // The command's working copy.
        FormState model = FormState::fresh(meta::RecordKey(meta::RecordType::Command, miravolt_api::ObjectKey()));
        BuildRecordModel buildRecordModel;
        // The recording send; none: the page sends nothing.
        SendFunction send;
        // The caller's context; the tab controller above it closes the page's tab.
        QObject *context = nullptr;
        OnSubmit onSubmit;
        // The page's record key when the command chooses one.
        std::optional<meta::RecordKey> recordKey;
        ButtonBar buttonBar;
    };

    explicit CommandForRecordModelPage(Fields fields);

    const std::string &title() const { return m_fields.title; }
    const FormState &model() const { return m_fields.model; }
    QObject *context() const { return m_context.data(); }
    const ButtonBar &buttonBar() const { return m_fields.buttonBar; }

    // The given record key; else an Object record key with the object, second and parent keys
    // and the type parameter of the model's key: the form's record lives in the record store as
    // an object record beside the command's own.
    meta::RecordKey getRecordKey() const;
    // The form's record model for a key: buildRecordModel over a deep copy of the command.
    std::unique_ptr<record::RecordModel> selectModel(const meta::RecordKey &key) const;
    // Whether the page offers a submit: it has a send or an onSubmit.
    bool hasSubmit() const;
    // The model's restored flag: false for a command that is the Empty message.
    bool restored() const;

    // The record page's submit, in `context` (the page's own unless the page is given one):
    // the controller's form and its record with the pending changes committed build the
    // message; a failure is posted as a record error of the form's key and the page stays.
    // Otherwise onSubmit takes the updated form, not awaited; or the page closes, the command
    // is sent with it and the outcome handled (onSubmitted).
    QCoro::Task<void> submit(QObject *context, const record::RecordController &controller) const;
    // The same over a record state and the form's items.
    QCoro::Task<void> submitRecord(QObject *context, meta::RecordStatePtr state,
                                   std::shared_ptr<record::FormItemCollection> items) const;
    // After the send: no result ("command returned no result" on the console) goes on to the
    // close steps with the record kept; a failure, or a success without a value, ends here; a
    // job key is monitored under the form's key, any other value clears the command's record.
    // Then outside workstation mode the navigation around `context` closes; in workstation
    // mode the current tab of the page navigation above the caller's context closes, unless
    // the page is "Complete Action".
    QCoro::Task<void> onSubmitted(QObject *context, FormState form) const;

private:
    Fields m_fields;
    QPointer<QObject> m_context;
};

using CommandForRecordModelPagePtr = std::shared_ptr<const CommandForRecordModelPage>;

// A prepareCommand that opens the page as the command's route "/command_" + the id, titled
// `title` (buildViewPrepareRecordCommand): the page made by `page` from the form, the
// recording send and the caller's context.
using CommandPageFields = std::function<CommandForRecordModelPage::Fields(FormState form, SendFunction send,
                                                                          QObject *context)>;
PrepareCommand commandFormPagePrepare(std::string title, CommandPageFields page);

} // namespace commands
