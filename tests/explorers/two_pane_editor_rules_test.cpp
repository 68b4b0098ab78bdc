// The two-pane editors without their widgets: the provider the panes share, the pane width,
// the details and new-item choices, the contractor list's query and choosers, the action
// categories' selection rule, and the hierarchy editor's roots, new objects and focus rules.
#include "explorers/contractor_rules.h"
#include "explorers/hierarchy_store.h"
#include "explorers/multi_hierarchy_controller.h"
#include "explorers/object_list_editor_rules.h"
#include "explorers/object_list_editor_view_provider.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/current_object.h"
#include "record/hierarchy_list_view.h"
#include "support/run_task.h"

#include "hierarchy_builders.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QSignalSpy>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace two_pane_editor_tests {

using hierarchy_testing::node;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using testing_support::processPendingEvents;
using testing_support::runTask;
using namespace miravolt_api;

ObjectKey keyOf(ObjectType type, int id)
{
    return meta::objectKeyFor(type, {.id = id});
}

// The default options leave unset fields out, so an empty message prints as "{}". The status is
// dropped because the callers compare the text, and a failed conversion would not match it.
std::string json(const google::protobuf::Message &message)
{
    std::string out;
    (void)google::protobuf::util::MessageToJsonString(message, &out);
    return out;
}

TEST(ObjectListEditorViewProvider, StartsEmptyNotifiesEveryChangeAndServesTheCommands)
{
    explorers::ObjectListEditorViewProvider provider;
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().objecttype(), ObjectType_None);
    EXPECT_FALSE(provider.currentHierarchicalViewRecordKey().objectkey().has_int32value());
    EXPECT_EQ(provider.objectListEditorType(), explorers::ObjectListEditorType{});
    EXPECT_EQ(provider.selectedType(), CodeListType_Unknown);
    EXPECT_EQ(provider.selectedId(), 0);

    // The spy starts after the checks of the initial state, so it counts only the calls below.
    QSignalSpy told(&provider, &explorers::ObjectListEditorViewProvider::changed);
    RecordKey key;
    *key.mutable_objectkey() = keyOf(ObjectType_Contractor, 1);
    provider.setCurrentHierarchicalViewRecordKey(key);
    // The same key again on purpose: a repeated value must be announced like a new one. With the
    // type set once and the two resets, that makes the five signals expected below.
    provider.setCurrentHierarchicalViewRecordKey(key);
    provider.setObjectListEditorType({CodeListType_Unknown, 0});
    provider.resetHierarchyRecordKey();
    provider.resetObjectListEditorType();
    EXPECT_EQ(told.count(), 5);
    EXPECT_EQ(provider.currentHierarchicalViewRecordKey().objectkey().objecttype(), ObjectType_None);

    // The commands find it above their context as their list editor.
    QObject owner;
    // The look-ups start at the child while the provider is attached to its parent, so they
    // succeed only by walking up the object tree.
    QObject child(&owner);
    explorers::RefreshCounter refresh;
    explorers::provideObjectListEditor(&owner, &provider, &refresh);
    // One object answers under two types: the interface the commands know and the provider's own
    // class.
    EXPECT_EQ(meta::find<commands::ListEditorAccess>(&child), &provider);
    EXPECT_EQ(meta::find<explorers::ObjectListEditorViewProvider>(&child), &provider);
    EXPECT_EQ(meta::find<explorers::RefreshCounter>(&child), &refresh);
}

TEST(EditorRules, PaneDragsStayWithinTheirRange)
{
    struct Case {
        double width, dx, expected;
    };
    // The dragged width is width plus dx held between 230 and 700. 404 + 10 gives 414, 404 - 1000
    // stops at 230 and 404 + 1000 at 700; a pane already at a limit stays there when dragged
    // further.
    for (const Case &c : {Case{404, 10, 414}, Case{404, -1000, 230}, Case{404, 1000, 700}, Case{230, -1, 230},
                          Case{700, 1, 700}}) {
        EXPECT_EQ(explorers::draggedEditorPaneWidth(c.width, c.dx), c.expected) << c.width << " " << c.dx;
    }
    // Addresses are compared, not values: the two editors keep separate widths, so resizing one
    // pane leaves the other as it was.
    EXPECT_NE(&explorers::objectListEditorDrawerWidth(), &explorers::objectHierarchyEditorDrawerWidth());
}

