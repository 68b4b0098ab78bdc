/*
 * Keeps the latest state of each future value, decides when a request starts a load, and delivers
 * states to waiters. A request goes through load(), which either reuses the held state or stores a
 * loading state and runs the source. The finished state returns through complete(), whose action
 * leads to accept(), then setState(), and last the changed() signal. A global pointer names the
 * store in force, and handlers of any other store decline what they receive. Waiters must be added
 * before load() is called, since a cached state wakes them inside that call.
 */
#include "meta/future/future_value_store.h"

#include "meta/future/future_value_loads.h"

#include "meta/log/console.h"
#include "meta/results/errors.h"
#include "meta/future/clear_session_cache.h"
#include "meta/results/result_hooks.h"

#include <chrono>
#include <utility>

namespace meta {

namespace {

FutureValueStore *g_installed = nullptr;

// Drops the fraction: an age of 599.9 s counts as 599 and is still fresh against a maximum of 600,
// while a maximum of 900 ms becomes 0.
std::int64_t wholeSeconds(Duration d)
{
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

} // namespace

const Action<FutureValueSourcePtr> loadFutureValue{"loadFutureValue"};
const Action<std::string> clearFutureValue{"clearFutureValue"};

std::string qualifiedText(FutureValueStatus status)
{
    switch (status) {
    case FutureValueStatus::neverLoaded:
        return "FutureValueStatus.neverLoaded";
    case FutureValueStatus::loading:
        return "FutureValueStatus.loading";
    case FutureValueStatus::ok:
        return "FutureValueStatus.ok";
    case FutureValueStatus::error:
        return "FutureValueStatus.error";
    case FutureValueStatus::loadFailed:
        return "FutureValueStatus.loadFailed";
    }
    return "FutureValueStatus.unknown";
}

Duration FutureValueStateBase::age() const
{
    if (!m_completion)
        return Duration::zero();
    return Duration(m_completion->msecsTo(clock().now()));
}

FutureValueStatus FutureValueStateBase::status() const
{
    if (!m_start)
        return FutureValueStatus::neverLoaded;
    if (!m_completion)
        return FutureValueStatus::loading;
    // Looks at the load's own result, so a value merely kept from an earlier load does not make a
    // failed state ok.
    if (!m_failure && m_resultHasValue)
        return FutureValueStatus::ok;
    // An empty success is not a loading error either.
    if (!m_failure || !isGeneralLoadingError(*m_failure))
        return FutureValueStatus::error;
    // Asked on every call rather than stored with the state, so the same failed state can move
    // between loadFailed and error.
    if (!hostConnected(ErrorSource::host(*m_failure).value_or(std::string())))
        return FutureValueStatus::loadFailed;
    return FutureValueStatus::error;
}

std::string FutureValueStateBase::toString() const
{
    return "FutureValueState(" + m_key + "," + std::to_string(m_sequence) + ",isActive: " + qualifiedText(status()) +
           ")";
}

namespace detail {

std::string jsonText(const nlohmann::ordered_json &json)
{
    // Returns a JSON string's bare text, since dump() would put quotes around it and escape it.
    if (json.is_string())
        return json.get<std::string>();
    return json.dump();
}

} // namespace detail

FutureValueStore::FutureValueStore(QObject *parent) : StoreBase(parent)
{
    // Each handler checks isInstalled() when the action arrives, not here, because a store is
    // built before it is installed. The load and clear actions are shared by all stores, so
    // without the check a replaced store would act on them too.
    onConditional(m_completed, [this](const FutureValueStateBasePtr &completed) {
        if (!isInstalled())
            return false;
        accept(completed);
        return true;
    });
    onConditional(loadFutureValue, [this](const FutureValueSourcePtr &value) {
        if (!isInstalled())
            return false;
        load(value);
        return true;
    });
    onConditional(clearFutureValue, [this](const std::string &key) {
        if (!isInstalled())
            return false;
        m_states.erase(key);
        return true;
    });
    onConditional(clearSessionCache, [this] {
        if (!isInstalled())
            return false;
        m_states.clear();
        return true;
    });
}

FutureValueStore::~FutureValueStore()
{
    if (g_installed == this)
        g_installed = nullptr;
}

FutureValueStore &FutureValueStore::instance()
{
    // The store of the run lives until the process ends.
    if (!g_installed)
        g_installed = new FutureValueStore();
    return *g_installed;
}

bool FutureValueStore::isInstalled() const
{
    return g_installed == this;
}

FutureValueStateBasePtr FutureValueStore::state(const std::string &key) const
{
    auto it = m_states.find(key);
    return it == m_states.end() ? nullptr : it->second;
}

std::size_t FutureValueStore::waiterCount(const std::string &key) const
{
    auto it = m_waiters.find(key);
    return it == m_waiters.end() ? 0 : it->second.size();
}

void FutureValueStore::load(const FutureValueSourcePtr &value)
{
    const std::string &key = value->key();
    FutureValueStateBasePtr old = state(key);
    if (old) {
        // Whole seconds on both sides: a running load has age zero and so counts as fresh
        // for every maximum age of a second or more.
        if (wholeSeconds(old->age()) < wholeSeconds(value->maxAge())) {
            consolePrint("cached value " + key);
            // The map does not change here; the call is made to wake waiters, such as the one
            // nextState() adds just before loading.
            setState(old);
            return;
        }
        // Reached by a running load only when the maximum age is under a second; its completion
        // will wake the waiters.
        if (old->status() == FutureValueStatus::loading)
            return;
    }
    FutureValueStateBasePtr loading = value->makeLoadingState(nextSequenceNumber(), old.get());
    // Written directly instead of through setState(), so waiters sleep on until the load
    // completes. It comes before the announcement and the run, so code reached from either already
    // finds the loading state.
    m_states[key] = loading;
    futureValueLoads().announce(key);
    value->runLoad(loading);
}

FutureValueLoads &futureValueLoads()
{
    static FutureValueLoads loads;
    return loads;
}

FutureValueWaiter::FutureValueWaiter(FutureValueStore &store, std::string key, std::uint64_t id,
                                     Completion<FutureValueStateBasePtr> completion)
    : m_store(&store), m_key(std::move(key)), m_id(id), m_completion(std::move(completion))
{
}

FutureValueWaiter::~FutureValueWaiter()
{
    // The store pointer is null if the store went first, and id 0 marks a waiter that was moved
    // from.
    if (m_store && m_id != 0 && !m_completion.isCompleted())
        m_store->removeWaiter(m_key, m_id);
}

FutureValueWaiter::FutureValueWaiter(FutureValueWaiter &&other) noexcept
    : m_store(other.m_store), m_key(std::move(other.m_key)), m_id(std::exchange(other.m_id, 0)),
      m_completion(other.m_completion)
{
}

FutureValueWaiter FutureValueStore::addWaiter(const std::string &key)
{
    Completion<FutureValueStateBasePtr> completion;
    // Ids start at 1, which leaves 0 free as the moved-from mark.
    const std::uint64_t id = ++m_lastWaiter;
    m_waiters[key].emplace_back(id, completion);
    return FutureValueWaiter(*this, key, id, completion);
}

void FutureValueStore::removeWaiter(const std::string &key, std::uint64_t id)
{
    auto it = m_waiters.find(key);
    if (it == m_waiters.end())
        return;
    std::erase_if(it->second, [id](const auto &waiter) { return waiter.first == id; });
    if (it->second.empty())
        m_waiters.erase(it);
}

void FutureValueStore::setState(FutureValueStateBasePtr state)
{
    const std::string key = state->key();
    m_states[key] = state;
    auto it = m_waiters.find(key);
    if (it == m_waiters.end())
        return;
    // The list is taken out of the map before anyone is woken, so a waiter added for this key
    // during the loop goes into a new list and gets the following state.
    auto waiters = std::move(it->second);
    m_waiters.erase(it);
    for (auto &waiter : waiters)
        waiter.second.complete(state);
}

void FutureValueStore::complete(FutureValueStateBasePtr completed) const
{
    m_completed.dispatch(std::move(completed));
}

void FutureValueStore::accept(const FutureValueStateBasePtr &completed)
{
    std::string line = "loaded value " + completed->key();
    if (completed->failure())
        line += ", err = " + Errors::displayValue(*completed->failure());
    consolePrint(line);

    FutureValueStateBasePtr held = state(completed->key());
    std::uint64_t heldSequence = held ? held->sequenceNumber() : 0;
    // Equal numbers pass because a completed state carries the number of its own loading state:
    // with 5 held, 5 is accepted and 4 is dropped. After a clear nothing is held, so the
    // completion is accepted and wakes waiters that outlived the clear.
    if (completed->sequenceNumber() >= heldSequence) {
        setState(completed);
        Q_EMIT changed();
    }
}

ScopedFutureValueStore::ScopedFutureValueStore() : m_store(std::make_unique<FutureValueStore>()), m_previous(g_installed)
{
    g_installed = m_store.get();
}

ScopedFutureValueStore::~ScopedFutureValueStore()
{
    // Destroying the installed store nulls the global pointer, so the previous one is put back
    // afterwards. Nested scopes must therefore end in reverse order.
    m_store.reset();
    g_installed = m_previous;
}

} // namespace meta

#include "moc_future_value_store.cpp"

#include "moc_future_value_loads.cpp"
