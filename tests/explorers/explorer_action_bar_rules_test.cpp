// The explorer bars' rules without a widget: where each entry goes, what a press or a menu
// choice does, which entries the asset, asset-type and resource bars show and enable over
// tables of server version, rights, offline mode, focus and registry content, and the command
// record each creation runs with.
#include "explorers/explorer_action_bar_rules.h"
#include "explorers/hierarchy_browser_rules.h"

#include "meta/keys/object_key.h"
#include "meta/values/boolean_value.h"
#include "meta/values/enumeration_value.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "widgets/icons/object_type_icon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace explorer_action_bar_rules_tests {

using explorers::ButtonData;
using explorers::DynamicBarLayout;
using miravolt_api::ObjectHeader;
using miravolt_api::ObjectType;
using namespace miravolt_api;

// A registry command that only has a caption.
class CaptionedCommand final : public record::RecordCommandViewModel {
public:
    explicit CaptionedCommand(std::string caption) : m_caption(std::move(caption)) {}
    std::string caption() const override { return m_caption; }
    // Does nothing, as runs are recorded by the client's runCommand instead. The co_return makes
    // the body a coroutine, which finishes without a result.
    QCoro::Task<void> run(QObject *, record::CallerParameters, record::RecordController *) const override { co_return; }

private:
    std::string m_caption;
};

// Entries keep the given order and may share an id, which lets a test register the same id under
// two captions. The registry gets its own list, so later changes to the pairs do not reach it.
record::RecordCommandRegistry registryOf(const std::vector<std::pair<std::string, std::string>> &commands)
{
    auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
    for (const auto &[id, caption] : commands)
        entries->push_back({id, {ObjectType_None}, std::make_shared<CaptionedCommand>(caption)});
    return record::RecordCommandRegistry(entries);
}

// Id 0 stands for the root of a tree in these tests. A status of "True" or "TRUE" marks the node
// as deleted for the resource bar; the default leaves it empty.
ObjectHeader headerOf(ObjectType type, int id, std::string status = "")
{
    ObjectHeader header;
    *header.mutable_objectkey() = meta::objectKeyFor(type, {.id = id});
    header.set_objectname("node " + std::to_string(id));
    header.set_status(status);
    return header;
}

// The client as the tables set it, with every run recorded.
struct BarClient {
    // The defaults allow everything: a server version above the limits tested here, online, with
    // both edit rights. The registry starts empty, so a test has to add the commands it needs.
    std::string apiVersion = "4.4.0";
    bool offline = false;
    bool editKnowledge = true;
    bool editResources = true;
    std::vector<std::pair<std::string, std::string>> commands;
    // One text per command run: id, storage key, then each field as name=value.
    std::vector<std::string> runs;
    std::vector<std::string> pages;

    // Each callback holds this and reads the fields when it is called, so a test can change
    // version, rights or commands after the environment is installed. The client must therefore
    // stay at its address while the environment is in use.
    explorers::ExplorerBarEnvironment environment()
    {
        return {
            .apiAtLeast = [this](std::string_view version) { return versionAtLeast(apiVersion, std::string(version)); },
            .offline = [this] { return offline; },
            .canEditKnowledge = [this] { return editKnowledge; },
            .canEditResources = [this] { return editResources; },
            .registry = [this] { return registryOf(commands); },
            .cachedNode = {},
            .runCommand =
                [this](QWidget *, const record::RecordCommandEntry &command, meta::RecordKey key, meta::Record record) {
                    std::string fields;
                    for (const auto &[name, value] : record.fields().entries())
                        fields += " " + name + "=" + value->toString();
                    runs.push_back(command.id + " " + key.storageKey() + fields);
                },
            .openOwnPage = [this](QWidget *, QString route) { pages.push_back(route.toStdString()); },
        };
    }

