// The record command and field command registries: their lists as data, the rows the server
// extensions add, the look-ups by id, the mode read at every call, and the runners of commands
// by id.
#include "command_test_support.h"

#include "commands/extension_rows.h"
#include "commands/field_command_registry.h"
#include "commands/record_command_registry.h"

#include "api/helpers/send_email_command.h"
#include "meta/log/console.h"
#include "query/view_manager_dependencies.h"
#include "record/record_command_registry.h"
#include "support/run_task.h"

#include <google/protobuf/message.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace command_registry_test {

using namespace command_testing;
using miravolt_api::HookType;

// The online list without extensions, in order; place n is entry n - 1.
const std::vector<std::string> onlineIds{
        "new_asset", "new_asset_type", "new_condition_inspection", "create_master_action", "new_action_for_asset",
        "new_action_for_asset", "new_succeeding_action", "new_action_for_request", "new_defect_for_asset",
        "new_defect_for_asset_inspection", "new_action_for_defect", "new_asset_inspection",
        "tag_asset_as_inspected", "tag_asset_as_inspected_for_multiple", "new_standard_action",
        "new_standard_defect", "new_standard_inspection", "copy_asset_multi", "reports", "delete_asset",
        "add_favorite", "remove_from_favourite", "move_hierarchy_up", "move_hierarchy_down", "move_asset",
        "move_asset_multi_selection", "move_asset_type", "move_location", "move_standard_inspection_command",
        "move_organisation_unit", "move_function", "copy_asset", "copy_asset_type", "copy_location",
        "copy_standard_inspection_command", "copy_organisationUnit", "copy_function", "delete_hierarchy",
        "delete_asset", "delete_action", "delete_contractor", "delete_request", "delete_defect",
        "delete_asset_inspection", "delete_map_view", "delete_standard_action", "delete_standard_defect",
        "delete_standard_inspection", "delete_request", "delete_location", "delete_function",
        "delete_organisation_unit", "new_copy_down", "new_logbook", "select_logbook", "open_logbook",
        "clear_logbook", "cyclic_actions_on_asset_form", "cyclic_action_create", "edit_cyclic_action_details",
        "request_approval", "split_asset", "replace_asset", "retire_asset", "journal_entry",
        "rollback_transactions", "add_transactions_comment", "issue_work_order", "reverse_issue_work_order",
        "assignment_history_command", "request_assignment_history_command", "send_email",
        "relate_action_to_request", "relate_request_to_action", "relate_defect_to_action",
        "relate_action_to_defect", "relate_request_to_asset_inspection", "unrelate_defect_to_action",
        "unrelate_request_to_action", "unrelate_action_to_defect", "unrelate_action_to_request",
        "unrelate_request_to_asset_inspection", "manage_sub_actions_for_master_action",
        "list_defect_inspection_history", "list_condition_inspection_history", "complete_action",
        "reverse_complete", "complete_defect", "complete_request", "reverse_request_completion", "add_document",
        "add_document", "new_diary", "write_user_assets", "toggle_network_connectivity", "send_action_to_f1",
        "fleet_forecast_create", "fleet_forecast_option", "export_to_excel", "offline_data_download",
        "new_attribute_set", "copy_attribute_set", "delete_attribute_set", "delete_asset_type", "edit_view",
        "delete_view", "copy_view", "move_view", "create_query", "set_filter_view_fields", "set_view_fields",
        "set_global_view_fields", "load_script", "run_sql", "move_action_category_command",
        "copy_action_category_command", "delete_action_category_command", "move_defect_command",
        "move_standard_defect_command", "copy_standard_defect_command", "new_map_view",
        "new_top_level_labour_command", "new_top_level_equipment_command", "new_top_level_material_command",
        "new_labour_command", "new_equipment_command", "new_material_command", "new_contractor_rate_command",
        "move_resource_type_command", "copy_resource_type_command", "delete_resource_type_command",
        "delete_code_list", "copy_actions", "move_actions", "delete_actions", "new_filter", "run_financial_tools",
        "run_financial_tools", "run_financial_tools", "run_financial_tools", "run_financial_tools",
        "run_financial_tools", "run_financial_tools", "post_transactions_preview_command", "copy_filter",
        "edit_filter", "delete_filter", "new_user", "new_group", "delete_user_or_group", "reports",

};