TEST(EditorRules, NewItemControlAndDetailsFollowWhatIsGiven)
{
    using explorers::NewItemControl;
    const explorers::EditorActions one{{QStringLiteral("New Contractor"), [] {}}};
    const explorers::EditorActions two{{QStringLiteral("A"), [] {}}, {QStringLiteral("B"), [] {}}};
    EXPECT_EQ(explorers::newItemControlFor(std::nullopt), NewItemControl::None);
    // An empty action list is treated like no list at all, so no control is shown that would have
    // nothing to offer.
    EXPECT_EQ(explorers::newItemControlFor(explorers::EditorActions{}), NewItemControl::None);
    EXPECT_EQ(explorers::newItemControlFor(one), NewItemControl::Button);
    EXPECT_EQ(explorers::newItemControlFor(two), NewItemControl::Menu);

    using Kind = explorers::EditorDetails::Kind;
    RecordKey none;
    RecordKey user;
    *user.mutable_objectkey() = keyOf(ObjectType_User, 7);
    RecordKey contractor;
    *contractor.mutable_objectkey() = keyOf(ObjectType_Contractor, 1);
    // Fixed details win even when a key is set; the key is looked at only when the first argument
    // is false.
    EXPECT_EQ(explorers::chooseEditorDetails(true, user).kind, Kind::Fixed);
    // A default key names no object type, which is how the pane knows that nothing is chosen.
    EXPECT_EQ(explorers::chooseEditorDetails(false, none).kind, Kind::SelectAnItem);
    const explorers::EditorDetails account = explorers::chooseEditorDetails(false, user);
    EXPECT_EQ(account.kind, Kind::ObjectPage);
    // The account flag is set for users and groups but not for contractors, although a contractor
    // key is just as complete.
    EXPECT_TRUE(account.account);
    EXPECT_EQ(account.recordKey->typeParameter(), "");
    EXPECT_FALSE(explorers::chooseEditorDetails(false, contractor).account);
    RecordKey group;
    *group.mutable_objectkey() = keyOf(ObjectType_Group, 2);
    EXPECT_TRUE(explorers::chooseEditorDetails(false, group).account);
}

// The argument decides only whether siblings are loaded, as far as these checks go. Both keys name
// User(0), the root, so the whole user tree is asked for and not just the saved account's branch.
TEST(EditorRules, ASavedAccountReloadsTheUserTreeFromItsRootAndFocusesIt)
{
    const explorers::LoadHierarchyParameters parameters = explorers::accountReloadParameters(true);
    EXPECT_EQ(meta::objectKeyString(parameters.objectKey), "User(0)");
    EXPECT_EQ(meta::objectKeyString(parameters.nodeKey), "User(0)");
    EXPECT_TRUE(parameters.purgeExisting);
    EXPECT_TRUE(parameters.includeInactiveItems);
    EXPECT_TRUE(parameters.includeSiblings);
    EXPECT_FALSE(parameters.includeFiles);
    EXPECT_FALSE(explorers::accountReloadParameters(false).includeSiblings);
    // The callback is run by hand in place of a finished load. It moves the process-wide focus to
    // User(0), which stays set after this test; the controller tests below blur it before they
    // start.
    parameters.onLoaded(parameters.nodeKey);
    EXPECT_EQ(meta::objectKeyString(record::currentHierarchyFocus().current().objectKey()), "User(0)");
}

