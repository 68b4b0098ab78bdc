// The task drawer's rules without widgets: which commands a record's drawer and a selection's
// panel offer, the groups and their captions, the record-tab section and its tiles, the type
// header, the hyperlinks and what a tapped link may open, the hover and the selection's key.

#include "form/task_drawer_model.h"

#include "meta/keys/object_key.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"

#include "task_drawer_support.h"

#include <gtest/gtest.h>

#include <map>

using form::TaskDrawerModel;
using form::TaskDrawerPage;
using task_drawer_testing::Commands;
using task_drawer_testing::ScriptedCommand;
using namespace miravolt_api;

namespace {

// No test here passes another id, so 7 merely has to be some valid number; the object type is what
// the rules look at.
meta::RecordKey taskKeyOf(ObjectType type, int id = 7)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

// The last three members stay unset, so these tests cover only rules that can work from the key
// and the record.
record::CallerParameters parametersOf(const meta::RecordKey &key, meta::Record record)
{
    return record::CallerParameters{key, std::move(record), std::nullopt, nullptr, nullptr};
}

record::CallerParameters parametersOf(ObjectType type)
{
    const meta::RecordKey key = taskKeyOf(type);
    return parametersOf(key, meta::Record::empty(key));
}

// A model knows no commands until update() hands it the list and the page. The record is empty, so
// the results depend on the type, the commands and the page alone.
TaskDrawerModel modelOf(ObjectType type, const Commands &commands, TaskDrawerPage page = {}, bool forMultiple = false)
{
    TaskDrawerModel model(parametersOf(type), forMultiple);
    model.update(commands.list, page);
    return model;
}

// Commands of an asset: plain, hidden, record-tab, multiple-selection, and one for every type.
Commands assetCommands()
{
    Commands commands;
    commands.add("edit", "Edit", {ObjectType_Asset})
        .add("hidden", "Hidden", {ObjectType_Asset}, [](ScriptedCommand &c) { c.hidden = true; })
        .add("complete_actions", "Complete Actions", {ObjectType_Action},
             [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action}; })
        .add("export_to_excel", "Export to Excel", {ObjectType_None},
             [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action, ObjectType_Defect}; })
        .add("tag_assets", "Tag Assets", {ObjectType_Asset}, [](ScriptedCommand &c) { c.multiple = true; })
        .add("multiple_elsewhere", "Tag Defects", {ObjectType_Defect}, [](ScriptedCommand &c) { c.multiple = true; })
        .add("print", "Print", {ObjectType_None});
    return commands;
}

// Hidden and record-tab commands drop out of the drawer. A selection command drops out only when
// its types match the record: tag_assets goes, while multiple_elsewhere, meant for defects, stays.
// A foreign type alone does not remove a command at this stage; availability rejects it later, row
// by row.
TEST(TaskDrawerModelTest, TheDrawerLeavesOutHiddenRecordTabAndSelectionCommandsWhichThePanelOffers)
{
    const Commands commands = assetCommands();
    const TaskDrawerModel drawer = modelOf(ObjectType_Asset, commands);
    EXPECT_EQ(commands.ids(drawer.eligibleCommands()),
              (std::vector<std::string>{"edit", "multiple_elsewhere", "print"}));
    EXPECT_EQ(commands.ids(drawer.recordTabCommands()), commands.ids(drawer.eligibleCommands()))
        << "without a related list on the page";

    // The last argument turns the model into the selection's panel, where the choice is reversed:
    // tag_assets is the one command that supports several records and fits the type.
    const TaskDrawerModel panel = modelOf(ObjectType_Asset, commands, {}, true);
    EXPECT_EQ(commands.ids(panel.eligibleCommands()), (std::vector<std::string>{"tag_assets"}));

    // With a related list of actions on the page, commands are picked by their tab types. Both
    // complete_actions and export_to_excel name Action there, although their own type lists
    // differ.
    const TaskDrawerModel actions = modelOf(ObjectType_Asset, commands, {.pageType = ObjectType_Action});
    EXPECT_EQ(commands.ids(actions.recordTabCommands()),
              (std::vector<std::string>{"complete_actions", "export_to_excel"}));
    EXPECT_TRUE(actions.sectionShown());
    EXPECT_EQ(actions.sectionName().toStdString(), "Actions");
    EXPECT_EQ(actions.sectionFormId(), QStringLiteral("action_view"));
    const TaskDrawerModel contractors = modelOf(ObjectType_Asset, commands, {.pageType = ObjectType_Contractor});
    EXPECT_TRUE(contractors.recordTabCommands().empty()) << "not a related type";
    EXPECT_FALSE(contractors.sectionShown());

    // The section needs commands as well as a related page type, so without commands it is gone
    // even on the actions page. The type header depends on neither.
    const TaskDrawerModel empty = modelOf(ObjectType_Asset, Commands{}, {.pageType = ObjectType_Action});
    EXPECT_TRUE(empty.eligibleCommands().empty());
    EXPECT_FALSE(empty.sectionShown());
    ASSERT_TRUE(empty.typeHeader(false).has_value()) << "the type header still shows";
    EXPECT_EQ(empty.typeHeader(false)->title, QStringLiteral("Asset"));
}

