// Insert Field of an e-mail template's subject and text: the merge-field browser it opens and
// the placeholder it writes or hands to the editor's insert callbacks.
#include "field_menu_test_support.h"

#include "commands/field_command_dependencies.h"
#include "commands/field_menu_commands.h"
#include "commands/field_state_insert_extension.h"

#include <gtest/gtest.h>

namespace insert_field_command_test {

using namespace field_menu_testing;

// A browser that records what it was opened on and picks the scripted fields in turn.
struct ScriptedBrowser {
    // One entry for each opening: the object type's name, a space, then the list context.
    std::vector<std::string> opened;
    std::vector<commands::PickedViewField> picks;
    // Declared last, so the lists exist before the lambda can use them and outlive the
    // installation. The inner lambda keeps this object's address, so a browser must stay where it
    // was created for as long as it is installed.
    commands::ScopedFieldCommandDependencies installed { [this] {
        commands::FieldCommandDependencies d;
        d.fieldBrowser = [this](QObject *, miravolt_api::ObjectType type, std::string listContext,
                             std::function<void(const commands::PickedViewField &)> picked) -> QCoro::Task<void> {
            opened.push_back(miravolt_api::ObjectType_Name(type) + " " + listContext);
            // The picks are delivered one after another within a single opening, before the
            // browser's task ends. The tests can therefore read the field right after run.
            for (const commands::PickedViewField &pick : picks)
                picked(pick);
            co_return;
        };
        return d;
    }() };
};

// The path serves both as the field's own path and as the key of its stored value, so the field
// opens already holding the given text.
FieldSpec templateField(const std::string &path, const std::string &text)
{
    return FieldSpec { .path = path,
        .type = miravolt_api::ObjectType_EmailMergeEditor,
        .stored = { { path, field_menu_testing::text(text) } } };
}

// The third member is the context through which the field is reached. It is empty here, and one
// test below fills it to get a pick that differs in nothing else.
const commands::PickedViewField kActionDescription { miravolt_api::ObjectType_Action, "ActionDescription", "" };

TEST(InsertFieldCommandTest, TheBrowserOpenedForEachPartOfATemplate)
{
    struct Row {
        std::string path;
        bool applies;
        std::string opened;
    };
    const std::vector<Row> rows {
        { "actions.subject", true, "ObjectType_Action" },
        { "wo.text", true, "ObjectType_Action" },
        { "requests.subject", true, "ObjectType_Request" },
        { "defects.subject", false, "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        // A new browser for each row keeps the openings of earlier rows out of the count.
        ScriptedBrowser browser;
        OpenField field(templateField(row.path, ""));
        const commands::FieldCommand insert = commands::newInsertFieldCommand();
        EXPECT_EQ(insert.commandAvailable(field.state), row.applies);
        if (!row.applies)
            continue;
        ASSERT_TRUE(insert.run(nullptr, field.state).isSuccess());
        ASSERT_EQ(browser.opened.size(), 1U);
        // The entry is cut at its first space, leaving the type's name. The list context is not
        // compared and appears just in the failure message.
        EXPECT_EQ(browser.opened[0].substr(0, browser.opened[0].find(' ')), row.opened) << browser.opened[0];
    }
}

TEST(InsertFieldCommandTest, APickIsAppendedAsAPlaceholderWithoutMarkingTheField)
{
    ScriptedBrowser browser;
    // The first pick is appended, the second equals it and is skipped, and the third differs by
    // its context and is appended. Three picks thus give two placeholders with the same text,
    // since the context is not written into them.
    browser.picks
        = { kActionDescription, kActionDescription, { miravolt_api::ObjectType_Action, "ActionDescription", "Asset" } };
    OpenField field(templateField("actions.subject", "Work on "));
    ASSERT_TRUE(commands::newInsertFieldCommand().run(nullptr, field.state).isSuccess());
    EXPECT_EQ(field.currentText("actions.subject"), "Work on {Action.ActionDescription}{Action.ActionDescription}")
        << "the same pick twice in a row is ignored; the same path through another context is not";
    EXPECT_TRUE(field.controller->dirtyMarks.empty()) << "performUpdates marks nothing";
}

// With callbacks registered, each gets the bare path without braces, in the order of registration,
// and the field's own text stays as it was.
TEST(InsertFieldCommandTest, RegisteredInsertCallbacksGetTheMergeTextInstead)
{
    ScriptedBrowser browser;
    browser.picks = { kActionDescription };
    OpenField field(templateField("actions.text", "Body"));
    std::vector<std::string> inserted;
    const int first = commands::FieldStateInsertExtension::add(
        field.state, [&](const std::string &t) { inserted.push_back("first " + t); });
    const int second = commands::FieldStateInsertExtension::add(
        field.state, [&](const std::string &t) { inserted.push_back("second " + t); });
    ASSERT_TRUE(commands::newInsertFieldCommand().run(nullptr, field.state).isSuccess());
    EXPECT_EQ(
        inserted, (std::vector<std::string> { "first Action.ActionDescription", "second Action.ActionDescription" }));
    EXPECT_EQ(field.currentText("actions.text"), "Body") << "the field is left to the editor";
    // The callbacks refer to the local list, so they have to be removed by their ids before the
    // test returns. The last check shows that none is left for this field.
    commands::FieldStateInsertExtension::remove(first);
    commands::FieldStateInsertExtension::remove(second);
    EXPECT_TRUE(commands::FieldStateInsertExtension::insertFieldCallbacks(field.state).empty());
}

} // namespace insert_field_command_test