TEST(ContractorRules, TheQueryOffersTheFreeContractorsAndTheOwnSubContractors)
{
    const query::ContextQuery query = explorers::contractorListQuery(12);
    EXPECT_EQ(query.context(), std::optional<std::string>("Contractors"));
    EXPECT_EQ(query.valueKey(), std::optional<std::string>("Subcontractors(12)"));
    // The criteria read: contractID is not 12, and ParentID is either unknown or 12. For
    // contractor 12, a contractor with parent 12 or with none is offered, one with parent 7 is
    // not, and 12 itself is left out. The text is compared exactly, so the order of the items
    // matters too.
    EXPECT_EQ(json(query.criteria()),
              R"({"And":true,"Items":[)"
              R"({"Fields":{"Items":[{"Not":true,"FieldName":"tblContractor.contractID","CompareOperator":"CompareOperator_EqualTo","Value":{"int32Value":12}}]}},)"
              R"({"Group":{"And":false,"Items":[{"Fields":{"Items":[)"
              R"({"FieldName":"tblContractor.ParentID","CompareOperator":"CompareOperator_EqualTo","Value":{"unknownValue":true}},)"
              R"({"FieldName":"tblContractor.ParentID","CompareOperator":"CompareOperator_EqualTo","Value":{"int32Value":12}}]}}]}}]})");
    EXPECT_EQ(explorers::contractorPickerQuery().context(), std::optional<std::string>("Contractors"));
    EXPECT_EQ(json(explorers::contractorPickerQuery().criteria()), "{}");
}

// A chooser over an id list kept here: what it read at start and every list it wrote.
struct ChooserFixture {
    std::optional<std::vector<std::int32_t>> field;
    std::vector<std::vector<std::int32_t>> writes;
    // The callbacks capture this, so a fixture must stay where it was built and not be copied or
    // moved. A test that wants a starting list sets field before calling start().
    explorers::KeyListChooser chooser{ObjectType_Contractor,
                                      {.read = [this] { return field; },
                                       .write = [this](std::vector<std::int32_t> ids) { writes.push_back(ids); }}};
};

// Each change writes the complete list, never a difference, and the order is the order of ticking
// rather than of the ids. Merely reading a list at start must not write it back, or opening a
// record would change it.
TEST(ContractorRules, TicksRewriteTheWholeListInSelectionOrderAndStartingWritesNothing)
{
    ChooserFixture empty;
    empty.chooser.start();
    // Pending events are run before the check, so a write that was only queued by start() would be
    // caught as well.
    processPendingEvents();
    EXPECT_TRUE(empty.writes.empty());
    EXPECT_FALSE(empty.chooser.isTicked(5));
    empty.chooser.setTicked(5, true);
    empty.chooser.setTicked(3, true);
    processPendingEvents();
    empty.chooser.setTicked(5, false);
    processPendingEvents();
    // Two ticks and one untick make three writes. The second holds {5, 3} because 5 was ticked
    // first, and the third drops 5 and keeps 3.
    ASSERT_EQ(empty.writes.size(), 3u);
    EXPECT_EQ(empty.writes[1], (std::vector<std::int32_t>{5, 3}));
    EXPECT_EQ(empty.writes[2], (std::vector<std::int32_t>{3}));

    ChooserFixture listed;
    listed.field = std::vector<std::int32_t>{9, 4};
    listed.chooser.start();
    processPendingEvents();
    EXPECT_TRUE(listed.writes.empty());
    EXPECT_TRUE(listed.chooser.isTicked(9));
    EXPECT_TRUE(listed.chooser.isTicked(4));
    listed.chooser.setTicked(1, true);
    processPendingEvents();
    ASSERT_EQ(listed.writes.size(), 1u);
    // The ids read at start keep their places and the new one goes to the end: {9, 4} and a tick
    // on 1 give {9, 4, 1}.
    EXPECT_EQ(listed.writes[0], (std::vector<std::int32_t>{9, 4, 1}));
}