// The caption decides the group, not the id. The log book test comes before the one for "New", so
// "New Log Book" lands with the log book commands. "Newest First" counts as new by its first
// letters, but its row keeps the full caption because only "New" followed by a space is cut off.
TEST(TaskDrawerModelTest, CaptionsSortCommandsIntoGroupsAndRowsRewriteThem)
{
    Commands commands;
    commands.add("new_log_book", "New Log Book", {ObjectType_Asset})
        .add("new_action", "New Action", {ObjectType_Asset})
        .add("select_log_book", "Select Log Book Entry", {ObjectType_Asset})
        .add("newer", "Newest First", {ObjectType_Asset})
        .add("open", "Open Map", {ObjectType_Asset});
    const TaskDrawerModel model = modelOf(ObjectType_Asset, commands);
    EXPECT_EQ(commands.ids(model.logBookCommands()), (std::vector<std::string>{"new_log_book", "select_log_book"}));
    EXPECT_EQ(commands.ids(model.newCommands()), (std::vector<std::string>{"new_action", "newer"}));
    EXPECT_EQ(commands.ids(model.otherCommands()), (std::vector<std::string>{"open"}));

    // Each known phrase is shortened wherever it occurs, so a caption holding two of them becomes
    // "Open or Clear". "Print Log Book" is not among the phrases and stays whole.
    const std::vector<std::pair<QString, QString>> logBook{{"New Log Book", "New"},
                                                           {"Select Log Book", "Select"},
                                                           {"Open Log Book", "Open"},
                                                           {"Clear Log Book", "Clear"},
                                                           {"Open Log Book or Clear Log Book", "Open or Clear"},
                                                           {"Print Log Book", "Print Log Book"}};
    for (const auto &[caption, row] : logBook)
        EXPECT_EQ(TaskDrawerModel::logBookRowCaption(caption), row) << caption.toStdString();
    EXPECT_EQ(TaskDrawerModel::newRowCaption(QStringLiteral("New Action")), QStringLiteral("Action"));
    EXPECT_EQ(TaskDrawerModel::newRowCaption(QStringLiteral("Newest First")), QStringLiteral("Newest First"));
}

// A command for ObjectType_None is available whatever its own option answers, yet its enabled
// option still counts. For typed commands the type must match first and the option must agree
// after that. An unavailable command is not enabled either, as index 2 shows: its enabled option
// is true and the row is still off.
TEST(TaskDrawerModelTest, AvailabilityAndEnablementFollowTheTypesThenTheOptions)
{
    Commands commands;
    commands.add("any", "Any", {ObjectType_None}, [](ScriptedCommand &c) {
                c.availableOption_ = false;
                c.enabledOption_ = false;
            })
        .add("asset", "Asset", {ObjectType_Asset})
        .add("unavailable", "Unavailable", {ObjectType_Asset}, [](ScriptedCommand &c) { c.availableOption_ = false; })
        .add("disabled", "Disabled", {ObjectType_Asset}, [](ScriptedCommand &c) { c.enabledOption_ = false; })
        .add("defect", "Defect", {ObjectType_Defect});
    const TaskDrawerModel model = modelOf(ObjectType_Asset, commands);
    struct Row {
        std::size_t index;
        bool available;
        bool enabled;
    };
    for (const Row row : {Row{0, true, false}, Row{1, true, true}, Row{2, false, false}, Row{3, true, false},
                          Row{4, false, false}}) {
        const record::RecordCommandEntry &command = commands.list[row.index];
        EXPECT_EQ(model.available(command), row.available) << command.id;
        EXPECT_EQ(model.rowEnabled(command), row.enabled) << command.id;
    }
    // One available command is enough to show a group: index 0 carries the first pair, while
    // neither 2 nor 4 is available in the second.
    EXPECT_TRUE(model.groupShown({commands.list[0], commands.list[2]}));
    EXPECT_FALSE(model.groupShown({commands.list[2], commands.list[4]}));

    // An entry without a view counts as hidden, and its caption falls back to the id, so callers
    // need no null test before asking for either.
    const record::RecordCommandEntry withoutView{"bare", {ObjectType_Asset}, nullptr};
    EXPECT_TRUE(record::commandHidden(withoutView, model.parameters()));
    EXPECT_EQ(record::getCaption(withoutView, model.parameters()), "bare");
}