// The offline list: places in the online list.
const std::vector<int> offlinePlaces{1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 89, 90, 86, 87, 88, 73, 74, 75, 76, 77, 84, 85, 91, 92};

// The ids are compared whole and in order, so the closing bracket in "validate_response_date)" and
// the blanks in the clear_dependent entry count as part of them. Extension look-ups are expected
// between view_calculator and insert_field, at index 27.
const std::vector<std::string> fieldIds{
    "view_master_action", "view_previous_action", "view_object", "validate_response_date)", "view_asset_inspection",
    "view_documents_folder", "change_asset_type", "change_modify_by_rate", "change_organisation_unit",
    "change_batch_description", "apply_standard_action", "change_action_category", "move_asset", "move_action",
    "move_defect", "move_asset_type", "scan_asset_barcode", "set_timestamp", "undo_field", "clear_field",
    "clear_dependent(AttributeReference(Action,ContractorID), SubContractorID)", "remember_inspector_on_change",
    "remember_inspector_organisation_on_change", "remember_inspection_type_on_change", "set_me", "open_link",
    "view_calculator", "insert_field", "change_pvx_type",
};

// Works for both registries through registryItemId(), which takes a record command as well as a
// field command. A vector keeps order and repeats, and both matter: "reports" stands twice in the
// online list and "run_financial_tools" seven times.
template <typename Registry>
std::vector<std::string> idsOf(const Registry &registry)
{
    std::vector<std::string> ids;
    for (const auto &item : registry)
        ids.push_back(commands::registryItemId(item));
    return ids;
}

TEST(CommandRegistryTest, TheListsHoldTheirRowsInOrder)
{
    OfflineSwitch mode;
    const commands::RecordCommandRegistry online = commands::recordCommandRegistry();
    // Checks the table in this test before it is used as the measure, so a row lost from both the
    // table and the registry still shows.
    EXPECT_EQ(onlineIds.size(), 151u);
    EXPECT_EQ(idsOf(online), onlineIds);
    EXPECT_EQ(commands::onlineAvailableCommand().size(), 151u);

    // The switch changes what the next registry call returns. The registry in online was already
    // read by idsOf() and keeps its 151 rows, so the two can be compared side by side.
    mode.offline = true;
    const commands::RecordCommandRegistry offline = commands::recordCommandRegistry();
    // The loop below indexes the offline items by the 25 entries of offlinePlaces, so a shorter
    // list has to stop the test here.
    ASSERT_EQ(offline.size(), 25u);
    EXPECT_EQ(commands::offlineAvailableCommand().size(), 25u);
    for (std::size_t row = 0; row < offlinePlaces.size(); ++row) {
        // Places count from 1, so place 3 reads items()[2], which is "new_condition_inspection"
        // and is expected as the second offline row.
        const commands::RecordCommandPtr &online_row = online.items()[std::size_t(offlinePlaces[row] - 1)];
        EXPECT_EQ(offline.items()[row]->id(), online_row->id()) << "offline row " << row + 1;
        // A pointer comparison: the offline list must share the command object of the online row,
        // not make another with the same id. This also tells apart rows that have one id, such as
        // places 5 and 6.
        EXPECT_EQ(offline.items()[row], online_row) << "the online row's command";
    }

    // The mode is still offline at this point, and the field commands are expected in full all the
    // same: their 29 rows do not depend on it.
    EXPECT_EQ(idsOf(commands::fieldCommandRegistry()), fieldIds);
    EXPECT_EQ(commands::fieldCommandList().size(), 29u);
}

