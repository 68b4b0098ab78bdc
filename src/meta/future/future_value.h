#pragma once

// A named, cached, asynchronously loaded value: a text key, a loader giving a Result, a
// maximum age and a persistence mode. The value itself is only a description; its states
// live in the future-value store, so every FutureValue made with the same key shares one
// cached state wherever it was made.

#include "meta/runtime/async.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/future/future_value_state.h"
#include "meta/future/future_value_store.h"
#include "meta/results/result.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace meta {

// Every load of a future value is cut off after this long.
inline constexpr Duration futureValueLoadLimit = std::chrono::seconds(20);
inline constexpr Duration defaultFutureValueMaxAge = std::chrono::seconds(600);

// The loader receives the value kept so far (or nothing).
template <typename T>
using FutureValueLoader = std::function<QCoro::Task<Result<T>>(std::optional<T> kept)>;

// The shared description behind FutureValue handles.
template <typename T>
class FutureValueDefinition final : public FutureValueSource,
                                    public std::enable_shared_from_this<FutureValueDefinition<T>> {
public:
    FutureValueDefinition(std::string key, FutureValueLoader<T> loader, Duration maxAge, PersistValue persistValue)
        : m_key(std::move(key)), m_loader(std::move(loader)), m_maxAge(maxAge), m_persist(persistValue)
    {
    }

    const std::string &key() const override { return m_key; }
    Duration maxAge() const override { return m_maxAge; }
    PersistValue persistValue() const override { return m_persist; }
    const FutureValueLoader<T> &loader() const { return m_loader; }

    FutureValueStateBasePtr makeLoadingState(std::uint64_t sequence,
                                             const FutureValueStateBase *previous) const override
    {
        std::optional<T> kept;
        if (m_persist == PersistValue::InMemory && previous)
            kept = checked(previous).value();
        return std::make_shared<const FutureValueState<T>>(this->shared_from_this(), sequence, clock().now(),
                                                           std::move(kept));
    }

    void runLoad(FutureValueStateBasePtr state) const override
    {
        // The task runs to its end by itself; it hands its state to the store when done.
        run(std::static_pointer_cast<const FutureValueState<T>>(std::move(state)));
    }

    // The state of this value type; a key shared by values of two types is a programming error.
    static const FutureValueState<T> &checked(const FutureValueStateBase *state)
    {
        auto typed = dynamic_cast<const FutureValueState<T> *>(state);
        if (!typed)
            throw std::logic_error("future value " + state->key() + " holds a value of another type");
        return *typed;
    }

private:
    static QCoro::Task<void> run(FutureValueStatePtr<T> state)
    {
        std::optional<Result<T>> result;
        const FutureValueLoader<T> &loader = state->futureValue()->loader();
        if (!loader) {
            result.emplace(Err(ErrStatusCode::cancelled, "noop"));
        } else {
            bool timedOut = false;
            std::string timeoutText;
            std::exception_ptr thrown;
            try {
                result.emplace(co_await withTimeout(loader(state->value()), futureValueLoadLimit));
            } catch (const DeadlineExceeded &e) {
                timedOut = true;
                timeoutText = e.what();
            } catch (...) {
                thrown = std::current_exception();
            }
            if (timedOut) {
                if (timeoutText.find("race") != std::string::npos)
                    co_await delay(std::chrono::milliseconds(100));
                result.emplace(Err(ErrStatusCode::deadline_exceeded, "Request timed out. Please try again."));
            } else if (thrown) {
                result.emplace(Err::coerce(thrown));
            }
        }
        FutureValueStore::instance().complete(FutureValueState<T>::withResult(*state, std::move(*result)));
    }

    std::string m_key;
    FutureValueLoader<T> m_loader;
    Duration m_maxAge;
    PersistValue m_persist;
};

template <typename T>
class FutureValue {
public:
    FutureValue(std::string key, FutureValueLoader<T> loader, Duration maxAge = defaultFutureValueMaxAge,
                PersistValue persistValue = PersistValue::No)
        : m_definition(std::make_shared<const FutureValueDefinition<T>>(std::move(key), std::move(loader), maxAge,
                                                                        persistValue))
    {
    }