    // Compares number by number, not as text: 4.10.0 counts as later than 4.9.0, which a string
    // comparison would turn round. When all shared parts are equal the longer version is the
    // greater, so 4.4 is below 4.4.0. An empty part, or one that does not begin with a number,
    // makes std::stoi throw.
    static bool versionAtLeast(const std::string &have, const std::string &want)
    {
        const auto parts = [](const std::string &text) {
            std::vector<int> out;
            std::size_t start = 0;
            while (start <= text.size()) {
                const std::size_t dot = text.find('.', start);
                // For the last part dot is npos; substr cuts the huge length down to what is left
                // of the text.
                out.push_back(std::stoi(text.substr(start, dot - start)));
                // Must come before the step to dot + 1: npos plus one wraps to 0 and the loop
                // would start over without end.
                if (dot == std::string::npos)
                    break;
                start = dot + 1;
            }
            return out;
        };
        return parts(have) >= parts(want);
    }
};

class ExplorerActionBarRulesTest : public ::testing::Test {
protected:
    // Without a focus the holder still exists and holds an empty optional; it is not a null
    // pointer.
    explorers::FocusHolder focus(std::optional<ObjectHeader> header)
    {
        return std::make_shared<const std::optional<ObjectHeader>>(std::move(header));
    }
    // "label:enabled" of the visible entries, in order.
    static std::string shown(const std::vector<ButtonData> &buttons)
    {
        // Hidden entries are skipped altogether, disabled ones are marked. The comma goes before
        // every entry but the first, so a bar with nothing visible gives an empty text.
        std::string out;
        for (const ButtonData &button : buttons)
            if (button.visible)
                out += (out.empty() ? "" : ", ") + button.label.toStdString() +
                       (explorers::buttonEnabled(button) ? "" : " (disabled)");
        return out;
    }

    // Declared before the scoped environment, whose callbacks point into it: members are built in
    // this order and destroyed in reverse, so the environment goes first.
    BarClient client;
    explorers::ScopedExplorerBarEnvironment scoped{client.environment()};
};

// Visible icon and inline entries go to the trailing side; the other visible ones decide the
// secondary part: none gives nothing, one a plain button, two a menu. In the menu case A and B sit
// at indexes 0 and 2, and View at 1 trails.
TEST_F(ExplorerActionBarRulesTest, VisibleEntriesSplitIntoTrailingButtonsAndAMenuOrOneButton)
{
    const auto entry = [](QString label, bool isInline, bool icon = false, bool visible = true) {
        return ButtonData{.label = std::move(label), .inlineButton = isInline, .icon = icon, .visible = visible};
    };
    struct Case {
        const char *name;
        std::vector<ButtonData> buttons;
        std::vector<int> trailing;
        DynamicBarLayout::Secondary secondary;
        // Index into the buttons, or -1 when there is no single button. In the last case the
        // visible entry is at 1, but the hidden one at 0 has the same label and comes first, so 0
        // is expected.
        int singleButton;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, DynamicBarLayout::Secondary::None, -1},
        {"one menu entry is a plain button", {entry("New", false), entry("Open", false, true)}, {1},
         DynamicBarLayout::Secondary::SingleButton, 0},
        {"an invisible entry does not count", {entry("A", false), entry("B", false, false, false)}, {},
         DynamicBarLayout::Secondary::SingleButton, 0},
        {"two make a menu", {entry("A", false), entry("View", true), entry("B", false)}, {1},
         DynamicBarLayout::Secondary::Menu, -1},
        // The single button is the first description of the entry's label.
        {"by label", {entry("Same", true, false, false), entry("Same", false)}, {}, DynamicBarLayout::Secondary::SingleButton, 0},
    };
    for (const Case &c : cases) {
        const DynamicBarLayout layout = explorers::dynamicBarLayout(c.buttons);
        EXPECT_EQ(layout.trailing, c.trailing) << c.name;
        EXPECT_EQ(layout.secondary, c.secondary) << c.name;
        EXPECT_EQ(layout.singleButton, c.singleButton) << c.name;
    }
}

