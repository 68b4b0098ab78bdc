// The field commands behind the record form's field menu, the edit guard of its inputs and the
// record controller's reactions, as installFieldCommandSeams puts them.
#include "command_test_support.h"

#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/views/field_command_seams.h"

#include "form/field_menu_commands.h"
#include "form/pre_edit_check.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/string_value.h"
#include "record/controller_seams.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace command_testing;
using commands::FieldCommand;
using commands::FieldCommandFields;

// The path goes into both the form data and the object attribute, and the type is Asset
// throughout. The registry's intent command names type Asset and path "TypeID", so only a field
// built with that path meets it.
meta::Field seamFieldOf(const std::string &path)
{
    auto data = std::make_shared<const meta::AttrData>("Asset", path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = "String"}, miravolt_api::ObjectType_Asset);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "asset_details", attribute, meta::FormAttributeOptions{}));
}

// The seams installed over a registry the test fills; the previous hooks come back after.
class InstalledSeams {
public:
    // Each setter answers the hook it replaces, which the members keep for the destructor. The
    // three form and record hooks are emptied on the way, so whatever the test then finds in them
    // was put there by the install call.
    explicit InstalledSeams(std::function<commands::FieldCommandRegistry()> registry)
        : m_source(commands::setFieldCommandSource(std::move(registry))),
          m_menu(form::setFieldMenuCommands({})), m_check(form::setPreEditCheck({})),
          m_reactions(record::setFieldCommandRegistryProvider({}))
    {
        // Has to run in the body, after the initializers: installed any earlier, the new hooks
        // would be saved as the previous ones and would outlast the test.
        commands::installFieldCommandSeams();
    }
    ~InstalledSeams()
    {
        commands::setFieldCommandSource(std::move(m_source));
        form::setFieldMenuCommands(std::move(m_menu));
        form::setPreEditCheck(std::move(m_check));
        record::setFieldCommandRegistryProvider(std::move(m_reactions));
    }

private:
    commands::FieldCommandSource m_source;
    form::FieldMenuCommandSource m_menu;
    form::PreEditCheck m_check;
    record::FieldCommandRegistryProvider m_reactions;
};

// The commands built here capture `this`, so the object must outlive every registry made from it.
// The tests declare it before the installed seams for that reason.
struct Registry {
    std::vector<std::string> ran;
    QObject *guardContext = nullptr;
    // Read when the availability test is called, not when the command is built, so flipping it
    // also affects commands that already exist.
    bool throwInGuard = false;

    // Builds new commands on each call, so two calls give two distinct registries with equal
    // content.
    commands::FieldCommandRegistry commands()
    {
        FieldCommandFields clear;
        clear.id = "clear_field";
        clear.caption = "Clear";
        clear.applicableAttributes = {commands::wildcardAttribute()};
        clear.commandAvailable = [](const meta::FieldState &) { return true; };
        clear.run = [this](QObject *, meta::FieldState &) { ran.push_back("clear_field"); };
        FieldCommandFields intent;
        intent.id = "change_asset_type";
        intent.caption = "change";
        intent.applicableAttributes = {std::make_shared<const meta::AttributeReference>(miravolt_api::ObjectType_Asset, "TypeID")};
        intent.commandAvailable = [this](const meta::FieldState &) {
            if (throwInGuard)
                throw std::runtime_error("the guard broke");
            return true;
        };
        // Always refuses, and notes the context so the test can tell which widget was handed
        // through. Having this action at all is what keeps the command off the menu.
        intent.intentToChange = [this](QObject *context, meta::FieldState &) -> QCoro::Task<bool> {
            guardContext = context;
            co_return false;
        };
        intent.run = [this](QObject *, meta::FieldState &) { ran.push_back("change_asset_type"); };
        // A copy of `clear`, so it applies to all fields and can run; only its availability test
        // keeps it out of the menu.
        FieldCommandFields hidden = clear;
        hidden.id = "set_timestamp";
        hidden.caption = "Now";
        hidden.commandAvailable = [](const meta::FieldState &) { return false; };
        return {FieldCommand(clear), FieldCommand(intent), FieldCommand(hidden)};
    }
};

