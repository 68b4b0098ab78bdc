// How hierarchy commands end: the cached tree reloaded without waiting, the store's listeners
// told, the record and recent item dropped, the list editor's current record set after the
// next frame and the focus set by the reload; and the attribute set's page opened.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_hierarchy_store.h"
#include "commands/hierarchy_refresh.h"
#include "commands/list_editor_access.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "record/current_object.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hierarchy_refresh_test {

using namespace command_testing;

// Turns a key into the text used both in the recorded events and in the expected lists, so that
// whole sequences can be compared as plain strings.
std::string keyText(const miravolt_api::ObjectKey &key)
{
    return meta::objectKeyString(key);
}

// Records what it is asked into the command store's event list; a refresh completes when the
// test finishes its load.
class RecordingHierarchyStore final : public commands::CommandHierarchyStore {
public:
    // The list is held by reference and has to outlive this object. The fixture passes the event
    // list of its FakeCommandStore, so reload calls and command record calls land in one sequence
    // and their relative order can be checked.
    explicit RecordingHierarchyStore(std::vector<std::string> &events) : m_events(events) {}

    std::vector<std::pair<record::HierarchyStoreKey, commands::CachedHierarchy>> hierarchies() const override { return {}; }
    std::optional<commands::CachedHierarchy> getHierarchy(const miravolt_api::ObjectKey &) const override { return std::nullopt; }
    std::optional<commands::CachedHierarchy> getHierarchyByKey(const record::HierarchyStoreKey &) const override
    {
        return std::nullopt;
    }
    std::optional<meta::RecordKey> getRootKeyFromRecordKey(const meta::RecordKey &) const override { return std::nullopt; }
    QCoro::Task<void> refresh(miravolt_api::ObjectKey root, miravolt_api::ObjectKey branch, bool clear,
                              std::function<void(const miravolt_api::ObjectKey &)> onLoaded) override
    {
        // A QCoro task runs at once up to its first suspension, so this entry is in the list as
        // soon as refresh is called, before anyone waits for the load.
        m_events.push_back("refresh " + keyText(root) + " " + keyText(branch) + (clear ? " clear" : ""));
        // The await works on a copy held in the coroutine frame, while finishLoad completes the
        // member. The two have to share one state for the task to resume.
        meta::Completion<> loaded = m_loaded;
        co_await loaded;
        m_events.push_back("loaded");
        // The callback may be empty. It receives the branch, not the root, and runs after "loaded"
        // is recorded, so whatever it does comes later than that entry.
        if (onLoaded)
            onLoaded(branch);
    }
    QCoro::Task<void> loadHierarchyNode(commands::LoadHierarchyParameters) override { co_return; }
    QCoro::Task<void> moveHierarchyNode(commands::MoveHierarchyParameters) override { co_return; }
    QCoro::Task<void> dropHierarchyNodeChild(miravolt_api::ObjectKey, miravolt_api::ObjectKey) override { co_return; }
    void updateHierarchyByKey(const record::HierarchyStoreKey &, commands::HierarchyPtr, meta::FailurePtr) override {}
    void trigger() override { m_events.push_back("trigger"); }
    QCoro::Task<void> removeDeletedFilter(int) override { co_return; }

    // Until this is called refresh stays suspended, which lets a test look at the state between
    // the start of the reload and its end.
    void finishLoad() { m_loaded.complete(); }

private:
    std::vector<std::string> &m_events;
    meta::Completion<> m_loaded;
};

class HierarchyRefreshTest : public ::testing::Test {
protected:
    // The store must be declared ahead of hierarchy, because its event list is handed over here.
    // m_dependencies is declared last and so destroyed first, before the members that its
    // showObject lambda writes to.
    HierarchyRefreshTest()
        : hierarchy(std::make_shared<RecordingHierarchyStore>(store.events)),
          m_dependencies({.showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
                              shown.push_back(request);
                              co_return;
                          },
                          .hierarchyStore = hierarchy})
    {
        // The focus is shared by the whole process, so one left behind by an earlier test is
        // dropped before anything is compared with it.
        record::currentHierarchyFocus().blur();
        editorOwner.setObjectName(QStringLiteral("listEditor"));
        // The commands are given a context and not the editor. The editor is provided on the owner
        // and the context is made its child, so the parent link is what leads from one to the
        // other.
        meta::provide<commands::ListEditorAccess>(&editorOwner, &editor);
        context.setParent(&editorOwner);
    }
    ~HierarchyRefreshTest() override
    {
        // Both objects are members and not on the heap, so the owner must not delete the context
        // as one of its children. Detaching it here keeps that true whatever the order of the
        // members.
        context.setParent(nullptr);
        record::currentHierarchyFocus().blur();
    }

    static miravolt_api::ObjectKey resource(std::int32_t id)
    {
        return meta::objectKeyFor(miravolt_api::ObjectType_ResourceL, {.id = id});
    }
    std::string focus() const { return record::currentHierarchyFocus().current().toString(); }

    testing_support::FakeClock clock;
    FakeCommandStore store;
    std::shared_ptr<RecordingHierarchyStore> hierarchy;
    RecordingListEditor editor;
    QObject editorOwner;
    QObject context;
    std::vector<commands::ObjectRouteRequest> shown;

