/*
 * Keeps a record controller in memory for a test to drive. setState stores the new state before it
 * runs the listeners, so one that reads currentState() sees the new state. The feed takes the
 * global dispatcher's place and passes states on through setState, or by plain assignment when
 * nobody is to be told.
 */
#include "support/fake_record_controller.h"

#include "meta/records/revision.h"
#include "meta/values/record_value.h"

namespace testing_support {

std::shared_ptr<FakeRecordController> FakeRecordController::withFields(meta::RecordFieldMap fields,
                                                                       miravolt_api::ObjectKey key)
{
    auto controller = std::make_shared<FakeRecordController>();
    auto state = std::make_shared<TestRecordState>();
    state->record = meta::Record(meta::RecordKey(meta::RecordType::Object, std::move(key)),
                                 std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision());
    controller->state = std::move(state);
    return controller;
}

int FakeRecordController::subscribe(std::function<void()> listener)
{
    const int subscription = m_nextSubscription++;
    subscribers.emplace(subscription, std::move(listener));
    return subscription;
}

void FakeRecordController::setState(std::shared_ptr<const meta::RecordState> next)
{
    state = std::move(next);
    notifySubscribers();
}

void FakeRecordController::notifySubscribers()
{
    // A subscriber may unsubscribe while being told.
    auto copy = subscribers;
    for (auto &[subscription, listener] : copy) {
        // The live map is asked before each call: if listener 1 unsubscribes 2, the copy still
        // holds 2 but it is skipped. One added meanwhile waits for the next round.
        if (subscribers.contains(subscription))
            listener();
    }
}

ScopedRecordStateFeed::ScopedRecordStateFeed(std::shared_ptr<FakeRecordController> controller, bool notify)
{
    m_previous = meta::setRecordStateDispatcher([this, controller, notify](auto next) {
        dispatched.push_back(next);
        if (notify)
            controller->setState(next);
        else
            controller->state = next;
    });
}

// Nested feeds must end in reverse order, since each puts back the dispatcher it found.
ScopedRecordStateFeed::~ScopedRecordStateFeed() { meta::setRecordStateDispatcher(m_previous); }

} // namespace testing_support
