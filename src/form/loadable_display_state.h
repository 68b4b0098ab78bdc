#pragma once

// The loading of a look-up field's display, without a display: the key the view shows, the
// value loaded for it, the failure of the last load and the load running, with the functions
// that say where to load from and how to print the value injected by each kind of field.

#include "meta/future/future_value.h"
#include "meta/results/err.h"
#include "meta/results/failure.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace form {

template <typename Key, typename Value, typename Loaded, typename Service>
class LoadableDisplayState : public std::enable_shared_from_this<LoadableDisplayState<Key, Value, Loaded, Service>> {
public:
    struct Functions {
        std::function<std::shared_ptr<Service>()> getService;
        std::optional<QString> emptyText;
        std::function<std::optional<Key>(const Value &)> keyOfValue;
        std::function<bool(const Key &, const Key &)> sameKey;
        std::function<std::optional<Value>(const Key &, Service &)> cachedValue;
        std::function<QString(const Key &, const Value &)> textOf;
        std::function<QString(const Key &, const Value &)> weightTextOf;
        std::function<meta::FutureValue<Loaded>(const Key &, Service &, bool retry)> loader;
        // The text of a key whose value is not known.
        std::function<QString(const Key &)> keyText;
    };

    static std::shared_ptr<LoadableDisplayState> create(Functions functions, std::optional<Key> key)
    {
        return std::shared_ptr<LoadableDisplayState>(new LoadableDisplayState(std::move(functions), std::move(key)));
    }

    // Told after every change of what is shown.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    // The key the view shows now. A key that is not the same as the held one drops the held
    // value and failure (they belong to the old key) and loads the new one.
    void setKey(std::optional<Key> key)
    {
        const bool same = key && m_key ? m_functions.sameKey(*key, *m_key) : key.has_value() == m_key.has_value();
        m_key = std::move(key);
        if (same)
            return;
        m_value.reset();
        m_error.reset();
        m_loadingKey.reset();
        ++m_generation;
        changed();
        load(false);
    }

    // Loads the key unless it is loading already, or a failure is held and this is no retry.
    QCoro::Task<void> load(bool retry)
    {
        std::weak_ptr<LoadableDisplayState> self = this->weak_from_this();
        if (!m_key)
            co_return;
        const Key key = *m_key;
        if (m_loadingKey && m_functions.sameKey(*m_loadingKey, key))
            co_return;
        if (m_error && !retry)
            co_return;
        std::shared_ptr<Service> service = m_functions.getService();
        if (!service)
            co_return;
        const meta::FutureValue<Loaded> future = m_functions.loader(key, *service, retry);
        const bool fromCache = !m_value;
        if (fromCache)
            m_value = m_functions.cachedValue(key, *service);
        if (!retry && m_value) {
            const std::optional<Key> ofValue = m_functions.keyOfValue(*m_value);
            const auto &current = future.currentState()->result();
            if (ofValue && m_functions.sameKey(*ofValue, key) && current && !meta::isGeneralLoadingError(*current)) {
                if (fromCache)
                    changed();
                co_return;
            }
        }
        const bool fresh = retry || !m_value;
        m_loadingKey = key;
        const std::uint64_t generation = m_generation;
        changed();
        const meta::FutureValue<Loaded> loading = future.notCached(fresh);
        meta::FutureValueStatePtr<Loaded> state = co_await loading.nextState();
        // A load another view started answers its running state at once: wait for its end.
        if (state->status() == meta::FutureValueStatus::loading) {
            const meta::FutureValue<Loaded> running = future.withMaxAge();
            state = co_await running.nextState();
        }
        const std::shared_ptr<LoadableDisplayState> alive = self.lock();
        if (!alive || alive->m_disposed || alive->m_generation != generation)
            co_return;
        m_loadingKey.reset();
        std::shared_ptr<Service> again = m_functions.getService();
        m_value = again ? m_functions.cachedValue(key, *again) : std::nullopt;
        if (m_value) {
            m_error.reset();
        } else if (state->result() && state->result()->isFailure()) {
            m_error = state->result()->error();
        } else {
            m_error = std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "not found");
        }
        changed();
    }

    // The view is gone: a load that completes later changes nothing.
    void dispose() { m_disposed = true; }

    const std::optional<Key> &key() const { return m_key; }
    const std::optional<Value> &value() const { return m_value; }
    const meta::FailurePtr &error() const { return m_error; }
    bool loading() const { return m_loadingKey.has_value(); }

    // No key: greyed empty text.
    bool unset() const { return !m_key; }

    QString text() const
    {
        const QString empty = m_functions.emptyText.value_or(QString());
        if (!m_key)
            return empty;
        if constexpr (std::is_same_v<Value, miravolt_api::ObjectHeader>) {
            if (m_value && m_value->objectkey().objecttype() == miravolt_api::ObjectType_DocumentContainer &&
                m_value->objectkey().stringvalue().empty())
                return empty;
        }
        if (!m_value)
            return m_functions.keyText ? m_functions.keyText(*m_key) : QString();
        return m_functions.textOf(*m_key, *m_value);
    }

    QString weightText() const
    {
        if (!m_key || !m_value || !m_functions.weightTextOf)
            return {};
        return m_functions.weightTextOf(*m_key, *m_value);
    }

    bool notFound() const
    {
        if (!m_key || loading())
            return false;
        if (!m_value)
            return true;
        if constexpr (std::is_same_v<Value, miravolt_api::ObjectHeader>)
            return m_value->status() == "Removed";
        return false;
    }

    std::optional<QString> status() const
    {
        if constexpr (std::is_same_v<Value, miravolt_api::ObjectHeader>) {
            if (m_value)
                return QString::fromStdString(m_value->status());
        }
        return std::nullopt;
    }

private:
    LoadableDisplayState(Functions functions, std::optional<Key> key)
        : m_functions(std::move(functions)), m_key(std::move(key))
    {
    }

    void changed()
    {
        if (m_onChanged && !m_disposed)
            m_onChanged();
    }

    Functions m_functions;
    std::function<void()> m_onChanged;
    std::optional<Key> m_key;
    std::optional<Value> m_value;
    meta::FailurePtr m_error;
    std::optional<Key> m_loadingKey;
    std::uint64_t m_generation = 0;
    bool m_disposed = false;
};

} // namespace form