TEST(ContractorRules, ACategoryIsNeverChosenWithItsAncestorsOrLoadedDescendants)
{
    // 1 Maintenance > 2 Inspection > 4 Visual; 1 > 3 Repair (its children not loaded: 5 is
    // ticked from the record but not in the tree).
    const record::Hierarchy tree = hierarchy_testing::treeOf(
        {node(ObjectType_ActionCategory, 1, 0, "Maintenance"), node(ObjectType_ActionCategory, 2, 1, "Inspection"),
         node(ObjectType_ActionCategory, 3, 1, "Repair"), node(ObjectType_ActionCategory, 4, 2, "Visual")},
        ObjectType_ActionCategory);
    const record::HierarchyListView view(tree, tree.root());
    struct Case {
        const char *name;
        std::vector<int> before;
        bool ticked;
        int node;
        std::vector<int> after;
    };
    // Ticking a node removes its ancestors and its loaded descendants: ticking 4 drops 2, and
    // ticking 1 drops 2, 4 and 3. Id 5 is not in the tree, so ticking 3 cannot tell that it lies
    // below and keeps it. Unticking removes only the node itself, so {2, 4} without 4 leaves 2.
    const std::vector<Case> cases{
        {"a parent with a ticked child", {4}, true, 2, {2}},
        {"the child of a ticked parent", {2}, true, 4, {4}},
        {"the root of ticked descendants", {2, 4, 3}, true, 1, {1}},
        {"a branch not loaded", {5}, true, 3, {5, 3}},
        {"unticking leaves the others", {1, 4}, false, 1, {4}},
        {"unticking a child leaves its parent", {2, 4}, false, 4, {2}},
    };
    for (const Case &c : cases) {
        // The starting ids are selected directly, without the rule, so a case can begin from a
        // combination the rule would not produce, such as {2, 4}.
        lists::SelectionController<ObjectKey> selection(true);
        for (const int id : c.before)
            selection.select(keyOf(ObjectType_ActionCategory, id));
        // The result of get() is dereferenced unchecked, so each case's node must be one of the
        // four in the tree; only the starting ids may lie outside it.
        explorers::changeSelection(c.ticked, *tree.get(keyOf(ObjectType_ActionCategory, c.node)), view, selection);
        std::vector<int> after;
        for (const ObjectKey &key : selection.selection())
            after.push_back(key.int32value());
        EXPECT_EQ(after, c.after) << c.name;
    }

    std::vector<ObjectKey> visited;
    explorers::traverse(tree, keyOf(ObjectType_ActionCategory, 1), explorers::makeSelectionVisitor(visited));
    std::string order;
    for (const ObjectKey &key : visited)
        order += std::to_string(key.int32value());
    // The walk goes depth first with parents before children: 1, then 2 and its child 4, then 3.
    // Level by level it would read 1243's digits as 1234.
    EXPECT_EQ(order, "1243");
}

// Runs controllers against canned code-list answers and a scoped store, and collects the
// notifications they post. The poster and the focus are process-wide, so the constructor replaces
// one and blurs the other before the test body runs.
class MultiHierarchyControllerTest : public ::testing::Test {
protected:
    MultiHierarchyControllerTest()
    {
        previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            posted.push_back(notification.error->message().value_or(""));
        });
        record::currentHierarchyFocus().blur();
    }
    // The installed poster captures this fixture, so the earlier one must be back before the
    // fixture is gone.
    ~MultiHierarchyControllerTest() override { meta::setNotificationPoster(previousPoster); }

    // Makes a fetch that answers without a server. No value gives a not_found error, an empty
    // vector a success without lists, and otherwise each pair becomes a code list's id and
    // description. The lists are captured by value, so the caller's temporary may end before the
    // fetch runs.
    static explorers::CodeListFetch answering(std::optional<std::vector<std::pair<int, std::string>>> lists)
    {
        return [lists](const GetCodeListsQuery &query) -> QCoro::Task<meta::Result<GetCodeListsResult>> {
            // Checked on every fetch: the controller must ask for exactly one code-list name.
            EXPECT_EQ(query.codelistname_size(), 1);
            if (!lists)
                co_return meta::Result<GetCodeListsResult>(
                    std::make_shared<meta::Err>(meta::ErrStatusCode::not_found, "no server"));
            GetCodeListsResult result;
            for (const auto &[id, description] : *lists) {
                CodeList *list = result.add_lists();
                list->set_codelistid(id);
                list->set_description(description);
            }
            co_return meta::Result<GetCodeListsResult>::success(result);
        };
    }

    // Writes the root headers as one line of text in the controller's order, each as key and
    // quoted name followed by a space. The expected strings therefore end in a space, and no roots
    // give an empty string.
    static std::string roots(const explorers::MultiHierarchyController &controller)
    {
        std::string out;
        for (const ObjectHeader &header : controller.rootHeaders())
            out += meta::objectKeyString(header.objectkey()) + " '" + header.objectname() + "' ";
        return out;
    }

    explorers::ScopedHierarchyStore store;
    meta::NotificationPoster previousPoster;
    std::vector<std::string> posted;
};