// look() works out all rows in one pass, and this test holds it to two things: the same answers as
// the single-command methods, and no repeated availability questions. It runs without and with
// selected keys because section tiles depend on them.
TEST(TaskDrawerModelTest, ALookAsksEachCommandsAvailabilityOnceAndEnablesItsRowsAsTheOneByOneTests)
{
    Commands commands;
    commands.add("new_action", "New Action", {ObjectType_Asset})
        .add("new_hidden", "New Defect", {ObjectType_Asset}, [](ScriptedCommand &c) { c.availableOption_ = false; })
        .add("open_log_book", "Open Log Book", {ObjectType_Asset}, [](ScriptedCommand &c) { c.enabledOption_ = false; })
        .add("open_map", "Open Map", {ObjectType_Asset})
        .add("disabled_tile", "Print", {ObjectType_Asset}, [](ScriptedCommand &c) { c.enabledOption_ = false; })
        .add("complete_actions", "Complete Actions", {ObjectType_Asset},
             [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action}; })
        .add("export_to_excel", "Export to Excel", {ObjectType_Asset},
             [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action}; });
    for (const bool selected : {false, true}) {
        const TaskDrawerModel model =
            modelOf(ObjectType_Asset, commands, {.pageType = ObjectType_Action, .hasSelectedKeys = selected});
        // Reset once the model is built, so that questions asked during update() do not count
        // against the two looks below.
        for (const record::RecordCommandEntry &command : commands.list)
            std::static_pointer_cast<const ScriptedCommand>(command.view)->availabilityAsked = 0;
        const TaskDrawerLook look = model.look(false, {});
        const TaskDrawerSectionLook section = model.sectionLook();

        // Builds the expected rows the slow way, one command at a time. Unavailable commands are
        // skipped, and tiles take their enabled flag from tileEnabled(), which also considers the
        // selection.
        const auto rowsOf = [&](const std::vector<record::RecordCommandEntry> &group, bool tiles) {
            std::vector<TaskDrawerLook::Row> rows;
            for (const record::RecordCommandEntry &command : group)
                if (model.available(command))
                    rows.push_back({command, model.caption(command),
                                    tiles ? model.tileEnabled(command) : model.rowEnabled(command)});
            return rows;
        };
        // The counts are copied before rowsOf first runs, because its calls to available() raise
        // the same counters and would spoil the check.
        std::map<std::string, int> asked;
        for (const record::RecordCommandEntry &command : commands.list)
            asked[command.id] = std::static_pointer_cast<const ScriptedCommand>(command.view)->availabilityAsked;
        // Once for the whole look, once more for a section tile's section look.
        for (const auto &[id, count] : asked)
            EXPECT_EQ(count, id == "complete_actions" || id == "export_to_excel" ? 2 : 1) << id;

        EXPECT_EQ(look.newRows, rowsOf(model.newCommands(), false));
        EXPECT_EQ(look.logBookRows, rowsOf(model.logBookCommands(), false));
        EXPECT_EQ(look.otherTiles, rowsOf(model.otherCommands(), true));
        ASSERT_TRUE(look.sectionShown);
        EXPECT_EQ(look.sectionTiles, rowsOf(model.recordTabCommands(), true));
        std::vector<TaskDrawerSectionLook::Tile> tiles;
        // The section look carries the same tiles in the same order, but with the command's id in
        // place of the whole entry.
        for (const TaskDrawerLook::Row &row : look.sectionTiles)
            tiles.push_back({row.command.id, row.caption, row.enabled});
        EXPECT_EQ(section.tiles, tiles);
        // new_hidden is still a member of the group, and only the look drops it for being
        // unavailable. The two commands therefore shrink to the single row checked next.
        EXPECT_EQ(commands.ids(model.newCommands()), (std::vector<std::string>{"new_action", "new_hidden"}));
        ASSERT_EQ(look.newRows.size(), 1u);
        EXPECT_TRUE(look.newRows[0].enabled);
        // open_log_book is available but not enabled, so it keeps its row and is shown switched
        // off, where an unavailable command would have no row.
        ASSERT_EQ(look.logBookRows.size(), 1u);
        EXPECT_FALSE(look.logBookRows[0].enabled);
        ASSERT_EQ(look.sectionTiles.size(), 2u);
        EXPECT_EQ(look.sectionTiles[0].enabled, selected) << "complete_actions waits for a selection";
        EXPECT_TRUE(look.sectionTiles[1].enabled) << "the export does not";
    }
}