private:
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(HierarchyRefreshTest, TheReloadStartsTheEditorFollowsAfterTheFrameAndTheFocusAfterTheLoad)
{
    // The node is 12, its parent 3, and the id passed separately below is 40. With three different
    // numbers each expectation shows which of them was used: 12 as the branch, 40 in the editor, 3
    // for the focus.
    const meta::RecordKey key(meta::RecordType::Command, resource(12), std::nullopt, resource(3),
                              "copy_resource_type_command");
    // Taken after the fixture's blur, as the text of "no focus" to compare with later.
    const std::string noFocus = focus();

    // The call comes back while the reload is still suspended, since nothing has completed the
    // load yet. The expectations up to finishLoad all describe that state.
    commands::refreshHierarchy(key, &context, 40);

    // The root is worked out from the object type alone, whereas the branch is the key's own
    // object.
    const std::string root = keyText(meta::rootObjectKeyForType(miravolt_api::ObjectType_ResourceL).value());
    EXPECT_EQ(store.events, (std::vector<std::string>{"refresh " + root + " " + keyText(resource(12)) + " clear", "trigger",
                                                      "clear " + key.toString(), "forget " + key.toString()}))
        << "the listeners are told before the reload ends";
    EXPECT_TRUE(editor.current.empty()) << "not before the end of the frame";
    // Running the event loop lets the deferred editor update happen. The load is still open, so
    // the two effects are seen apart.
    testing_support::processPendingEvents();
    EXPECT_EQ(editor.current, std::vector<std::string>{keyText(resource(40))}) << "the given id, before the load is done";
    EXPECT_EQ(focus(), noFocus) << "the focus waits for the reload";

    hierarchy->finishLoad();
    testing_support::processPendingEvents();
    EXPECT_EQ(store.events.back(), "loaded");
    // The focus is an Object key, although the key passed in was a Command key. It is built from
    // the parent's object key without the command's name.
    EXPECT_EQ(record::currentHierarchyFocus().current(), meta::RecordKey(meta::RecordType::Object, resource(3)))
        << "the parent";
}

TEST_F(HierarchyRefreshTest, WithoutAParentTheFocusGoesToTheNodeItself)
{
    // No parent is given, and 12 is both the node and the id for the editor. The focus therefore
    // has to fall back to the key's own object.
    const meta::RecordKey key(meta::RecordType::Command, resource(12), std::nullopt, std::nullopt, "move_resource_type_command");
    commands::refreshHierarchy(key, &context, 12);
    hierarchy->finishLoad();
    testing_support::processPendingEvents();
    EXPECT_EQ(record::currentHierarchyFocus().current(), meta::RecordKey(meta::RecordType::Object, resource(12)));
}

TEST_F(HierarchyRefreshTest, TheActionCategoryAndTheAttributeSet)
{
    // Like the refresh, this sets the editor's record after the frame, so the event loop has to
    // run before the result is read.
    commands::showActionCategory(&context, 7);
    testing_support::processPendingEvents();
    EXPECT_EQ(editor.current,
              std::vector<std::string>{keyText(meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.id = 7}))});

    // A context gone before the frame ends sets nothing.
    auto *gone = new QObject(&editorOwner);
    // The context is deleted between the call and the end of the frame. The deferred step must
    // notice this: the editor keeps the single entry for category 7 and gets none for 8.
    commands::showActionCategory(gone, 8);
    delete gone;
    testing_support::processPendingEvents();
    EXPECT_EQ(editor.current.size(), 1u);

    // This one is a task and is run to its end, so the request recorded by the showObject lambda
    // can be read straight away.
    testing_support::runTask(commands::showAttributeSet(&context, 21));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].key, meta::RecordKey(meta::RecordType::Object,
                                            meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = 21}),
                                            std::nullopt, std::nullopt, ""));
    EXPECT_EQ(shown[0].key.typeParameter(), "");
}

} // namespace hierarchy_refresh_test