TEST_F(MultiHierarchyControllerTest, RootsAreOnePerCodeListHierarchyOrTheTypesRoot)
{
    explorers::MultiHierarchyController hierarchies(ObjectType_Hierarchy, answering({{{8, "Asset priorities"}, {4, "Network zones"}}}));
    QSignalSpy updated(&hierarchies, &explorers::MultiHierarchyController::updated);
    runTask(hierarchies.populateHierarchies());
    // A code list's root key is its id negated, so list 8 becomes Hierarchy(-8). The roots keep
    // the order of the answer, 8 before 4, and are not sorted.
    EXPECT_EQ(roots(hierarchies), "Hierarchy(-8) 'Asset priorities' Hierarchy(-4) 'Network zones' ");
    // Both roots arrive with a single signal, not one for each.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(hierarchies.objectName(), QStringLiteral("Hierarchy"));

    // A failed fetch and a successful one without lists end the same way: no roots.
    for (auto lists : {std::optional<std::vector<std::pair<int, std::string>>>{}, std::optional(std::vector<std::pair<int, std::string>>{})}) {
        explorers::MultiHierarchyController none(ObjectType_Hierarchy, answering(lists));
        runTask(none.populateHierarchies());
        EXPECT_EQ(roots(none), "");
    }

    // This fetch would fail if it were used, yet the root is there: other types get their one
    // root, id 0 and no name, without depending on the code lists.
    explorers::MultiHierarchyController functions(ObjectType_Function, answering(std::nullopt));
    runTask(functions.populateHierarchies());
    EXPECT_EQ(roots(functions), "Function(0) '' ");
    EXPECT_EQ(functions.objectName(), QStringLiteral("Function"));
}

TEST_F(MultiHierarchyControllerTest, NewObjectsTakeTheirParentAndStayPendingWhileOtherNodesAreFocused)
{
    explorers::MultiHierarchyController functions(ObjectType_Function, answering(std::nullopt));
    runTask(functions.populateHierarchies());
    functions.createFromParent();
    // The missing parent is reported but does not stop the creation: a pending key is still made,
    // only without a parent.
    EXPECT_EQ(posted, (std::vector<std::string>{"No inherited Function selected"}));
    ASSERT_TRUE(functions.pendingKey());
    EXPECT_FALSE(functions.pendingKey()->parentObjectKey());
    EXPECT_EQ(functions.pendingKey()->typeParameter(), "create_function");
    EXPECT_TRUE(meta::isNewItem(functions.pendingKey()->objectKey()));
    // The details pane shows the pending object while there is one.
    EXPECT_EQ(functions.detailsKey(), functions.pendingKey());

    functions.createFromRoot();
    // Creating from the root names Function(0) as the parent, unlike the creation above, which
    // found no focus and named none.
    EXPECT_EQ(meta::objectKeyString(*functions.pendingKey()->parentObjectKey()), "Function(0)");

    // With a focused function the new one goes under it, and a tap elsewhere keeps the form.
    explorers::hierarchyStore().updateHierarchy(
        ObjectType_Function, hierarchy_testing::treeOf({node(ObjectType_Function, 1, 0, "Water supply"),
                                                        node(ObjectType_Function, 2, 1, "Treatment")},
                                                       ObjectType_Function));
    // The tree must be in the store by now, because a change of focus to a key that no stored tree
    // holds is ignored.
    functions.changeFocus(keyOf(ObjectType_Function, 2));
    functions.createFromParent();
    // Still the one message from before: with a focused parent nothing is reported.
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(meta::objectKeyString(*functions.pendingKey()->parentObjectKey()), "Function(2)");
    const meta::RecordKey pending = *functions.pendingKey();
    functions.changeFocus(keyOf(ObjectType_Function, 1));
    // Focusing node 1 neither replaces the pending key nor shows node 1's details, so a form being
    // filled in is not lost to a tap in the tree.
    EXPECT_EQ(functions.detailsKey(), pending);

    explorers::MultiHierarchyController hierarchies(ObjectType_Hierarchy, answering(std::nullopt));
    hierarchies.createFromRoot();
    // A new user hierarchy is a root of its own, so it has no parent even when it is created from
    // the root.
    EXPECT_FALSE(hierarchies.pendingKey()->parentObjectKey());
    EXPECT_EQ(hierarchies.pendingKey()->typeParameter(), "create_hierarchy");
}

