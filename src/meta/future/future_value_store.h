#pragma once

// The one store of every future value's state, keyed by the value's text key. It decides
// whether a request may use the cached state or must load again, runs loads, numbers them so
// that a late, older load never overwrites a newer state, and wakes whoever waits for the
// next state of a key. Screens follow its changed() signal.

#include "meta/runtime/async.h"
#include "meta/future/future_value_state.h"
#include "meta/future/future_value_status.h"
#include "meta/runtime/store.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace meta {

// What the store needs of a future value whatever its value type.
class FutureValueSource {
public:
    virtual ~FutureValueSource() = default;

    virtual const std::string &key() const = 0;
    virtual Duration maxAge() const = 0;
    virtual PersistValue persistValue() const = 0;

    // The loading state of a new load numbered `sequence`, started now, carrying the value
    // of `previous` along when the value is kept in memory.
    virtual FutureValueStateBasePtr makeLoadingState(std::uint64_t sequence,
                                                     const FutureValueStateBase *previous) const = 0;
    // Runs the load of `state` (made by makeLoadingState) and hands its completed state to
    // the store in force.
    virtual void runLoad(FutureValueStateBasePtr state) const = 0;
};

using FutureValueSourcePtr = std::shared_ptr<const FutureValueSource>;

class FutureValueStore;

// One waiter for the next state of a key. Await `completion`; when the object goes (the
// coroutine holding it ends or is destroyed) before that state came, the store forgets the
// waiter, so a key that never gets another state keeps no dead waiters.
class FutureValueWaiter {
public:
    FutureValueWaiter(FutureValueStore &store, std::string key, std::uint64_t id,
                      Completion<FutureValueStateBasePtr> completion);
    ~FutureValueWaiter();
    FutureValueWaiter(FutureValueWaiter &&other) noexcept;
    FutureValueWaiter(const FutureValueWaiter &) = delete;
    FutureValueWaiter &operator=(const FutureValueWaiter &) = delete;
    FutureValueWaiter &operator=(FutureValueWaiter &&) = delete;

    const Completion<FutureValueStateBasePtr> &completion() const { return m_completion; }

private:
    QPointer<FutureValueStore> m_store;
    std::string m_key;
    std::uint64_t m_id = 0;
    Completion<FutureValueStateBasePtr> m_completion;
};

class FutureValueStore final : public StoreBase {
    Q_OBJECT

public:
    explicit FutureValueStore(QObject *parent = nullptr);
    ~FutureValueStore() override;

    // The store in force: the one of the run, created at first use, or one a test installed.
    static FutureValueStore &instance();

    // The state held for `key`; null when there is none.
    FutureValueStateBasePtr state(const std::string &key) const;
    std::size_t size() const { return m_states.size(); }
    std::size_t waiterCount(const std::string &key) const;

    // Starts a load of `value` unless the cached state is young enough or a load is running.
    void load(const FutureValueSourcePtr &value);

    // A waiter that the next state set for `key` completes.
    FutureValueWaiter addWaiter(const std::string &key);

    std::uint64_t nextSequenceNumber() { return ++m_sequence; }

    // Holds `state` under its key and wakes the key's waiters with it (nothing is announced).
    void setState(FutureValueStateBasePtr state);

    // Hands a completed load back: accepted later, on the event loop, unless a newer state
    // stands by then.
    void complete(FutureValueStateBasePtr completed) const;

private:
    bool isInstalled() const;
    void accept(const FutureValueStateBasePtr &completed);

    friend class ScopedFutureValueStore;

    friend class FutureValueWaiter;
    void removeWaiter(const std::string &key, std::uint64_t id);

    std::uint64_t m_sequence = 0;
    std::uint64_t m_lastWaiter = 0;
    std::unordered_map<std::string, FutureValueStateBasePtr> m_states;
    std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, Completion<FutureValueStateBasePtr>>>>
        m_waiters;
    Action<FutureValueStateBasePtr> m_completed{"completedFutureValueState"};
};

// The store in force (FutureValueStore::instance()).
inline FutureValueStore &futureValueStore()
{
    return FutureValueStore::instance();
}

// The token by which screens reach the future-value store and follow its changes.
inline constexpr StoreToken<FutureValueStore> futureValueStoreToken{&futureValueStore};

// Installs a fresh, empty store for the lifetime of the object (tests).
class ScopedFutureValueStore {
public:
    ScopedFutureValueStore();
    ~ScopedFutureValueStore();
    ScopedFutureValueStore(const ScopedFutureValueStore &) = delete;
    ScopedFutureValueStore &operator=(const ScopedFutureValueStore &) = delete;

    FutureValueStore &store() { return *m_store; }

private:
    std::unique_ptr<FutureValueStore> m_store;
    FutureValueStore *m_previous;
};

// Loads a future value through the store in force, as FutureValue::load does.
extern const Action<FutureValueSourcePtr> loadFutureValue;
// Forgets the state of a key; waiters stay.
extern const Action<std::string> clearFutureValue;

} // namespace meta