TEST(CommandRegistryTest, APlaceholderRowIsNeverListedFoundOrRun)
{
    FakeCommandStore store;
    RecordedErrors errors;
    // Every row of the online list is built; a placeholder stands for a row that is not.
    const auto items = commands::recordCommandRegistry().items();
    EXPECT_TRUE(std::ranges::none_of(items, [](const commands::RecordCommandPtr &item) { return item->isPlaceholder(); }));
    // This row is made by hand and belongs to no list. It shows how a placeholder behaves by
    // itself, while the look-ups and listings below show that its id does not turn up elsewhere.
    const commands::RecordCommandPtr row = commands::RecordCommand::placeholder("not_built_yet");
    const std::string id = row->id();
    EXPECT_FALSE(row->commandAvailable(assetCaller()));
    EXPECT_TRUE(row->commandHidden(assetCaller()));
    EXPECT_FALSE(commands::findCommand(id));
    // The asset's commands are the built ones only.
    for (const commands::RecordCommandPtr &listed :
         commands::getRecordCommands(commands::recordCommandRegistry(), miravolt_api::ObjectType_Asset)) {
        EXPECT_NE(listed, row) << "not listed for a type";
        EXPECT_FALSE(listed->isPlaceholder()) << listed->id();
    }
    for (const record::RecordCommandEntry &listed :
         record::getRecordCommands(commands::recordCommandEntries(), miravolt_api::ObjectType_Asset))
        EXPECT_NE(listed.id, id);
    // The record library's entries and the registry's own commands are two ways to the same list,
    // so filtering either by the asset type must leave the same number of rows.
    EXPECT_EQ(record::getRecordCommands(commands::recordCommandEntries(), miravolt_api::ObjectType_Asset).size(),
              commands::getRecordCommands(commands::recordCommandRegistry(), miravolt_api::ObjectType_Asset).size());

    // The two null arguments are enough because a placeholder's run ends at posting its error.
    // runTask() drives the coroutine to its end first, so the checks below see the finished
    // outcome.
    testing_support::runTask(row->run(nullptr, assetCaller(), nullptr));
    ASSERT_EQ(errors.posted.size(), 1u);
    EXPECT_EQ(errors.posted[0].message(), id + " is not available");
    EXPECT_TRUE(store.events.empty()) << "nothing is recorded";

    const auto fieldRows = commands::fieldCommandRegistry().items();
    EXPECT_TRUE(std::none_of(fieldRows.begin(), fieldRows.end(),
                             [](const commands::FieldCommand &c) { return c.isPlaceholder(); }));
    // A field command is held by value and not through a pointer. With no applicable attributes,
    // the placeholder has no field to be offered on.
    const commands::FieldCommand field = commands::FieldCommand::placeholder("not_built_yet");
    EXPECT_TRUE(field.fields().applicableAttributes.empty()) << "it applies to no field";
}

TEST(CommandRegistryTest, TheServerExtensionsAddRowsAtTheirPlaces)
{
    Extensions extensions;
    // The hook type decides where a row goes: the two record tasks go to the record commands, the
    // look-up function goes to the field commands, and the server extension adds a row to neither.
    extensions.set({{HookType::Record_Task, "Notify"},
                    {HookType::Lookup_Function, "Find Supplier"},
                    {HookType::Server_Extension, "Audit"},
                    {HookType::Record_Task, "Send Report"}});

    const commands::RecordCommandRegistry online = commands::recordCommandRegistry();
    // 151 fixed rows and 2 record tasks. The size is asserted first because the lines below index
    // into the list.
    ASSERT_EQ(online.size(), 153u);
    const std::vector<std::string> ids = idsOf(online);
    // The id is a fixed prefix joined directly to the name in snake case, with no underscore
    // between them: "Send Report" gives "hook_type_record_task" followed by "send_report". The
    // caption keeps the name as the server wrote it.
    EXPECT_EQ(ids[131], "hook_type_record_tasknotify");
    EXPECT_EQ(ids[132], "hook_type_record_tasksend_report");
    EXPECT_EQ(online.items()[131]->caption(), "Notify");
    EXPECT_EQ(online.items()[132]->caption(), "Send Report");
    std::vector<std::string> fixed = ids;
    // The end of the range is exclusive, so this removes indexes 131 and 132, the two record
    // tasks. What remains must equal the list without extensions, which shows that the new rows
    // displaced nothing and changed no order.
    fixed.erase(fixed.begin() + 131, fixed.begin() + 133);
    EXPECT_EQ(fixed, onlineIds) << "the fixed rows around them";

    const commands::FieldCommandRegistry fields = commands::fieldCommandRegistry();
    ASSERT_EQ(fields.size(), 30u);
    // The look-up row takes index 27 and pushes "insert_field" to 28. Fields that follow the
    // insertion point move by the number of look-up functions, so an index into this list holds
    // only for one set of extensions.
    EXPECT_EQ(fields.items()[27].id(), "look_up_commandfind_supplier");
    EXPECT_EQ(fields.items()[27].caption(), "Find Supplier");
    EXPECT_EQ(fields.items()[28].id(), "insert_field");
    // Compares the shared item lists themselves: a second registry made while the extensions are
    // unchanged must reuse the built field commands.
    EXPECT_EQ(commands::fieldCommandRegistry().sharedItems(), fields.sharedItems())
        << "the same list's field commands are not made again";

    OfflineSwitch mode;
    // The extensions are still set here, so the 25 rows show that the offline list leaves the
    // record tasks out, not that there were none to add.
    mode.offline = true;
    EXPECT_EQ(commands::recordCommandRegistry().size(), 25u) << "offline, no record tasks";
    mode.offline = false;

    // A changed list changes the next registry.
    extensions.set({{HookType::Data_Mapper, "Notify"}, {HookType::Record_Task, "AUDIT"}});
    const commands::RecordCommandRegistry next = commands::recordCommandRegistry();
    ASSERT_EQ(next.size(), 152u);
    EXPECT_EQ(next.items()[131]->id(), "hook_type_record_taskaudit");
    EXPECT_EQ(commands::fieldCommandRegistry().size(), 29u);
    EXPECT_EQ(commands::fieldCommandEntries().entries().size(), 29u);
    extensions.set({});
    EXPECT_EQ(commands::recordCommandRegistry().size(), 151u);
}