// Nine presses leave four calls. Each call records the label, the key of the header handed over
// and the popup flag, so the one comparison at the end covers both the calls made and those held
// back.
TEST_F(ExplorerActionBarRulesTest, PressesAndMenuChoicesHandTheActionTheRightHeader)
{
    std::vector<std::string> calls;
    bool enabled = true;
    const auto recording = [&](QString label) {
        // The flag and the call list are captured by reference, so switching the flag later
        // affects buttons already built; the label is copied, since the parameter is gone by then.
        return ButtonData{.label = label,
                          .enabled = [&enabled] { return enabled; },
                          .action = [&calls, label](QWidget *, const ObjectHeader &header, bool popUp) {
                              calls.push_back(label.toStdString() + " " + meta::objectKeyString(header.objectkey()) +
                                              (popUp ? " popup" : ""));
                          }};
    };
    const std::vector<ButtonData> buttons = {recording("A"), recording("B")};
    const ObjectHeader node = headerOf(ObjectType_Asset, 5);
    const ObjectHeader root = headerOf(ObjectType_Asset, 0);

    explorers::pressIconButton(buttons[0], nullptr);
    explorers::pressInlineButton(buttons[0], nullptr, std::nullopt);
    explorers::pressInlineButton(buttons[0], nullptr, root);
    // The last argument says that there is no usable focus. It is true here and for the root, and
    // neither choice reaches the action.
    explorers::chooseMenuEntry(buttons, "B", nullptr, std::nullopt, true);
    explorers::chooseMenuEntry(buttons, "B", nullptr, root, explorers::noUsableFocus(root));
    explorers::chooseMenuEntry(buttons, "B", nullptr, node, explorers::noUsableFocus(node));
    explorers::tapMenuTile(buttons[1], nullptr, std::nullopt);
    enabled = false;
    explorers::pressIconButton(buttons[0], nullptr);
    explorers::tapMenuTile(buttons[1], nullptr, node);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         // An icon press: a new empty header.
                         "A " + meta::objectKeyString(ObjectHeader().objectkey()),
                         // Inline: nothing without a focus; the root is a focus.
                         "A " + meta::objectKeyString(root.objectkey()),
                         // A menu choice needs a usable focus (not the root).
                         "B " + meta::objectKeyString(node.objectkey()) + " popup",
                         // A tile tap without a focus: an empty header; disabled: nothing.
                         "B " + meta::objectKeyString(ObjectHeader().objectkey()),
                     }));
}

// To be enabled, New Asset needs server 4.0.2 or later, a focus, for which the root is enough, and
// a command with the expected caption. Lacking one of them disables the entry but keeps it
// visible; being offline hides it. Open in new stays when offline and goes away when the bar is on
// its own tab.
TEST_F(ExplorerActionBarRulesTest, TheAssetBarOffersNewAssetFrom402WithAFocusAndTheRegistryCommand)
{
    struct Case {
        const char *name;
        std::string version;
        bool offline;
        bool ownTab;
        std::optional<ObjectHeader> focused;
        std::vector<std::pair<std::string, std::string>> commands;
        std::string shown;
    };
    const auto full = std::vector<std::pair<std::string, std::string>>{{"new_asset", "New Asset"}};
    const std::vector<Case> cases = {
        {"root focused", "4.0.2", false, false, headerOf(ObjectType_Asset, 0), full, "New Asset, Open in new"},
        {"node focused", "4.0.2", false, true, headerOf(ObjectType_Asset, 2), full, "New Asset"},
        {"older server", "4.0.1", false, false, headerOf(ObjectType_Asset, 2), full, "New Asset (disabled), Open in new"},
        {"nothing focused", "4.0.2", false, false, std::nullopt, full, "New Asset (disabled), Open in new"},
        {"another caption", "4.0.2", false, false, headerOf(ObjectType_Asset, 2), {{"new_asset", "Create Asset"}},
         "New Asset (disabled), Open in new"},
        {"no command", "4.0.2", false, false, headerOf(ObjectType_Asset, 2), {}, "New Asset (disabled), Open in new"},
        {"offline", "4.0.2", true, false, headerOf(ObjectType_Asset, 2), full, "Open in new"},
        {"offline on its own page", "4.0.2", true, true, headerOf(ObjectType_Asset, 2), full, ""},
    };
    // The client is set before the buttons are built, because visible is a plain value fixed in
    // the button data, while enabled is a callback asked later.
    for (const Case &c : cases) {
        client.apiVersion = c.version;
        client.offline = c.offline;
        client.commands = c.commands;
        EXPECT_EQ(shown(explorers::assetExplorerButtons(focus(c.focused), c.ownTab)), c.shown) << c.name;
    }
    // The only menu entry shows as the single button on the left; "Open in new" is an icon.
    client.offline = false;
    const std::vector<ButtonData> buttons = explorers::assetExplorerButtons(focus(std::nullopt), false);
    const DynamicBarLayout layout = explorers::dynamicBarLayout(buttons);
    EXPECT_EQ(layout.secondary, DynamicBarLayout::Secondary::SingleButton);
    EXPECT_EQ(layout.trailing, std::vector<int>{1});
    EXPECT_TRUE(buttons[1].icon);
}

