/*
 * Stands in for a real controller through public fields that a test writes directly; setState()
 * swaps the record state and runs the listeners. A test that wants to know how the object ended
 * points ending at a struct of its own, which the destructor fills.
 */
#pragma once

// A record controller the object page tests script: it holds the state the test sets, counts
// its disposals and its listeners, and tells them when told.

#include "pages/object_page_dependencies.h"

#include <map>

namespace pages_testing {

class ScriptedController final : public pages::PageRecordController {
public:
    explicit ScriptedController(meta::RecordStatePtr initial) : state(std::move(initial)) {}
    // What the controller saw by the time it was destroyed.
    struct Ending {
        int disposals = 0;
        std::size_t listenersLeft = 0;
    };
    ~ScriptedController() override
    {
        if (ending) {
            ending->disposals = disposals;
            ending->listenersLeft = m_listenersAtDisposal;
        }
    }
    // The struct must outlive the controller. Left null, nothing is reported.
    Ending *ending = nullptr;

    meta::RecordStatePtr state;
    std::map<int, std::function<void()>> listeners;
    int disposals = 0;
    bool isLoaded = true;
    bool runningJob = false;
    std::optional<std::vector<meta::FormFieldData>> items;

    meta::RecordStatePtr currentState() const override { return state; }
    meta::RecordModel *model() const override { return nullptr; }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return items; }
    void markAsDirty(const meta::Field &, bool) override {}
    bool hasRunningJob() const override { return runningJob; }
    void refresh() override {}
    int subscribe(std::function<void()> listener) override
    {
        listeners.emplace(m_next, std::move(listener));
        // Ids start at 1 and are not reused, so a stale one cannot remove a later listener.
        return m_next++;
    }
    void unsubscribe(int subscription) override { listeners.erase(subscription); }
    bool loaded() const override { return isLoaded; }
    miravolt_api::ObjectKey objectKey() const override { return state->recordKey().objectKey(); }
    bool disposed() const override { return disposals > 0; }
    void dispose() override
    {
        // The first call counts the listeners before it clears them; later calls just raise
        // disposals. Without any call listenersLeft stays 0.
        if (disposals++ == 0) {
            m_listenersAtDisposal = listeners.size();
            listeners.clear();
        }
    }

    void setState(meta::RecordStatePtr next)
    {
        state = std::move(next);
        // A listener may subscribe or unsubscribe while it runs, which could break a loop over the
        // live map. So a copy is walked, and an id removed meanwhile is skipped.
        const auto copy = listeners;
        for (const auto &[id, listener] : copy)
            if (listeners.contains(id))
                listener();
    }

private:
    int m_next = 1;
    std::size_t m_listenersAtDisposal = 0;
};

} // namespace pages_testing