TEST(CommandRegistryTest, AnExtensionFactoryReadsItsConfigurationWhenItIsCalled)
{
    Extensions extensions;
    extensions.set({{HookType::Lookup_Function, "Find Owner"}, {HookType::Record_Task, "Notify"}});
    // This takes the factories without calling them. The lists are fixed here, with "Notify" at
    // index 131 and "Find Owner" at 27, while the commands are built later, one for each call
    // below.
    const std::vector<commands::RecordCommandFactory> online = commands::onlineAvailableCommand();
    const std::vector<commands::FieldCommandFactory> fields = commands::fieldCommandList();
    // Renamed before the factories run: they take the configuration at their position now.
    extensions.set({{HookType::Lookup_Function, "Find Buyer"}, {HookType::Record_Task, "Alert Owner"}});
    // The factory was made for "Notify" but builds "Alert Owner", since it looks up the
    // configuration when it is called. Code that holds on to a factory therefore gets the present
    // name, and an id that may differ from the one at the time the list was taken.
    EXPECT_EQ(online.at(131)()->id(), "hook_type_record_taskalert_owner");
    EXPECT_EQ(online.at(131)()->caption(), "Alert Owner");
    EXPECT_EQ(fields.at(27)().id(), "look_up_commandfind_buyer");
    // A list that has shrunk since leaves the factory the configuration it was made with.
    extensions.set({});
    // With no configuration left to look up, the factory falls back on "Notify", which it has held
    // since the list was made. "Alert Owner", read by the calls just above, is not remembered.
    EXPECT_EQ(online.at(131)()->id(), "hook_type_record_tasknotify");
}

TEST(CommandRegistryTest, HookNamesInSnakeCase)
{
    // A capital inside a mixed-case name starts a new word, even directly after another capital,
    // so "MyABCTool" gives "my_a_b_c_tool". A name wholly in capitals is just lowered. Blanks,
    // hyphens, dots, slashes and backslashes become underscores, a run of blanks becomes one, and
    // blanks at either end are dropped. These names end up in command ids, so a changed rule
    // changes the ids too.
    const std::vector<std::pair<std::string, std::string>> names{
        {"Notify", "notify"},
        {"Send Report", "send_report"},
        {"Find Owner", "find_owner"},
        {"AUDIT LOG", "audit_log"},
        {"MyABCTool", "my_a_b_c_tool"},
        {"find-supplier.v2/x\\y_z", "find_supplier_v2_x_y_z"},
        {"  two   blanks ", "two_blanks"},
        {"", ""},
    };
    for (const auto &[name, snake] : names)
        EXPECT_EQ(commands::hookNameInSnakeCase(name), snake) << name;
}

