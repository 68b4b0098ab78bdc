/*
 * Keeps the latest item of each key and derives flags, counts and a status line from them. The
 * controller's deliveries enter through receive(), which stores the item, emits changed and then
 * calls the plain listeners, so both kinds of observer already see the new state. The queries
 * compute from the stored items on each call. dispose() ends the subscription and drops the
 * listeners but keeps the items readable.
 */
#include "meta/runtime/progress_tracker_model.h"

#include "meta/log/console.h"

#include <algorithm>

namespace meta {

namespace {

ApiHostConnectedTest &installedHostTest()
{
    static ApiHostConnectedTest test;
    return test;
}

} // namespace

ApiHostConnectedTest setApiHostConnectedTest(ApiHostConnectedTest test)
{
    // Hands back the earlier test, so that a caller can restore it later.
    return std::exchange(installedHostTest(), std::move(test));
}

bool apiHostConnected()
{
    const ApiHostConnectedTest &test = installedHostTest();
    // Without an installed test the host counts as connected.
    return !test || test();
}

ProgressTrackerModel::ProgressTrackerModel(ProgressTrackerController &controller, QObject *parent) : QObject(parent)
{
    m_subscription = controller.listen(this, [this](const ProgressTrackerItem &item) { receive(item); });
}

ProgressTrackerModel::~ProgressTrackerModel()
{
    disconnect(m_subscription);
}

const ProgressTrackerItem *ProgressTrackerModel::item(const std::string &key) const
{
    const auto found =
        std::find_if(m_items.begin(), m_items.end(), [&](const ProgressTrackerItem &i) { return i.key == key; });
    // Points into m_items: a new key can reallocate the vector, so the pointer must not be kept
    // across deliveries.
    return found == m_items.end() ? nullptr : &*found;
}

int ProgressTrackerModel::progress() const
{
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [](const ProgressTrackerItem &i) { return progressStatusDone(i.status); }));
}

bool ProgressTrackerModel::failed() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const ProgressTrackerItem &i) { return i.status == ProgressStatus::failed; });
}

bool ProgressTrackerModel::loading() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const ProgressTrackerItem &i) { return i.status == ProgressStatus::loading; });
}

bool ProgressTrackerModel::modal() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const ProgressTrackerItem &i) {
        // A first load is modal even when its item does not ask for it; a refreshing item is modal
        // only by its own flag.
        return i.modal || i.status == ProgressStatus::loading;
    });
}

bool ProgressTrackerModel::failureIsAmbiguous() const
{
    return failed() && apiHostConnected();
}

std::optional<std::string> ProgressTrackerModel::currentMessage() const
{
    // Items stand in the order their keys first arrived, so the earliest unfinished one supplies
    // the text, with its key standing in for an absent message.
    for (const ProgressTrackerItem &i : m_items) {
        if (!progressStatusDone(i.status))
            return i.message.value_or(i.key);
    }
    return std::nullopt;
}

std::string ProgressTrackerModel::status() const
{
    // One failed item outweighs any progress, even while others are still loading.
    if (failed())
        return apiHostConnected() ? "Something went wrong." : "offline";
    const std::optional<std::string> message = currentMessage();
    // A single unfinished "filtering" without a message reads "filtering ..."; with total() 2 and
    // progress() 1 it reads "1/2 filtering...", and once both are done "2/2...".
    if (total() == 1 && message)
        return *message + " ...";
    std::string text = std::to_string(progress()) + "/" + std::to_string(total());
    if (message)
        text += " " + *message;
    return text + "...";
}

void ProgressTrackerModel::receive(const ProgressTrackerItem &next)
{
    if (m_disposed)
        return;
    const auto found =
        std::find_if(m_items.begin(), m_items.end(), [&](const ProgressTrackerItem &i) { return i.key == next.key; });
    // Replacing in place keeps a key's position, and with it its turn in currentMessage().
    if (found == m_items.end())
        m_items.push_back(next);
    else
        *found = next;
    Q_EMIT changed();
    // A listener may add or remove listeners or dispose the model while it runs. The loop
    // therefore walks a copy, and looks up each id in the live list to skip those removed
    // meanwhile; a listener added now is first called for the next item.
    const std::vector<std::pair<int, Listener>> listeners = m_listeners;
    for (const auto &[id, listener] : listeners) {
        const bool still = std::any_of(m_listeners.begin(), m_listeners.end(),
                                       [id = id](const auto &entry) { return entry.first == id; });
        if (still && listener)
            listener();
    }
}

int ProgressTrackerModel::addListener(Listener listener)
{
    // Ids count up rather than being reused, so the lookup in receive() cannot take a new listener
    // for a removed one. After dispose an id is still answered, but the listener is not kept.
    const int id = m_nextId++;
    if (!m_disposed)
        m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void ProgressTrackerModel::removeListener(int id)
{
    if (m_disposed) {
        warnDisposed("removeListener");
        return;
    }
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void ProgressTrackerModel::dispose()
{
    if (m_disposed) {
        warnDisposed("dispose");
        return;
    }
    m_disposed = true;
    disconnect(m_subscription);
    m_listeners.clear();
}

void ProgressTrackerModel::warnDisposed(const char *operation) const
{
    consolePrint(std::string("WARNING: calling ProgressTrackerModel.") + operation +
                 " on disposed ProgressTrackerModel");
}

} // namespace meta

#include "moc_progress_tracker_model.cpp"