TEST_F(MultiHierarchyControllerTest, EachTreeFollowsItsOwnFocusAndTheOthersAreClearedQuietly)
{
    explorers::MultiHierarchyController hierarchies(ObjectType_Hierarchy, answering({{{8, "Asset priorities"}, {4, "Network zones"}}}));
    runTask(hierarchies.populateHierarchies());
    // Builds the stored tree of one code list. The root id is the negated list number, and the
    // nodes passed in must name that same id as their parent: -8 for list 8.
    const auto codeTree = [](int list, std::vector<ObjectHeader> nodes, const std::string &name) {
        ObjectHeader root;
        *root.mutable_objectkey() = keyOf(ObjectType_Hierarchy, -list);
        root.set_objectname(name);
        return record::Hierarchy::empty(root).updateAll(nodes, true, false);
    };
    // Both trees have the same object type, so only the root id in the store key tells them apart.
    const record::HierarchyStoreKey priorities{ObjectType_Hierarchy, -8};
    const record::HierarchyStoreKey zones{ObjectType_Hierarchy, -4};
    explorers::hierarchyStore().updateHierarchyByKey(
        priorities, codeTree(8, {node(ObjectType_Hierarchy, 801, -8, "Urgent")}, "Asset priorities"));
    explorers::hierarchyStore().updateHierarchyByKey(
        zones, codeTree(4, {node(ObjectType_Hierarchy, 401, -4, "North zone")}, "Network zones"));
    // The zones' tree shows a focus from before.
    const record::Hierarchy zoneTree = explorers::hierarchyStore().getHierarchyByKey(zones)->hierarchy;
    // The list view is put in the store directly, so the zones' tree has a focus of its own
    // without the process-wide focus having moved there.
    explorers::hierarchyStore().setListView(zones, record::HierarchyListView(zoneTree, *zoneTree.get(keyOf(ObjectType_Hierarchy, 401))));

    hierarchies.changeFocus(keyOf(ObjectType_Hierarchy, 801));
    EXPECT_EQ(meta::objectKeyString(*hierarchies.focusForRoot(keyOf(ObjectType_Hierarchy, -8))), "Hierarchy(801)");
    // The zones' stored view still points at 401, but the current focus lies in the other tree, so
    // this root has none.
    EXPECT_FALSE(hierarchies.focusForRoot(keyOf(ObjectType_Hierarchy, -4)));
    EXPECT_TRUE(hierarchies.showDetails());

    // The spy is made after the setup, so only signals sent while clearing are counted.
    QSignalSpy storeTold(&explorers::hierarchyStore(), &explorers::HierarchyStore::changed);
    hierarchies.clearFocusOfOtherHierarchies();
    // The other tree's view is kept, but its focus now has id 0 and names no node of that tree.
    EXPECT_EQ(meta::objectKeyString(explorers::hierarchyStore().listView(zones)->focus().objectkey()), "Hierarchy(0)");
    // The focused tree never had a stored view, and clearing the others does not create one.
    EXPECT_FALSE(explorers::hierarchyStore().listView(priorities));
    // No change signal goes out for the cleared views.
    EXPECT_EQ(storeTold.count(), 0);

    // A key the store places in no tree changes nothing.
    hierarchies.changeFocus(keyOf(ObjectType_Hierarchy, 999));
    // The focus stays on 801 instead of being cleared or moved to the unknown key.
    EXPECT_EQ(meta::objectKeyString(record::currentHierarchyFocus().current().objectKey()), "Hierarchy(801)");

    // Root rows cannot be selected, whether they are a type's root with id 0 or a code list's root
    // with a negative id; an ordinary node with a positive id can.
    EXPECT_FALSE(explorers::editorNodeSelectable(keyOf(ObjectType_Function, 0)));
    EXPECT_FALSE(explorers::editorNodeSelectable(keyOf(ObjectType_Hierarchy, -4)));
    EXPECT_TRUE(explorers::editorNodeSelectable(keyOf(ObjectType_Function, 1)));
}

} // namespace two_pane_editor_tests