TEST(CommandRegistryTest, LookupsByIdTakeTheFirstRow)
{
    const commands::RecordCommandRegistry registry = commands::recordCommandRegistry();
    const auto &items = registry.items();
    // The id, its first place and its last place.
    const std::vector<std::tuple<std::string, int, int>> duplicates{
        {"new_action_for_asset", 5, 6}, {"reports", 19, 152},   {"delete_asset", 20, 39},
        {"delete_request", 42, 49},     {"add_document", 91, 92}, {"run_financial_tools", 138, 144},
    };
    // The places after 131 count the position where the record tasks go, and that position is
    // empty here, so they lie one entry further back. Place 39 reads items[38], while place 144
    // reads items[142] and place 152 reads items[150], the last row.
    const auto atPlace = [&items](int place) { return items.at(std::size_t(place <= 131 ? place - 1 : place - 2)); };
    for (const auto &[id, first, last] : duplicates) {
        const auto byId = [&id](const commands::RecordCommandPtr &command) { return command->id() == id; };
        // The two look-ups differ on a repeated id. For "delete_asset", firstWhere() gives the row
        // at place 20 and the index operator gives the one at place 39. Swapping one for the other
        // can change which command is used.
        EXPECT_EQ(registry.firstWhere(byId), atPlace(first)) << id;
        EXPECT_EQ(registry[id], atPlace(last)) << id << ": the index keeps the later row";
    }

    // With built commands, the look-up finds the first one of the id.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] {
             return std::vector<commands::RecordCommandFactory>{[] { return builtCommand("reports", "Request Reports"); },
                                                                [] { return builtCommand("reports", "Reports"); }};
         },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{}; }});
    ASSERT_TRUE(commands::findCommand("reports"));
    EXPECT_EQ(commands::findCommand("reports")->caption(), "Request Reports");
    EXPECT_EQ(commands::commandCaption("reports"), "Request Reports");
    // The caption is the way to reach a later row: by the id alone findCommand() stops at "Request
    // Reports".
    EXPECT_EQ(commands::findCommand("reports", "Reports")->caption(), "Reports") << "by id and caption";
    // On the same list the index operator gives the later row, where findCommand() gave the first.
    EXPECT_EQ(commands::recordCommandRegistry()["reports"].value()->caption(), "Reports");
}

TEST(CommandRegistryTest, RowsOfOneIdShareTheirMessageTypes)
{
    // Holds the first row of each id, the one that a look-up by id returns. Later rows of that id
    // are measured against it.
    std::map<std::string, commands::RecordCommandPtr> firstOfId;
    for (const commands::RecordCommandPtr &command : commands::recordCommandRegistry()) {
        // A placeholder is not found by id: the stored command re-enters through a built row.
        if (command->isPlaceholder())
            continue;
        // emplace() leaves an existing entry alone, so first stays the earliest row in list order.
        // For "run_financial_tools" the first of the seven rows is stored and the other six are
        // compared with it.
        const auto [first, inserted] = firstOfId.emplace(command->id(), command);
        if (inserted)
            continue;
        // Descriptors are compared by address, which is enough for generated messages, as each
        // type has a single descriptor. If a later row had another command type, a command stored
        // by it would be read into the wrong message when it comes back through the first row.
        EXPECT_EQ(command->commandPrototype().GetDescriptor(), first->second->commandPrototype().GetDescriptor())
            << command->id() << ": a stored command re-enters through the first row";
        // The result needs the same agreement, because a stored command may come back with a
        // result that is read into the result prototype's type.
        EXPECT_EQ(command->resultPrototype().GetDescriptor(), first->second->resultPrototype().GetDescriptor())
            << command->id();
    }
}