TEST(FieldCommandSeamsTest, TheMenuTheGuardAndTheReactionsGoThroughTheRegistry)
{
    Registry registry;
    InstalledSeams seams([&registry] { return registry.commands(); });
    RecordedErrors errors;
    auto controller = testing_support::FakeRecordController::withFields(
        {{"TypeID", std::make_shared<const meta::StringValue>("Pump")}},
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}));
    meta::FieldState typeField(seamFieldOf("TypeID"), controller);
    meta::FieldState description(seamFieldOf("AssetDescription"), controller);

    // The menu: available commands without an intent to change, in registry order.
    std::vector<std::string> menu;
    for (const form::FieldMenuCommand &command : form::commandsAvailable(typeField))
        menu.push_back(command.id);
    // Of the three commands, "change_asset_type" is left out though it applies to this field and
    // is available, and "set_timestamp" because it is unavailable.
    EXPECT_EQ(menu, std::vector<std::string>{"clear_field"}) << "the intent command and an unavailable one stay out";
    const form::FieldMenuCommand clear = form::commandsAvailable(typeField).front();
    EXPECT_EQ(clear.getCaption(typeField), QStringLiteral("Clear"));
    EXPECT_TRUE(form::commandEnabled(clear, typeField));
    QWidget field;
    form::runFieldCommand(clear, &field, typeField);
    EXPECT_EQ(registry.ran, std::vector<std::string>{"clear_field"});

    // The guard asks the field's intent command with the field's widget; other fields edit.
    EXPECT_FALSE(testing_support::runTask(form::shouldStartEditingRecordField(&field, typeField)));
    EXPECT_EQ(registry.guardContext, &field);
    // No intent command names the description's path, and the wildcard "clear_field" has no intent
    // to change, so nobody is asked and editing starts.
    EXPECT_TRUE(testing_support::runTask(form::shouldStartEditingRecordField(&field, description)));
    // A guard that throws keeps the field as it is and tells why.
    registry.throwInGuard = true;
    // The exception now comes from the availability test, before the intent is asked. The answer
    // is false, as for a plain refusal, but this time an error is posted.
    EXPECT_FALSE(testing_support::runTask(form::shouldStartEditingRecordField(&field, typeField)));
    // Exactly one, which also shows that the plain refusal earlier posted nothing.
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].message(), "the guard broke");

    // The record controller finds the intent command's action for a changed field.
    const record::FieldCommandRegistry reactions = record::fieldCommandRegistry();
    // The selection answers a plain pointer, null when nothing matches, so the registry is kept in
    // a local for as long as the entry is used.
    const record::FieldCommandEntry *intent = record::selectIntentToChangeFieldCommand(reactions, typeField.field());
    ASSERT_TRUE(intent && intent->run);
    EXPECT_EQ(intent->id, "change_asset_type");
    EXPECT_FALSE(record::selectIntentToChangeFieldCommand(reactions, description.field()));
}

TEST(FieldCommandSeamsTest, TheMenuIsKeptWhileTheRegistryIsTheSameAndFollowsANewOne)
{
    Registry registry;
    const commands::FieldCommandRegistry kept = registry.commands();
    bool anew = false;
    // The source answers by value, so each question gets a fresh copy of `kept`. Those copies have
    // to count as the same registry, or the menu would be built again each time.
    InstalledSeams seams([&] { return anew ? registry.commands() : kept; });

    const form::FieldMenuCommands first = form::fieldMenuCommands();
    // The whole menu holds all three commands, the intent one and the unavailable one too. Leaving
    // them out is the work of `commandsAvailable`, which knows the field.
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ(form::fieldMenuCommands(), first) << "the same registry's menu is not built again";

    // A registry built anew (as one is for a new list of server extensions) gets its own.
    anew = true;
    const form::FieldMenuCommands second = form::fieldMenuCommands();
    // Compares identity, not content. `first` is still held, so a new menu cannot land on its
    // address and look the same by chance.
    EXPECT_NE(second, first);
    // While `anew` is true each question builds another registry, so even two calls in a row give
    // different menus.
    EXPECT_NE(form::fieldMenuCommands(), second);
    EXPECT_EQ(second->front().id, "clear_field");
}

} // namespace