// The actions are called directly, without asking whether the entry is enabled. The focus holder
// is empty, so the header argument alone supplies the parent, and the root is accepted like
// another node.
TEST_F(ExplorerActionBarRulesTest, NewAssetRunsTheCommandForTheFocusedParentWithEditPermission)
{
    client.commands = {{"new_asset", "Other"}, {"new_asset", "New Asset"}};
    const std::vector<ButtonData> buttons = explorers::assetExplorerButtons(focus(std::nullopt), false);
    buttons[0].action(nullptr, headerOf(ObjectType_Asset, 2), false);
    buttons[0].action(nullptr, headerOf(ObjectType_Asset, 0), true);
    const meta::RecordKey parent2(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Asset, {.id = 2}), std::nullopt,
                                  std::nullopt, "new_asset");
    const meta::RecordKey root(meta::RecordType::Command, meta::objectKeyFor(ObjectType_Asset, {.id = 0}), std::nullopt,
                               std::nullopt, "new_asset");
    const std::string permission = " Permission=" + meta::EnumerationValue(11).toString();
    EXPECT_EQ(client.runs, (std::vector<std::string>{"new_asset " + parent2.storageKey() + permission,
                                                     "new_asset " + root.storageKey() + permission}));

    buttons[1].action(nullptr, ObjectHeader(), false);
    EXPECT_EQ(client.pages, std::vector<std::string>{"Asset Explorer"});

    // Without the command of that caption nothing runs.
    client.commands = {{"new_asset", "Other"}};
    // The buttons were built before the registry changed, so the action must look up its command
    // at the time of the press. Clearing the earlier runs is what gives the check for emptiness
    // its meaning.
    client.runs.clear();
    buttons[0].action(nullptr, headerOf(ObjectType_Asset, 2), false);
    EXPECT_TRUE(client.runs.empty());
}

