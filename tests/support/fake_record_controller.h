#pragma once

#include "meta/records/record_controller.h"
#include "support/test_record_state.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A record controller for tests of field states and the inputs bound to them: it holds one
// record state the test sets, records dirty marks, and calls its subscribers when told.
class FakeRecordController final : public meta::RecordController {
public:
    std::shared_ptr<const meta::RecordState> state = std::make_shared<TestRecordState>();
    std::vector<std::pair<std::string, bool>> dirtyMarks;
    std::map<int, std::function<void()>> subscribers;
    std::optional<std::vector<meta::FormFieldData>> items;
    bool runningJob = false;
    // The model the controller answers; none by default.
    meta::RecordModel *recordModel = nullptr;
    int unsubscribed = 0;
    int refreshes = 0;

    // A controller whose object record holds `fields`.
    static std::shared_ptr<FakeRecordController> withFields(meta::RecordFieldMap fields,
                                                            miravolt_api::ObjectKey key = {});

    std::shared_ptr<const meta::RecordState> currentState() const override { return state; }
    meta::RecordModel *model() const override { return recordModel; }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return items; }
    void markAsDirty(const meta::Field &field, bool dirty) override { dirtyMarks.emplace_back(field.name(), dirty); }
    bool hasRunningJob() const override { return runningJob; }
    void refresh() override { ++refreshes; }
    int subscribe(std::function<void()> listener) override;
    void unsubscribe(int subscription) override { unsubscribed += int(subscribers.erase(subscription)); }

    // Replaces the state and calls every subscriber, as the real controller does when the
    // record store reports a new state.
    void setState(std::shared_ptr<const meta::RecordState> next);
    void notifySubscribers();

private:
    int m_nextSubscription = 1;
};

// Feeds every record state dispatched while it lives into `controller` (and keeps it in
// `dispatched`); with `notify`, the controller's subscribers are called after each one.
class ScopedRecordStateFeed {
public:
    explicit ScopedRecordStateFeed(std::shared_ptr<FakeRecordController> controller, bool notify = true);
    ~ScopedRecordStateFeed();
    ScopedRecordStateFeed(const ScopedRecordStateFeed &) = delete;
    ScopedRecordStateFeed &operator=(const ScopedRecordStateFeed &) = delete;

    std::vector<std::shared_ptr<const meta::RecordState>> dispatched;

private:
    meta::RecordStateDispatcher m_previous;
};

} // namespace testing_support