// On a related list a tile needs selected keys to act on, and the export is exempt. The selection
// only adds a condition: a command whose own enabled option is false stays off in both models.
TEST(TaskDrawerModelTest, SectionTilesWaitForASelectionExceptTheExport)
{
    Commands commands;
    commands.add("complete_actions", "Complete Actions", {ObjectType_None},
                 [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action}; })
        .add("export_to_excel", "Export to Excel", {ObjectType_None},
             [](ScriptedCommand &c) { c.tabTypes = {ObjectType_Action}; })
        .add("disabled", "Disabled", {ObjectType_None}, [](ScriptedCommand &c) {
            c.tabTypes = {ObjectType_Action};
            c.enabledOption_ = false;
        });
    const TaskDrawerModel none = modelOf(ObjectType_Asset, commands, {.pageType = ObjectType_Action});
    EXPECT_FALSE(none.tileEnabled(commands.list[0]));
    EXPECT_TRUE(none.tileEnabled(commands.list[1]));
    EXPECT_FALSE(none.tileEnabled(commands.list[2]));
    const TaskDrawerModel selected =
        modelOf(ObjectType_Asset, commands, {.pageType = ObjectType_Action, .hasSelectedKeys = true});
    EXPECT_TRUE(selected.tileEnabled(commands.list[0]));
    EXPECT_TRUE(selected.tileEnabled(commands.list[1]));
    EXPECT_FALSE(selected.tileEnabled(commands.list[2])) << "its own enabled test";
}

// The form id tells which form's colour the header takes. Asset and Asset Inspection have none and
// give an empty id, while Cyclic Action borrows action_view. Types without a header, such as
// Contractor, return nullopt rather than an empty title.
TEST(TaskDrawerModelTest, TheTypeHeaderNamesTheTypeInItsFormColour)
{
    struct Row {
        ObjectType type;
        const char *name;
        const char *formId;
    };
    for (const Row row : {Row{ObjectType_Asset, "Asset", ""}, Row{ObjectType_Request, "Request", "request_view"},
                          Row{ObjectType_Defect, "Defect", "defect_view"}, Row{ObjectType_Action, "Action", "action_view"},
                          Row{ObjectType_AssetInspection, "Asset Inspection", ""},
                          Row{ObjectType_CyclicAction, "Cyclic Action", "action_view"}}) {
        const std::optional<form::TaskDrawerTypeHeader> header = modelOf(row.type, Commands{}).typeHeader(false);
        ASSERT_TRUE(header.has_value()) << row.name;
        EXPECT_EQ(*header, (form::TaskDrawerTypeHeader{row.name, row.formId}));
    }
    EXPECT_FALSE(modelOf(ObjectType_Contractor, Commands{}).typeHeader(false).has_value());
    EXPECT_FALSE(modelOf(ObjectType_None, Commands{}).typeHeader(false).has_value());
    EXPECT_FALSE(modelOf(ObjectType_Asset, Commands{}).typeHeader(true).has_value()) << "collapsed";

    Commands view;
    // With the Edit View command in the list, the header reads "View" in place of the type's own
    // name, "Defect".
    view.add("edit_view", "Edit View", {ObjectType_Defect});
    EXPECT_EQ(modelOf(ObjectType_Defect, view).typeHeader(false)->title, QStringLiteral("View"));
}