// Each case after the first takes away one condition, so each is shown to be needed by itself,
// while the entry stays visible throughout. Server 4.3.7 is accepted and 4.3.6 is not; the root,
// id 0, counts as a focus.
TEST_F(ExplorerActionBarRulesTest, TheAssetTypeBarNeeds437KnowledgeRightsAFocusAndTheCommand)
{
    struct Case {
        const char *name;
        std::string version;
        bool editKnowledge;
        std::optional<ObjectHeader> focused;
        bool command;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"all there", "4.3.7", true, headerOf(ObjectType_AssetType, 0), true, true},
        {"older server", "4.3.6", true, headerOf(ObjectType_AssetType, 3), true, false},
        {"no knowledge rights", "4.3.8", false, headerOf(ObjectType_AssetType, 3), true, false},
        {"no focus", "4.3.8", true, std::nullopt, true, false},
        {"no command", "4.3.8", true, headerOf(ObjectType_AssetType, 3), false, false},
    };
    for (const Case &c : cases) {
        client.apiVersion = c.version;
        client.editKnowledge = c.editKnowledge;
        client.commands = c.command ? std::vector<std::pair<std::string, std::string>>{{"new_asset_type", "New Asset Type"}}
                                    : std::vector<std::pair<std::string, std::string>>{};
        EXPECT_EQ(shown(explorers::assetTypeExplorerButtons(focus(c.focused), false)),
                  std::string("New Asset Type") + (c.enabled ? "" : " (disabled)") + ", Open in new")
            << c.name;
    }
    // The last case left the registry empty, so the command is put back before the action is
    // called.
    client.commands = {{"new_asset_type", "New Asset Type"}};
    const std::vector<ButtonData> buttons = explorers::assetTypeExplorerButtons(focus(std::nullopt), false);
    buttons[0].action(nullptr, headerOf(ObjectType_AssetType, 7), false);
    buttons[1].action(nullptr, ObjectHeader(), false);
    const meta::RecordKey key(meta::RecordType::Command, meta::objectKeyFor(ObjectType_AssetType, {.id = 7}), std::nullopt,
                              std::nullopt, "new_asset_type");
    EXPECT_EQ(client.runs, std::vector<std::string>{"new_asset_type " + key.storageKey() + " Permission=" +
                                                    meta::EnumerationValue(11).toString()});
    EXPECT_EQ(client.pages, std::vector<std::string>{"Asset Type Explorer"});
}

// The top-level command enables both entries: equipment and materials register no child command
// and still show both enabled, while the child command alone enables neither. Its caption does not
// matter, as "x" shows. The child entry also needs a node that is neither the root nor deleted,
// whereas the top-level entry accepts both. Without the resource right both are disabled.
TEST_F(ExplorerActionBarRulesTest, TheResourceBarFollowsTypeFocusRegistryAndResourceRights)
{
    using Commands = std::vector<std::pair<std::string, std::string>>;
    const Commands labour = {{"new_top_level_labour_command", "New Top Level Labour"}, {"new_labour_command", "New Labour"}};
    struct Case {
        const char *name;
        ObjectType type;
        std::optional<ObjectHeader> focused;
        Commands commands;
        bool editResources;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"labour on a node", ObjectType_ResourceL, headerOf(ObjectType_ResourceL, 4), labour, true,
         "Top Level Labour, Labour"},
        {"labour on the root", ObjectType_ResourceL, headerOf(ObjectType_ResourceL, 0), labour, true,
         "Top Level Labour, Labour (disabled)"},
        {"labour on a deleted node", ObjectType_ResourceL, headerOf(ObjectType_ResourceL, 4, "True"), labour, true,
         "Top Level Labour, Labour (disabled)"},
        {"labour without a focus", ObjectType_ResourceL, std::nullopt, labour, true,
         "Top Level Labour (disabled), Labour (disabled)"},
        {"only the child command", ObjectType_ResourceL, headerOf(ObjectType_ResourceL, 4),
         {{"new_labour_command", "New Labour"}}, true, "Top Level Labour (disabled), Labour (disabled)"},
        {"no resource rights", ObjectType_ResourceL, headerOf(ObjectType_ResourceL, 4), labour, false,
         "Top Level Labour (disabled), Labour (disabled)"},
        {"equipment", ObjectType_ResourceE, headerOf(ObjectType_ResourceE, 4),
         {{"new_top_level_equipment_command", "x"}}, true, "Top Level Equipment, Equipment"},
        {"materials", ObjectType_ResourceM, headerOf(ObjectType_ResourceM, 4), {{"new_top_level_material_command", "x"}},
         true, "Top Level Material, Material"},
        // Contractor rates test the labour command and offer no top level.
        {"contractor rates", ObjectType_ResourceC, headerOf(ObjectType_ResourceC, 4), labour, true, "Contractor"},
        {"contractor rates on the root", ObjectType_ResourceC, headerOf(ObjectType_ResourceC, 0), labour, true,
         "Contractor (disabled)"},
    };
    for (const Case &c : cases) {
        client.commands = c.commands;
        client.editResources = c.editResources;
        EXPECT_EQ(shown(explorers::resourceExplorerButtons(focus(c.focused), c.type)), c.shown) << c.name;
    }
    client.commands = labour;
    // There is no focus here, so both entries are disabled, yet they still count for the layout
    // and make a menu. Contractor rates have one entry and get the single button.
    EXPECT_EQ(explorers::dynamicBarLayout(explorers::resourceExplorerButtons(focus(std::nullopt), ObjectType_ResourceL)).secondary,
              DynamicBarLayout::Secondary::Menu);
    EXPECT_EQ(explorers::dynamicBarLayout(explorers::resourceExplorerButtons(focus(std::nullopt), ObjectType_ResourceC)).secondary,
              DynamicBarLayout::Secondary::SingleButton);
    // Offline nothing is shown, not even as disabled, although the focus and the command are
    // there.
    client.offline = true;
    EXPECT_EQ(shown(explorers::resourceExplorerButtons(focus(headerOf(ObjectType_ResourceL, 4)), ObjectType_ResourceL)), "");
}