TEST(CommandRegistryTest, TheRegistryCallsItsFactoriesOnceInOrderOnFirstUse)
{
    std::vector<std::string> called;
    // The log is captured by reference, to be shared by all three factories, while the id is
    // captured by value because the parameter is gone once this lambda returns.
    const auto factory = [&called](std::string id) -> commands::RecordCommandFactory {
        return [&called, id] {
            called.push_back(id);
            return commands::RecordCommand::placeholder(id);
        };
    };
    // The id "a" is given twice on purpose: it shows that a repeated id is built again and not
    // merged, and lets the index check below tell the first "a" from the last.
    const commands::RecordCommandRegistry registry({factory("a"), factory("b"), factory("a")});
    EXPECT_TRUE(called.empty()) << "nothing is built before the first use";
    // The copy is made before anything is built. The items built through it must also serve the
    // original, so the shared state has to exist already at this point.
    const commands::RecordCommandRegistry copy = registry;
    // This is the first use and it sets off the building. The filter lets everything through, so
    // the ids read back can be set against the order in which the factories were called.
    EXPECT_EQ(idsOf(copy.where([](const commands::RecordCommandPtr &) { return true; })),
              (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(called, (std::vector<std::string>{"a", "b", "a"}));
    // A predicate that matches nothing makes the search go through the whole list, and the look-up
    // by id uses the index. Neither may call a factory again, so the log stays at three entries.
    static_cast<void>(registry.firstWhere([](const commands::RecordCommandPtr &) { return false; }));
    static_cast<void>(registry["b"]);
    EXPECT_EQ(called.size(), 3u) << "copies share the built items";
    // The index keeps the last "a", built by the third factory, and an id without a row gives an
    // empty answer, not an error.
    EXPECT_EQ(registry["a"], registry.items()[2]);
    EXPECT_FALSE(registry["c"]);
}

TEST(CommandRegistryTest, TheModeIsReadAtEveryCall)
{
    OfflineSwitch mode;
    const std::vector<std::string> online = idsOf(commands::recordCommandRegistry());
    // Makes sure that the id is present online; otherwise its absence offline would say nothing
    // about the mode.
    EXPECT_NE(std::ranges::find(online, "new_asset_type"), online.end());
    mode.offline = true;
    const std::vector<std::string> offline = idsOf(commands::recordCommandRegistry());
    EXPECT_EQ(std::ranges::find(offline, "new_asset_type"), offline.end());
    EXPECT_EQ(std::ranges::find(offline, "new_map_view"), offline.end());
    mode.offline = false;
    // Going back online must restore the same ids in the same order, so the offline call in
    // between leaves nothing behind.
    EXPECT_EQ(idsOf(commands::recordCommandRegistry()), online);

    // Built commands: one of each list.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] {
             return std::vector<commands::RecordCommandFactory>{[] { return builtCommand("new_asset_type", "New Asset Type"); },
                                                                [] { return builtCommand("new_asset", "New Asset"); }};
         },
         .offline = [] {
             return std::vector<commands::RecordCommandFactory>{[] { return builtCommand("new_asset", "New Asset"); }};
         }});
    EXPECT_TRUE(commands::findCommand("new_asset_type"));
    mode.offline = true;
    // The same call found the command two lines earlier. findCommand() goes by the mode at the
    // time of the call, so code that keeps an id across a change of mode must expect an empty
    // answer.
    EXPECT_FALSE(commands::findCommand("new_asset_type"));
    EXPECT_TRUE(commands::findCommand("new_asset"));
    std::vector<std::string> listed;
    for (const record::RecordCommandEntry &entry :
         record::getRecordCommands(commands::recordCommandEntries(), miravolt_api::ObjectType_Asset))
        listed.push_back(entry.id);
    EXPECT_EQ(listed, std::vector<std::string>{"new_asset"}) << "what the task drawer lists offline";
}

// The by-id runners: the API's, through the registry, and the view manager's.
class CommandRunnersTest : public ::testing::Test {
protected:
    // Both setters return what was installed before, so setting an empty one is how the earlier
    // runner and provider are taken out and kept. The registry is installed in the body, after
    // both are saved; in the other order the fixture would save its own installation and put that
    // back at the end.
    CommandRunnersTest()
        : m_runner(api::setRecordCommandRunner({})), m_provider(record::setRecordCommandRegistryProvider({}))
    {
        commands::installRecordCommandRegistry();
    }
    ~CommandRunnersTest() override
    {
        // The destructor body runs before the members are destroyed, so the global runner and
        // provider are back in place before the store, the error list and the console capture go
        // away.
        api::setRecordCommandRunner(std::move(m_runner));
        record::setRecordCommandRegistryProvider(std::move(m_provider));
    }