    const std::string &key() const { return m_definition->key(); }
    Duration maxAge() const { return m_definition->maxAge(); }
    PersistValue persistValue() const { return m_definition->persistValue(); }

    // The store's state for the key; a never-loaded state numbered 0 (not stored) when the
    // store holds none.
    FutureValueStatePtr<T> currentState() const
    {
        FutureValueStateBasePtr held = FutureValueStore::instance().state(key());
        if (!held)
            return std::make_shared<const FutureValueState<T>>(m_definition, 0, std::nullopt, std::nullopt);
        FutureValueDefinition<T>::checked(held.get());
        return std::static_pointer_cast<const FutureValueState<T>>(held);
    }

    // Starts a load unless the cached state may be used or a load is running.
    void load() const { FutureValueStore::instance().load(m_definition); }

    // The next state the store sets for the key, after asking for a load. While a load runs,
    // a value whose maximum age is a second or more gets the running state at once.
    QCoro::Task<FutureValueStatePtr<T>> nextState() const
    {
        // Held by this coroutine: should it end without the next state (a load that throws),
        // the store forgets the waiter.
        const FutureValueWaiter waiter = FutureValueStore::instance().addWaiter(key());
        load();
        FutureValueStateBasePtr next = co_await waiter.completion();
        FutureValueDefinition<T>::checked(next.get());
        co_return std::static_pointer_cast<const FutureValueState<T>>(next);
    }

    // The same value with a maximum age of zero: loading through it always starts a new
    // load unless one is running.
    FutureValue withMaxAge() const
    {
        return FutureValue(m_definition->key(), m_definition->loader(), Duration::zero(), persistValue());
    }

    FutureValue notCached(bool fresh = true) const { return fresh ? withMaxAge() : *this; }

    bool stale() const
    {
        if (maxAge() == Duration::zero())
            return true;
        FutureValueStatePtr<T> current = currentState();
        if (current->status() == FutureValueStatus::neverLoaded)
            return true;
        if (current->age() < maxAge() && (current->status() != FutureValueStatus::loadFailed || current->hasValue()))
            return false;
        return true;
    }

    // The current state when it holds a fresh value; otherwise the state of a new load.
    QCoro::Task<FutureValueStatePtr<T>> stateWithValue() const
    {
        FutureValueStatePtr<T> current = currentState();
        if (current->status() == FutureValueStatus::ok && !stale())
            co_return current;
        co_return co_await withMaxAge().nextState();
    }

    // Puts a completed state holding transform(previous value) in place at once; a load
    // still running for the key is dropped when it completes. The store's listeners are not
    // told; the key's waiters are woken.
    template <typename Transform>
    FutureValueStatePtr<T> replaceState(Transform &&transform) const
    {
        FutureValueStore &store = FutureValueStore::instance();
        FutureValueStateBasePtr held = store.state(key());
        const FutureValueState<T> *old = held ? &FutureValueDefinition<T>::checked(held.get()) : nullptr;
        std::optional<T> previous;
        if (old)
            previous = old->value();
        std::optional<T> next = std::forward<Transform>(transform)(previous);
        consolePrint("replace value " + key() + ": previously '" + text(previous) + "', replacement '" + text(next) +
                     "'");
        auto definition = old ? old->futureValue()
                              : std::make_shared<const FutureValueDefinition<T>>(key(), FutureValueLoader<T>(),
                                                                                 defaultFutureValueMaxAge,
                                                                                 PersistValue::No);
        FutureValueState<T> loading(definition, store.nextSequenceNumber(), clock().now(), std::nullopt);
        store.setState(FutureValueState<T>::withResult(loading, Result<T>(Success<T>{std::move(next)})));
        return currentState();
    }

private:
    static std::string text(const std::optional<T> &value)
    {
        if (!value.has_value())
            return "null";
        return detail::futureValueText(value.value());
    }

    std::shared_ptr<const FutureValueDefinition<T>> m_definition;
};

} // namespace meta