// Both runs use the focused node's key, even the top-level one. Only the child run carries the
// Deleted field, true here because of the status "TRUE"; the table above writes "True", and both
// are read as deleted.
TEST_F(ExplorerActionBarRulesTest, AResourceCreationRunsWithTheFocusedKeyAndItsDeletedFlag)
{
    client.commands = {{"new_top_level_labour_command", "a"}, {"new_labour_command", "b"}};
    const std::vector<ButtonData> buttons =
        explorers::resourceExplorerButtons(focus(std::nullopt), ObjectType_ResourceL);
    const ObjectHeader node = headerOf(ObjectType_ResourceL, 4, "TRUE");
    buttons[0].action(nullptr, node, true);
    buttons[1].action(nullptr, node, true);
    const auto key = [&](const char *id) {
        return meta::RecordKey(meta::RecordType::Command, node.objectkey(), std::nullopt, std::nullopt, id).storageKey();
    };
    EXPECT_EQ(client.runs, (std::vector<std::string>{
                               "new_top_level_labour_command " + key("new_top_level_labour_command"),
                               "new_labour_command " + key("new_labour_command") + " Deleted=" +
                                   meta::BooleanValue(true).toString(),
                           }));
    // The child entry, enabled by the top-level command alone, runs nothing without its own.
    client.commands = {{"new_top_level_labour_command", "a"}};
    client.runs.clear();
    buttons[1].action(nullptr, headerOf(ObjectType_ResourceL, 4), true);
    EXPECT_TRUE(client.runs.empty());
    // The child command of contractor rates has an id of its own, but asking for the top level
    // gives the labour command, the one that enables the Contractor entry in the table above.
    EXPECT_EQ(explorers::resourceCreationCommandId(ObjectType_ResourceC, false), "new_contractor_rate_command");
    EXPECT_EQ(explorers::resourceCreationCommandId(ObjectType_ResourceC, true), "new_top_level_labour_command");
}

// The third argument switches off the look at the header's context. The match with the plain asset
// icon would also hold if the context had no effect at all, so the last check makes sure that it
// does change the default rows.
TEST_F(ExplorerActionBarRulesTest, AnAssetRowsIconIgnoresTheHeadersContext)
{
    ObjectHeader header = headerOf(ObjectType_Asset, 3);
    header.set_context("Types");
    const widgets::IconSpec plain = explorers::treeItemIcon(header, 15, true);
    EXPECT_EQ(plain, widgets::objectTypeIconSpec(ObjectType_Asset, 15, false, false));
    EXPECT_NE(explorers::treeItemIcon(header, 15), plain) << "the default rows follow the context";
}

} // namespace explorer_action_bar_rules_tests
