#pragma once

// Stores and actions. A store holds an immutable state that only its action handlers
// replace. Dispatching an action returns at once; every handler registered for it runs later,
// on the event loop, each in its own step, in the order the handlers were registered (and,
// across dispatches, in dispatch order). After a handler has run, the store's listeners are
// told (a conditional handler tells them only when it answers true). A reader right after
// `dispatch` still sees the old state. A handler that throws is logged to the console and
// does not keep the other handlers from running.

#include "meta/runtime/async.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace meta {

class StoreBase;

namespace detail {

void postHandlerStep(std::function<void()> step);
void reportHandlerFailure(const std::string &action, const std::string &what);
void notifyStore(StoreBase *store);

} // namespace detail

// A named action with a payload. Actions are usually defined once, as global constants, and
// stores register their handlers on them.
template <typename Payload = void>
class Action {
public:
    using Arg = std::conditional_t<std::is_void_v<Payload>, std::monostate, Payload>;
    using Handler = std::function<QCoro::Task<bool>(const Arg &)>;

    explicit Action(std::string name) : m_name(std::move(name)), m_registry(std::make_shared<Registry>()) {}

    const std::string &name() const { return m_name; }

    // Runs the handlers later; the answer completes once every handler has finished, and
    // may be ignored.
    template <typename... A>
    Completion<> dispatch(A &&...payload) const
    {
        static_assert(sizeof...(A) == (std::is_void_v<Payload> ? 0 : 1));
        auto arg = std::make_shared<const Arg>(std::forward<A>(payload)...);
        Completion<> finished;
        std::vector<Registration> handlers;
        for (const auto &r : m_registry->entries) {
            if (r.store)
                handlers.push_back(r);
        }
        if (handlers.empty()) {
            finished.complete();
            return finished;
        }
        auto pending = std::make_shared<std::size_t>(handlers.size());
        for (auto &r : handlers) {
            detail::postHandlerStep([r, arg, pending, finished, name = m_name]() mutable {
                run(std::move(r), std::move(arg), std::move(pending), std::move(finished), std::move(name));
            });
        }
        return finished;
    }

    template <typename... A>
    Completion<> operator()(A &&...payload) const
    {
        return dispatch(std::forward<A>(payload)...);
    }

    // Registration, used by StoreBase::on and StoreBase::onConditional.
    void registerHandler(StoreBase *store, Handler handler) const
    {
        m_registry->entries.push_back({QPointer<StoreBase>(store), std::move(handler)});
    }

private:
    struct Registration {
        QPointer<StoreBase> store;
        Handler handler;
    };
    struct Registry {
        std::vector<Registration> entries;
    };

    static QCoro::Task<void> run(Registration r, std::shared_ptr<const Arg> arg, std::shared_ptr<std::size_t> pending,
                                 Completion<> finished, std::string name)
    {
        bool notify = false;
        if (r.store) {
            try {
                notify = co_await r.handler(*arg);
            } catch (const std::exception &e) {
                detail::reportHandlerFailure(name, e.what());
            } catch (...) {
                detail::reportHandlerFailure(name, "unknown exception");
            }
            if (notify && r.store)
                detail::notifyStore(r.store.data());
        }
        if (--*pending == 0)
            finished.complete();
    }

    std::string m_name;
    std::shared_ptr<Registry> m_registry;
};

class StoreBase : public QObject {
    Q_OBJECT

public:
    explicit StoreBase(QObject *parent = nullptr);
    ~StoreBase() override;

Q_SIGNALS:
    // Emitted after a handler of this store has run.
    void changed();

protected:
    // Registers a handler that always notifies the listeners after it has run. `handler`
    // takes the payload (nothing for a payload-free action) and returns void or a
    // QCoro::Task<void>.
    template <typename P, typename F>
    void on(const Action<P> &action, F handler)
    {
        using Arg = typename Action<P>::Arg;
        action.registerHandler(this, [h = std::move(handler)](const Arg &arg) -> QCoro::Task<bool> {
            if constexpr (std::is_void_v<P>) {
                if constexpr (std::is_void_v<std::invoke_result_t<F>>)
                    h();
                else
                    co_await h();
            } else {
                if constexpr (std::is_void_v<std::invoke_result_t<F, const Arg &>>)
                    h(arg);
                else
                    co_await h(arg);
            }
            co_return true;
        });
    }

    // Registers a handler whose answer (bool or QCoro::Task<bool>) says whether the listeners
    // are notified.
    template <typename P, typename F>
    void onConditional(const Action<P> &action, F handler)
    {
        using Arg = typename Action<P>::Arg;
        action.registerHandler(this, [h = std::move(handler)](const Arg &arg) -> QCoro::Task<bool> {
            if constexpr (std::is_void_v<P>) {
                if constexpr (std::is_same_v<std::invoke_result_t<F>, bool>)
                    co_return h();
                else
                    co_return co_await h();
            } else {
                if constexpr (std::is_same_v<std::invoke_result_t<F, const Arg &>, bool>)
                    co_return h(arg);
                else
                    co_return co_await h(arg);
            }
        });
    }

private:
    friend void detail::notifyStore(StoreBase *);
};

// The handle by which screens reach one global store and subscribe to it. It resolves the
// store in force on every use (created on first use, or the one a test installed), so a
// token can be a global constant.
template <typename S>
class StoreToken {
public:
    constexpr explicit StoreToken(S &(*instance)()) : m_instance(instance) {}

    S &store() const { return m_instance(); }

    // Calls `listener` after every handler of the store in force that notifies, until
    // `context` is destroyed or the connection is cut.
    template <typename F>
    QMetaObject::Connection listen(const QObject *context, F listener) const
    {
        return QObject::connect(&store(), &StoreBase::changed, context, std::move(listener));
    }

private:
    S &(*m_instance)();
};

// A store with an immutable state of type State, replaced as a whole by its handlers.
template <typename State>
class Store : public StoreBase {
public:
    const State &state() const { return *m_state; }
    std::shared_ptr<const State> snapshot() const { return m_state; }

protected:
    explicit Store(State initial, QObject *parent = nullptr)
        : StoreBase(parent), m_state(std::make_shared<const State>(std::move(initial)))
    {
    }

    void setState(State next) { m_state = std::make_shared<const State>(std::move(next)); }

private:
    std::shared_ptr<const State> m_state;
};

} // namespace meta
