// The command form page's rules: its record key and model, whether it offers a submit, the
// message built from the form, and what it does after the send and how it closes.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"

#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/change.h"
#include "meta/values/string_value.h"
#include "record/controller_seams.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "record/record_model.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_form_page_test {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::FormState;
using commands::SendResult;

// The three object keys have different ids, 3, 9 and 1, so a page that mixed up the first, second
// and parent key would be noticed. The type is Command, which the page's own record key has to
// replace.
const meta::RecordKey &pageCommandKey()
{
    static const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                                     meta::objectKeyFor(miravolt_api::ObjectType_Defect, {.id = 9}),
                                     meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 1}), "test_command");
    return key;
}

// Fills two fields because the form edits only the name. The status then shows whether the rest of
// the message survives being written back.
std::shared_ptr<const miravolt_api::ObjectHeader> header(const std::string &name)
{
    auto message = std::make_shared<miravolt_api::ObjectHeader>();
    message->set_objectname(name);
    message->set_status("Existing");
    return message;
}

std::shared_ptr<const meta::MiravoltAttribute> textAttribute(const std::string &path)
{
    return meta::FormAttribute::makeInline(path, miravolt_api::ValueType_String, path);
}

// Names the contexts the close steps act on.
QObject *named(QObject &object, const char *name)
{
    object.setObjectName(QString::fromLatin1(name));
    return &object;
}

// A null context is logged as a word of its own, so a hook called without a context shows up as a
// failed comparison and not as a crash.
std::string nameOf(QObject *context)
{
    return context ? context->objectName().toStdString() : "null";
}

// The hooks for closing, popping and job monitoring write to one list, `events`, together with the
// context they were given. Comparing that list checks the order of the steps and where each one
// acts. Cleared commands and posted errors are logged separately in `store` and `errors`.
class CommandFormPageTest : public ::testing::Test {
protected:
    // Popping returns `below`, so a later step that uses the returned context can be told from one
    // that still uses the page. Installing the monitor hands back the starter that was there
    // before, which `m_monitor` keeps for the destructor.
    CommandFormPageTest()
        : m_dependencies({.closeNavigation = [this](QObject *context) { events.push_back("closeNavigation " + nameOf(context)); },
                          .popRoute =
                              [this](QObject *context) {
                                  events.push_back("pop " + nameOf(context));
                                  return &below;
                              },
                          .closeCurrentTab = [this](QObject *context) { events.push_back("closeCurrentTab " + nameOf(context)); },
                          .workstationMode = [this] { return workstation; }}),
          m_monitor(record::installMonitorJob([this](const miravolt_api::JobKey &job, const meta::RecordKey &key,
                                                  record::JobCompletion) {
              events.push_back("monitor " + job.job_id() + " " + key.toString());
          }))
    {
        named(caller, "caller");
        named(pageWidget, "page");
        named(below, "below");
    }
    // Puts the earlier job starter back, so later tests do not call a lambda that refers to this
    // destroyed fixture.
    ~CommandFormPageTest() override { record::installMonitorJob(std::move(m_monitor)); }

    // The common starting point has neither a send nor an `onSubmit`; each test adds what it
    // needs. `context` is the caller, a different object from the page widget given on submit, so
    // the log shows which of the two was used.
    CommandForRecordModelPage::Fields fields(std::string title = "Test Page")
    {
        CommandForRecordModelPage::Fields f;
        f.title = std::move(title);
        f.model = FormState(pageCommandKey(), header("Inlet Pump 1"));
        f.buildRecordModel = [](const meta::RecordKey &, meta::MessagePtr) -> std::unique_ptr<record::RecordModel> {
            return nullptr;
        };
        f.context = &caller;
        return f;
    }

    // The form's record as an edited object state of the page's key, and its items.
    struct Form {
        meta::RecordStatePtr state;
        std::shared_ptr<record::FormItemCollection> items;
    };
    // Builds the form from the page's own record key and changes the name from "Inlet Pump 1" to
    // "Outlet Pump". Status, if it is among the paths, stays unedited. Other paths let a test add
    // an attribute that the message does not have.
    Form editedForm(const CommandForRecordModelPage &page, std::vector<std::string> paths = {"ObjectName", "Status"})
    {
        std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes;
        for (const std::string &path : paths)
            attributes.push_back(textAttribute(path));
        const auto built = record::RecordFormDescription::inlineForm(page.getRecordKey(), header("Inlet Pump 1"),
                                                                     attributes, "General");
        // A non-fatal check, because the fatal assertions of GoogleTest can only be used in
        // functions that return void.
        EXPECT_TRUE(built.isSuccess());
        meta::ChangeMap changes;
        changes.set("ObjectName", meta::makeUpdate(std::make_shared<const meta::StringValue>("Outlet Pump")));
        // The changes go into a new record laid over the built one, so the form has pending edits
        // just as after typing.
        const meta::Record record = built.value()->record().updated(changes);
        return Form{std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{.i = 4}, record),
                    std::make_shared<record::FormItemCollection>(built.value()->formItems())};
    }

    std::vector<std::string> events;
    // The hook reads this at the time of the call, so a test can switch the mode after the fixture
    // has been set up.
    bool workstation = false;
    QObject caller;
    QObject pageWidget;
    QObject below;
    FakeCommandStore store;
    RecordedErrors errors;
    meta::ConsoleCapture console;