// The type is a parameter so that a defect can carry exactly the same field as an asset, which
// proves that the type and not the field's presence decides. The second field gives the record
// something besides the list.
meta::Record assetWithLinks(ObjectType type, std::vector<std::pair<std::string, bool>> links)
{
    auto list = std::make_shared<CustomHyperlinkList>();
    for (const auto &[title, enabled] : links) {
        CustomHyperlink *link = list->add_items();
        link->set_title(title);
        link->set_link("https://example.test/" + title);
        link->set_isenabled(enabled);
    }
    const meta::RecordKey key = taskKeyOf(type);
    return meta::Record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"Hyperlinks", meta::ObjectValue::of<CustomHyperlinkList>(list)},
                                                 {"AssetDescription", std::make_shared<const meta::StringValue>("Pump")}},
                            key.storageKey()),
                        meta::Revision());
}

// Disabled links are returned with their flag, so whoever shows them has to look at isenabled()
// itself. An empty list, another record type and a record without the field all give an empty
// result, not an error.
TEST(TaskDrawerModelTest, OnlyAnAssetsHyperlinkListGivesLinks)
{
    const std::vector<CustomHyperlink> links =
        form::recordHyperlinks(assetWithLinks(ObjectType_Asset, {{"Manual", true}, {"Drawing", false}}));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].title(), "Drawing");
    EXPECT_FALSE(links[1].isenabled());
    EXPECT_TRUE(form::recordHyperlinks(assetWithLinks(ObjectType_Asset, {})).empty());
    EXPECT_TRUE(form::recordHyperlinks(assetWithLinks(ObjectType_Defect, {{"Manual", true}})).empty());
    EXPECT_TRUE(form::recordHyperlinks(meta::Record::empty(taskKeyOf(ObjectType_Asset))).empty());
}

// The scheme decides first: web and mail links go outside, and miravolt links count as deep links
// only when their host equals the one passed in. Surrounding spaces are ignored. A permitted
// scheme with nothing after it is refused, and so is a relative path, which has no scheme.
TEST(TaskDrawerModelTest, OnlyWebMailAndOwnDeepLinksMayBeOpened)
{
    using Kind = form::HyperlinkTarget::Kind;
    const QString host = QStringLiteral("harbourside.miravolt.test");
    const std::vector<std::pair<QString, Kind>> cases{
        {"https://docs.example.test/manual.pdf", Kind::External},
        {"http://intranet.example.test/pump?id=3", Kind::External},
        {"mailto:maintenance@example.test", Kind::External},
        {"  https://docs.example.test/a  ", Kind::External},
        {"miravolt://harbourside.miravolt.test/?objectType=Asset&objectId=3", Kind::DeepLink},
        {"miravolt://elsewhere.test/?objectType=Asset&objectId=3", Kind::Refused},
        {"file:///usr/bin/xterm", Kind::Refused},
        {"javascript:alert(1)", Kind::Refused},
        {"smb://server/share", Kind::Refused},
        {"vscode://open?file=/etc/passwd", Kind::Refused},
        {"https://", Kind::Refused},
        {"mailto:", Kind::Refused},
        {"docs/manual.pdf", Kind::Refused},
        {"", Kind::Refused},
    };
    for (const auto &[link, kind] : cases)
        EXPECT_EQ(form::hyperlinkTarget(link, host).kind, kind) << link.toStdString();
    EXPECT_EQ(form::couldNotLaunchMessage(QStringLiteral("file:///x")), QStringLiteral("Could not launch URL: {file:///x}"));
}

TEST(TaskDrawerModelTest, HoveringACollapsedDrawerForASecondOpensItUntilThePointerLeaves)
{
    // The fake clock is set up before the hover object, and the test moves time by hand: 999 ms
    // leave the width at 55, and the next millisecond completes the second and opens the drawer to
    // 304.
    testing_support::FakeClock clock;
    QObject owner;
    form::kTaskDrawerWidth().set(form::kTaskDrawerCollapsedWidth);
    form::TaskDrawerHover hover(&owner);
    hover.enter();
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 304.0);
    EXPECT_TRUE(hover.hovered());
    hover.exit();
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0);

    // Leaving early cancels the timer.
    hover.enter();
    clock.advance(std::chrono::milliseconds(500));
    hover.exit();
    // Two seconds are well past the one-second limit, so a timer that survived the exit would have
    // opened the drawer by now.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0);

    // An open drawer is left alone.
    form::kTaskDrawerWidth().set(form::kTaskDrawerOpenWidth);
    hover.enter();
    EXPECT_FALSE(hover.timerRunning());
    // The hover did not open this drawer, so leaving must not collapse it; the width stays at 304.
    hover.exit();
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 304.0);

    // Disposed while waiting: nothing happens later.
    form::kTaskDrawerWidth().set(form::kTaskDrawerCollapsedWidth);
    hover.enter();
    hover.dispose();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(form::kTaskDrawerWidth().value(), 55.0);
    // The width is shared state that outlives this test, so it is set back to open for the tests
    // that run after it.
    form::kTaskDrawerWidth().set(form::kTaskDrawerOpenWidth);
}