    // Stands in for the store the commands write to, so a test can tell from its states whether a
    // command ran, and under which key.
    FakeCommandStore store;
    RecordedErrors errors;
    // Its text goes into the failure message when a command leaves no state, to show what was
    // logged on the way.
    meta::ConsoleCapture console;

private:
    // Hold what was installed before the fixture, from the constructor until the destructor moves
    // them back.
    api::RecordCommandRunner m_runner;
    record::RecordCommandRegistryProvider m_provider;
};

TEST_F(CommandRunnersTest, TheEmailCommandIsAnsweredThroughTheRegistry)
{
    const miravolt_api::ObjectKey action = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 8});
    ASSERT_TRUE(commands::findCommand("send_email")) << "its row is the e-mail command";
    EXPECT_EQ(commands::findCommand("send_email")->caption(), "Send Email");
    // The record library reaches the commands through the provider that the fixture installed, so
    // the full count of 151 shows that the link between the two is in place.
    EXPECT_EQ(record::recordCommandRegistry().entries().size(), 151u) << "the record library lists the registry";

    // From here on "send_email" is a test command for actions, so the run below checks the way
    // through the registry without the real e-mail row. The real row was examined above, before it
    // was replaced.
    const commands::ScopedRecordCommandLists lists(
        {.online = [] {
             return std::vector<commands::RecordCommandFactory>{
                 [] { return builtCommand("send_email", "Send Email", {miravolt_api::ObjectType_Action}); }};
         },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{}; }});
    // A true answer says that the runner took the command, not that it has finished. The pending
    // events are processed next so that the run can reach the store before its states are read.
    EXPECT_TRUE(api::runRecordCommand(api::sendEmailCommandRun(action, nullptr)));
    testing_support::processPendingEvents();
    // Also guards front(), which must not be called on an empty list.
    ASSERT_FALSE(store.states.empty()) << "the command ran: " << console.text();
    // The command's id travels as the type parameter of the record key, so this tells which
    // command wrote the state.
    EXPECT_EQ(store.states.front()->recordKey().typeParameter(), "send_email");
}

TEST_F(CommandRunnersTest, TheViewManagersRunnerMatchesIdAndCaption)
{
    // Declared before the lists, whose factories hold a reference to it, so it is destroyed after
    // them.
    std::vector<std::string> owners;
    const commands::ScopedRecordCommandLists lists(
        {.online = [&owners] {
             TestSpec spec = testSpec();
             spec.id = "delete_map_view";
             spec.caption = "Delete";
             spec.objectTypes = {miravolt_api::ObjectType_MapView};
             // Creating the command serves as the probe: it notes the owner found in the caller's
             // record, or "none" when the record has no such value. One entry in owners therefore
             // stands for one command created.
             spec.createCommand = [&owners](meta::RecordKey key, record::CallerParameters caller) -> QCoro::Task<TextCommand> {
                 const meta::ValuePtr owner = caller.record.currentValue("owner");
                 owners.push_back(owner ? owner->formattedValue() : "none");
                 co_return textCommand(key.toString());
             };
             // The factory passes a fresh copy of the spec at each call, since makeRecordCommand()
             // is given a temporary it may move from. The captured spec stays whole for the next
             // time the list is built.
             return std::vector<commands::RecordCommandFactory>{
                 [spec] { return commands::makeRecordCommand(TestSpec(spec)); }};
         },
         .offline = [] { return std::vector<commands::RecordCommandFactory>{}; }});
    const meta::RecordKey mapView(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = 4}));
    // The id matches but the caption does not, so the runner answers false. That nothing was
    // started shows at the end, where owners has one entry and not two.
    EXPECT_FALSE(commands::runViewManagerCommand({.id = "delete_map_view", .caption = "Remove", .recordKey = mapView}));
    EXPECT_TRUE(commands::runViewManagerCommand(
        {.id = "delete_map_view", .caption = "Delete", .recordKey = mapView, .record = {{"owner", "ann"}}}));
    testing_support::processPendingEvents();
    // One entry proves two things: the refused call created no command, and the "owner" text of
    // the accepted call reached createCommand as a value of the caller's record.
    EXPECT_EQ(owners, std::vector<std::string>{"ann"}) << "the call's text fields are the caller's record";
    // The refused call posts no error either; its false return is the sign the caller gets.
    EXPECT_TRUE(errors.posted.empty());
}

} // namespace command_registry_test
