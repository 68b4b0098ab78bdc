/*
 * Checks lists that hold shared elements in place of copies, and the comparison of wire messages
 * that goes with them. A list built by listSharingElements shares ownership of its elements with
 * the caller, while copying such a list makes ordinary deep copies. The tests follow addresses and
 * weak pointers to prove the sharing, then compare shared and copied lists to show that the way a
 * list was built has no effect on equality or on its serialized bytes.
 */
#include "meta/values/object_value.h"
#include "meta/values/shared_message_list.h"
#include "meta/values/value_text.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using miravolt_api::ActionAssignment;
using miravolt_api::ActionTask;
using miravolt_api::ActionTaskList;

namespace shared_message_list_test {

// Tasks made with the same arguments are equal in content but are separate objects, which the
// equality test needs.
std::shared_ptr<const ActionTask> taskNamed(const std::string &name, int assignments = 1)
{
    auto task = std::make_shared<ActionTask>();
    task->set_taskname(name);
    for (int i = 0; i < assignments; ++i)
        task->add_actionassignments()->set_resourcedescription(name + " resource " + std::to_string(i));
    return task;
}

std::shared_ptr<const ActionTaskList> sharing(std::vector<std::shared_ptr<const ActionTask>> tasks)
{
    // The member pointer names the repeated field that the elements are placed in.
    return meta::listSharingElements(std::move(tasks), &ActionTaskList::mutable_items);
}

} // namespace shared_message_list_test

using namespace shared_message_list_test;

TEST(SharedMessageList, HoldsTheElementsThemselvesAndReadsCopiesAndSendsLikeAnyList)
{
    const auto a = taskNamed("a");
    const auto b = taskNamed("b", 2);
    auto list = sharing({a, b});
    ASSERT_EQ(list->items_size(), 2);
    // Equal addresses, not just equal contents, show that nothing was copied.
    EXPECT_EQ(&list->items(0), a.get());
    EXPECT_EQ(&list->items(1), b.get());
    EXPECT_EQ(list->items(1).actionassignments(1).resourcedescription(), "b resource 1");

    // A copy is a list of its own; the wire form is the one of a list built by copies.
    const ActionTaskList copied = *list;
    // The copy must not share, since it may be changed or outlive the list without any tie to the
    // elements.
    EXPECT_NE(&copied.items(0), a.get());
    ActionTaskList built;
    *built.add_items() = *a;
    *built.add_items() = *b;
    EXPECT_EQ(list->SerializeAsString(), built.SerializeAsString());

    // The elements outlive the list, and the list keeps them while the caller lets them go.
    std::weak_ptr<const ActionTask> watched = b;
    // Destroying the list may give up its share of the elements but must not delete them: a and b
    // are still owned here. Reading them afterwards would touch freed memory if the list had
    // treated them as its own.
    list.reset();
    EXPECT_EQ(a->taskname(), "a");
    EXPECT_EQ(b->actionassignments_size(), 2);
    std::shared_ptr<const ActionTask> kept = taskNamed("kept");
    std::weak_ptr<const ActionTask> keptWatch = kept;
    auto holder = sharing({kept});
    // From here on the holder is the sole owner, so the element must live until the holder is
    // reset and be freed right then.
    kept.reset();
    EXPECT_FALSE(keptWatch.expired());
    EXPECT_EQ(holder->items(0).taskname(), "kept");
    holder.reset();
    EXPECT_TRUE(keptWatch.expired());
    EXPECT_FALSE(watched.expired());
}

TEST(SharedMessageList, ListsAreEqualAsTheirContentsWhetherOrNotTheyShareElements)
{
    const auto a = taskNamed("a");
    const auto b = taskNamed("b");
    const auto otherB = taskNamed("b");
    const auto c = taskNamed("c");
    ActionTaskList deep;
    *deep.add_items() = *a;
    *deep.add_items() = *b;
    ActionTaskList renamedDeep = deep;
    renamedDeep.mutable_items(1)->set_taskname("B");
    // The change sits one level deeper than the list elements, so comparing top-level fields of a
    // task would miss it.
    ActionTask assignmentChanged = *b;
    assignmentChanged.mutable_actionassignments(0)->set_resourcedescription("changed");

    struct Case {
        const char *name;
        std::shared_ptr<const ActionTaskList> left;
        // Typed as the base message so that a shared list and a list built by copies fit the same
        // column.
        std::shared_ptr<const google::protobuf::Message> right;
        bool equal;
    };
    const std::vector<Case> cases{
        {"the same elements", sharing({a, b}), sharing({a, b}), true},
        {"equal elements of their own", sharing({a, b}), sharing({a, otherB}), true},
        {"a list built by copies", sharing({a, b}), std::make_shared<ActionTaskList>(deep), true},
        {"one element differs", sharing({a, b}), sharing({a, c}), false},
        {"a copied list with one name changed", sharing({a, b}), std::make_shared<ActionTaskList>(renamedDeep), false},
        {"an assignment inside differs", sharing({a, b}),
         sharing({a, std::make_shared<const ActionTask>(assignmentChanged)}), false},
        {"one element more", sharing({a, b}), sharing({a, b, c}), false},
        {"the order", sharing({a, b}), sharing({b, a}), false},
        {"empty and empty", sharing({}), std::make_shared<ActionTaskList>(), true},
        {"empty and one", sharing({}), sharing({a}), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(meta::wireMessagesEqual(c.left.get(), c.right.get()), c.equal) << c.name;
        // Both argument orders are tried because the shared list may stand on either side, and the
        // answer must be the same.
        EXPECT_EQ(meta::wireMessagesEqual(c.right.get(), c.left.get()), c.equal) << c.name << " (swapped)";
    }

    // A message with a list and other fields: the other fields count too.
    ActionTask named = *b;
    named.set_taskname("other");
    EXPECT_FALSE(meta::wireMessagesEqual(b.get(), &named));
    // With the name put back the messages match again, although they are still two different
    // objects.
    named.set_taskname("b");
    EXPECT_TRUE(meta::wireMessagesEqual(b.get(), &named));
    named.set_ordr(4);
    EXPECT_FALSE(meta::wireMessagesEqual(b.get(), &named));

    // As record values.
    const auto value = meta::ObjectValue::of(sharing({a, b}));
    // Record values compare by content too, so a shared list equals the payload of a deep one.
    EXPECT_TRUE(value->equalsValue(meta::ObjectValue::of(std::make_shared<const ActionTaskList>(deep))->loosePayload()));
    EXPECT_FALSE(value->equalsValue(meta::ObjectValue::of(sharing({a, c}))->loosePayload()));
}