// The turn keeps two things apart: whether a draw is posted, and whether the list on screen is out
// of date. ask() returns true only when the caller has to post a turn, and take() tells the posted
// turn whether it still has something to draw. Taps carry the number of the list they were made
// on.
TEST(TaskDrawerModelTest, NoticesAskForOneDrawOfTheirOwnAndTheListBeforeTakesNoTap)
{
    form::TaskDrawerDrawTurn turn;
    EXPECT_FALSE(turn.tapActs(turn.list())) << "nothing is drawn yet";
    // Three notices before the turn: one turn is posted, and it draws.
    EXPECT_TRUE(turn.ask());
    EXPECT_FALSE(turn.ask());
    EXPECT_FALSE(turn.ask());
    EXPECT_TRUE(turn.take());
    // A whole draw gives the list a new number. Rows must keep it and hand it to tapActs(), which
    // is how a tap on a replaced list is recognised.
    const int first = turn.drawnWhole();
    EXPECT_TRUE(turn.tapActs(first));

    // A notice that needs rows made: until its turn has drawn, the list shown is the record's
    // before. Drawn in part, the same list's kept rows act again.
    EXPECT_TRUE(turn.ask());
    EXPECT_FALSE(turn.tapActs(first));
    EXPECT_TRUE(turn.take());
    EXPECT_FALSE(turn.tapActs(first)) << "taken, not yet drawn";
    // A partial draw brings the list up to date without changing its number, so rows made earlier
    // with `first` stay valid.
    turn.drawn();
    EXPECT_TRUE(turn.tapActs(first));

    // Drawn whole: a tap that reaches the list drawn over does nothing.
    EXPECT_TRUE(turn.ask());
    EXPECT_TRUE(turn.take());
    const int second = turn.drawnWhole();
    EXPECT_FALSE(turn.tapActs(first));
    EXPECT_TRUE(turn.tapActs(second));

    // A turn whose draw a draw of its own took over has nothing to do; the next notice posts anew.
    EXPECT_TRUE(turn.ask());
    // Here the draw comes before the posted turn was taken. The list is current again, but the
    // turn is still on its way, so the next ask() must not post a second one.
    const int third = turn.drawnWhole();
    EXPECT_FALSE(turn.ask()) << "the turn is still posted";
    turn.drawn();
    // The turn finds nothing left to draw, but taking it clears the posted mark. Without that, the
    // last ask() would return false and later notices would not be drawn.
    EXPECT_FALSE(turn.take());
    EXPECT_TRUE(turn.tapActs(third));
    EXPECT_TRUE(turn.ask());
}

// The selected ids travel as one string in the object key, and the filter's id sits in the parent
// key. The same selection under another filter therefore makes a different key.
TEST(TaskDrawerModelTest, ASelectionIsOneRecordKeyUnderItsListsFilter)
{
    const meta::RecordKey key = form::multipleSelectionRecordKey(ObjectType_Action, "[12, 57]", 31);
    EXPECT_EQ(key.type(), meta::RecordType::Object);
    EXPECT_EQ(key.objectKey().objecttype(), ObjectType_Action);
    EXPECT_EQ(key.objectKey().stringvalue(), "[12, 57]");
    ASSERT_TRUE(key.parentObjectKey().has_value());
    EXPECT_EQ(key.parentObjectKey()->objecttype(), ObjectType_Filter);
    EXPECT_EQ(key.parentObjectKey()->int32value(), 31);
    EXPECT_EQ(key.typeParameter(), "");
    const meta::RecordKey unfiltered = form::multipleSelectionRecordKey(ObjectType_Action, "[12]", std::nullopt);
    ASSERT_TRUE(unfiltered.parentObjectKey().has_value());
    // Without a filter the parent key is still there, with its number set explicitly to 0.
    // Checking only the value would not show this, since an unset protobuf field reads as 0 too.
    EXPECT_TRUE(unfiltered.parentObjectKey()->has_int32value());
    EXPECT_EQ(unfiltered.parentObjectKey()->int32value(), 0);
}

} // namespace