private:
    commands::ScopedCommandDependencies m_dependencies;
    record::JobStarter m_monitor;
};

TEST_F(CommandFormPageTest, TheRecordKeyTheModelAndTheSubmit)
{
    CommandForRecordModelPage::Fields f = fields();
    std::vector<meta::MessagePtr> copies;
    f.buildRecordModel = [&copies](const meta::RecordKey &, meta::MessagePtr command) -> std::unique_ptr<record::RecordModel> {
        copies.push_back(std::move(command));
        return nullptr;
    };
    const CommandForRecordModelPage page(f);
    const meta::RecordKey key = page.getRecordKey();
    EXPECT_EQ(key.type(), meta::RecordType::Object);
    // Only the record type differs from the command's key; all three object keys and the name are
    // carried over.
    EXPECT_EQ(key, meta::RecordKey(meta::RecordType::Object, pageCommandKey().objectKey(), pageCommandKey().objectKey2(),
                                   pageCommandKey().parentObjectKey(), "test_command"));
    EXPECT_EQ(key.objectKey2().value().int32value(), 9);
    EXPECT_EQ(key.parentObjectKey().value().int32value(), 1);
    f.recordKey = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 5}));
    EXPECT_EQ(CommandForRecordModelPage(f).getRecordKey(), *f.recordKey) << "a key the command chooses";

    // The record model gets a copy of the command.
    static_cast<void>(page.selectModel(key));
    ASSERT_EQ(copies.size(), 1u);
    // The pointers must differ while the content is the same. A record model that edits its
    // message then leaves the page's own command as it was.
    EXPECT_NE(copies[0], page.model().command());
    EXPECT_EQ(dynamic_cast<const miravolt_api::ObjectHeader &>(*copies[0]).objectname(), "Inlet Pump 1");

    EXPECT_FALSE(page.hasSubmit()) << "neither a send nor an onSubmit";
    f.send = [](FormState) -> QCoro::Task<SendResult> { co_return SendResult::empty(); };
    EXPECT_TRUE(CommandForRecordModelPage(f).hasSubmit());
    // Taken away again so that `onSubmit` is tested by itself; either of the two is enough for a
    // submit.
    f.send = nullptr;
    f.onSubmit = [](QObject *, FormState) {};
    EXPECT_TRUE(CommandForRecordModelPage(f).hasSubmit());

    EXPECT_TRUE(page.restored());
    f.model = FormState::fresh(pageCommandKey());
    EXPECT_FALSE(CommandForRecordModelPage(f).restored()) << "an Empty command";
}

TEST_F(CommandFormPageTest, AFormThatCannotBeWrittenBackIsPostedAndNothingIsSent)
{
    CommandForRecordModelPage::Fields f = fields();
    int sent = 0;
    f.send = [&sent](FormState) -> QCoro::Task<SendResult> {
        ++sent;
        co_return SendResult::empty();
    };
    const CommandForRecordModelPage page(f);
    // The second attribute has no counterpart in the header message, so writing the form back
    // fails at that path, and the posted error has to name it.
    const Form form = editedForm(page, {"ObjectName", "Lacking"});

    testing_support::runTask(page.submitRecord(&pageWidget, form.state, form.items));

    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].key, page.getRecordKey()) << "the committed copy's key";
    EXPECT_NE(errors.posted[0].message().find("Lacking"), std::string::npos) << errors.posted[0].message();
    EXPECT_EQ(sent, 0);
    // Building the message comes before any closing step. On failure the page therefore stays open
    // with the user's input, and the stored command is not cleared either.
    EXPECT_TRUE(events.empty()) << "the page stays";
    EXPECT_TRUE(store.events.empty());
}

