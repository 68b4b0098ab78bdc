// The current object: the per-type and per-hierarchy memory, blur, when listeners and stream
// subscribers hear of a change, and the hierarchy focus following the object pages.
#include "record/current_object.h"

#include "record_builders.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::CurrentObject;
using testing_support::processPendingEvents;

// Wraps an object type and an int32 id as an Object record key, the form the setters and look-ups
// below compare against.
meta::RecordKey recordKey(ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, key(type, id));
}

// Both setters record hierarchy keys but keep different amounts of history. After ids 3 and 5 go
// through setCurrent, both are still found by id; after the same two go through
// setCurrentForHierarchy, 3 is gone and 5 remains.
TEST(CurrentObjectTest, HierarchyKeysThroughEitherSetter)
{
    CurrentObject holder;
    holder.setCurrent(recordKey(ObjectType_Hierarchy, 3));
    holder.setCurrent(recordKey(ObjectType_Hierarchy, 5));
    EXPECT_TRUE(holder.lastByHierarchyId(3));
    EXPECT_TRUE(holder.lastByHierarchyId(5));
    // Without an id the look-up answers with the latest key of the type, here 5; with id 3 it
    // answers with that hierarchy's own key.
    EXPECT_EQ(holder.lastByHierarchyKey({ObjectType_Hierarchy, std::nullopt}), recordKey(ObjectType_Hierarchy, 5));
    EXPECT_EQ(holder.lastByHierarchyKey({ObjectType_Hierarchy, 3}), recordKey(ObjectType_Hierarchy, 3));

    holder.setCurrentForHierarchy(recordKey(ObjectType_Hierarchy, 3));
    holder.setCurrentForHierarchy(recordKey(ObjectType_Hierarchy, 5));
    EXPECT_FALSE(holder.lastByHierarchyId(3));
    EXPECT_TRUE(holder.lastByHierarchyId(5));

    // The editor focus drops the earlier hierarchy even through plain setCurrent, unlike the
    // CurrentObject above.
    record::HierarchyEditorFocus focus;
    focus.setCurrent(recordKey(ObjectType_Hierarchy, 3));
    focus.setCurrent(recordKey(ObjectType_Hierarchy, 5));
    EXPECT_FALSE(focus.lastByHierarchyId(3));
}

TEST(CurrentObjectTest, BlurForgetsEverything)
{
    CurrentObject holder;
    holder.setCurrent(recordKey(ObjectType_Asset, 3));
    int told = 0;
    // Connected after setCurrent, so the two notifications expected below both come from blur.
    QObject::connect(&holder, &CurrentObject::changed, [&] { ++told; });
    holder.blur();
    EXPECT_EQ(holder.current(), record::NoRecordKey());
    EXPECT_FALSE(holder.lastByType(ObjectType_Asset));
    EXPECT_EQ(told, 2);
    // The empty key is not a bare message: its type is None and its int32 member is present.
    EXPECT_EQ(record::NoRecordKey().objectKey().objecttype(), ObjectType_None);
    EXPECT_TRUE(record::NoRecordKey().objectKey().has_int32value());
    EXPECT_EQ(record::NoRecordKey().typeParameter(), "");
}

TEST(CurrentObjectTest, ListenersInsideTheSetterStreamSubscribersAfterIt)
{
    CurrentObject holder;
    std::vector<std::string> heard;
    // Both signals write to one list, so the position of "returned" shows which was heard inside
    // the setter and which had to wait for the event loop.
    QObject::connect(&holder, &CurrentObject::changed, [&] { heard.push_back("listener"); });
    QObject::connect(&holder, &CurrentObject::event, [&] { heard.push_back("stream"); });
    holder.setCurrent(recordKey(ObjectType_Asset, 3));
    heard.push_back("returned");
    processPendingEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{"listener", "returned", "stream"}));
}

TEST(CurrentObjectTest, TheHierarchyFocusFollowsTheObjectPages)
{
    // Tracking has to be started before the page changes. The page and the focus are shared
    // objects reached through functions, so the key set here outlives this test.
    record::initCurrentObjectTracking();
    record::currentObjectPage().setCurrent(recordKey(ObjectType_Asset, 12));
    processPendingEvents();
    EXPECT_EQ(record::currentHierarchyFocus().current(), recordKey(ObjectType_Asset, 12));
    EXPECT_EQ(record::currentHierarchyFocus().lastByType(ObjectType_Asset), recordKey(ObjectType_Asset, 12));
}

} // namespace