TEST_F(CommandFormPageTest, OnSubmitTakesTheBuiltMessageAndNothingIsSent)
{
    CommandForRecordModelPage::Fields f = fields();
    int sent = 0;
    // Set although it must not run: with both callbacks present, `onSubmit` takes the message and
    // the send is skipped.
    f.send = [&sent](FormState) -> QCoro::Task<SendResult> {
        ++sent;
        co_return SendResult::empty();
    };
    std::vector<FormState> submitted;
    f.onSubmit = [&submitted](QObject *, FormState form) { submitted.push_back(std::move(form)); };
    const CommandForRecordModelPage page(f);
    const Form form = editedForm(page);

    testing_support::runTask(page.submitRecord(&pageWidget, form.state, form.items));

    ASSERT_EQ(submitted.size(), 1u);
    // The callback gets the command's own key and not the object key that the page uses for its
    // record.
    EXPECT_EQ(submitted[0].recordKey(), pageCommandKey());
    EXPECT_FALSE(submitted[0].result());
    const auto &built = dynamic_cast<const miravolt_api::ObjectHeader &>(*submitted[0].command());
    EXPECT_EQ(built.objectname(), "Outlet Pump") << "the form's edit";
    EXPECT_EQ(built.status(), "Existing");
    // The edit went into a newly built message, and the page's model still holds the name it was
    // opened with.
    EXPECT_EQ(dynamic_cast<const miravolt_api::ObjectHeader &>(*page.model().command()).objectname(), "Inlet Pump 1");
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(events.empty()) << "the page does not close itself";
    EXPECT_TRUE(errors.posted.empty());
}

// Checks the full path of a normal submit: build the message, pop the page, send, then act on the
// result. The send logs itself in the same list as the navigation hooks, which is what makes the
// order visible.
TEST_F(CommandFormPageTest, ThePageClosesThenSendsTheBuiltMessage)
{
    CommandForRecordModelPage::Fields f = fields();
    std::vector<std::string> sent;
    f.send = [this, &sent](FormState form) -> QCoro::Task<SendResult> {
        events.push_back("send");
        sent.push_back(dynamic_cast<const miravolt_api::ObjectHeader &>(*form.command()).objectname());
        co_return SendResult::success(std::make_shared<const NumberResult>(numberResult(12)));
    };
    const CommandForRecordModelPage page(f);
    const Form form = editedForm(page);

    testing_support::runTask(page.submitRecord(&pageWidget, form.state, form.items));

    EXPECT_EQ(sent, std::vector<std::string>{"Outlet Pump"});
    // The page is already gone when the result arrives, so the last step has to use the context
    // returned by the pop.
    EXPECT_EQ(events, (std::vector<std::string>{"pop page", "send", "closeNavigation below"}))
        << "the later close step acts on what lay below the page";
    // The result holds a value that is not a job, so the stored command is cleared under its
    // command key.
    EXPECT_EQ(store.events, std::vector<std::string>{"clear " + pageCommandKey().toString()});
}

// Calls the step after the send directly, which is why no pop appears in the expected events.
TEST_F(CommandFormPageTest, WhatFollowsTheSend)
{
    miravolt_api::JobKey job;
    job.set_job_id("J-7");
    const std::string key = pageCommandKey().toString();
    struct Case {
        std::string name;
        // Absent means that the send gave no result at all, which differs from a success without a
        // value.
        std::optional<SendResult> result;
        std::vector<std::string> events;
        std::vector<std::string> storeEvents;
    };
    // A failure and a success without value trigger no step at all. A job is handed to the monitor
    // before the navigation closes, and the stored command is kept. Another value clears the
    // stored command and closes. A missing result closes as well, but is the one case that writes
    // to the console.
    const std::vector<Case> cases{
        {"no result", std::nullopt, {"closeNavigation below"}, {}},
        {"a failure", SendResult(serverFailure()), {}, {}},
        {"a success without value", SendResult::empty(), {}, {}},
        {"a job", SendResult::success(std::make_shared<const miravolt_api::JobKey>(job)),
         {"monitor J-7 " + key, "closeNavigation below"}, {}},
        {"another value", SendResult::success(std::make_shared<const NumberResult>(numberResult(3))),
         {"closeNavigation below"}, {"clear " + key}},
    };
    const CommandForRecordModelPage page(fields());
    for (const Case &c : cases) {
        // The logs are shared by all cases, so each one starts with empty lists.
        events.clear();
        store.events.clear();
        console.clear();
        testing_support::runTask(page.onSubmitted(&below, FormState(pageCommandKey(), header("x"), c.result)));
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(store.events, c.storeEvents) << c.name;
        EXPECT_EQ(console.contains("command returned no result"), !c.result) << c.name;
    }
}

// The result is the same as in the "another value" case above, which closes the navigation outside
// workstation mode. Here the tab is closed instead, and the page's title decides whether that
// happens.
TEST_F(CommandFormPageTest, InWorkstationModeOnlyTheCompleteActionPageKeepsItsTab)
{
    workstation = true;
    const FormState done(pageCommandKey(), header("x"), SendResult::success(std::make_shared<const NumberResult>(numberResult(3))));
    testing_support::runTask(CommandForRecordModelPage(fields("New Map View")).onSubmitted(&below, done));
    // The step acts on the context from the page's fields, not on `below`, which was passed to the
    // call.
    EXPECT_EQ(events, std::vector<std::string>{"closeCurrentTab caller"}) << "the tabs above the caller's context";
    events.clear();
    testing_support::runTask(CommandForRecordModelPage(fields("Complete Action")).onSubmitted(&below, done));
    EXPECT_TRUE(events.empty());
}

} // namespace command_form_page_test
