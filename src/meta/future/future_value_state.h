#pragma once

#include "meta/runtime/clock.h"
#include "meta/future/future_value_status.h"
#include "meta/results/result.h"

#include <QDateTime>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace meta {

template <typename T>
class FutureValueDefinition;

// One state of one key, whatever the value type: what the future-value store compares,
// dates and announces.
class FutureValueStateBase {
public:
    virtual ~FutureValueStateBase() = default;

    const std::string &key() const { return m_key; }
    std::uint64_t sequenceNumber() const { return m_sequence; }
    const std::optional<QDateTime> &startTime() const { return m_start; }
    const std::optional<QDateTime> &completionTime() const { return m_completion; }

    // The time since the load completed; zero until then.
    Duration age() const;
    FutureValueStatus status() const;

    // The failure of the load's result; null for a success and before completion.
    const FailurePtr &failure() const { return m_failure; }
    virtual bool hasValue() const = 0;
    // The value's text for the console ("null" without one).
    virtual std::string valueText() const = 0;

    // States are equal when their keys and sequence numbers are.
    bool operator==(const FutureValueStateBase &other) const
    {
        return m_key == other.m_key && m_sequence == other.m_sequence;
    }

    // "FutureValueState(<key>,<sequence number>,isActive: FutureValueStatus.<status>)".
    std::string toString() const;

protected:
    FutureValueStateBase(std::string key, std::uint64_t sequence, std::optional<QDateTime> start,
                         std::optional<QDateTime> completion, bool hasResult, bool resultHasValue, FailurePtr failure)
        : m_key(std::move(key)), m_sequence(sequence), m_start(std::move(start)), m_completion(std::move(completion)),
          m_hasResult(hasResult), m_resultHasValue(resultHasValue), m_failure(std::move(failure))
    {
    }

private:
    std::string m_key;
    std::uint64_t m_sequence;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_completion;
    bool m_hasResult;
    bool m_resultHasValue;
    FailurePtr m_failure;
};

using FutureValueStateBasePtr = std::shared_ptr<const FutureValueStateBase>;

namespace detail {

std::string jsonText(const nlohmann::ordered_json &json);

template <typename T>
std::string futureValueText(const T &value)
{
    if constexpr (requires { { value.toString() } -> std::convertible_to<std::string>; })
        return value.toString();
    else if constexpr (std::is_convertible_v<const T &, std::string>)
        return std::string(value);
    else
        return jsonText(valueJson(value, Secrets::Mask));
}

} // namespace detail

// One state of the future value of type T. Immutable.
template <typename T>
class FutureValueState final : public FutureValueStateBase {
public:
    using Definition = std::shared_ptr<const FutureValueDefinition<T>>;

    // A state whose load has not completed (or, without a start time, never started).
    FutureValueState(Definition definition, std::uint64_t sequence, std::optional<QDateTime> start,
                     std::optional<T> kept)
        : FutureValueStateBase(definition->key(), sequence, std::move(start), std::nullopt, false, false, nullptr),
          m_definition(std::move(definition)), m_kept(std::move(kept))
    {
    }

    // The state completed with `result`: the same value, sequence number and start time,
    // completed now; its value is the result's value, else the value `from` kept.
    static std::shared_ptr<const FutureValueState> withResult(const FutureValueState &from, Result<T> result)
    {
        if (result.isFailure())
            result = result.template castError<T>();
        std::optional<T> kept = result.value() ? result.value() : from.m_kept;
        return std::shared_ptr<const FutureValueState>(
            new FutureValueState(from, clock().now(), std::move(result), std::move(kept)));
    }

    const Definition &futureValue() const { return m_definition; }
    // The load's result; absent until the load completes.
    const std::optional<Result<T>> &result() const { return m_result; }
    // The value of a successful result, else the value kept from before.
    const std::optional<T> &value() const { return m_kept; }

    bool hasValue() const override { return m_kept.has_value(); }
    std::string valueText() const override { return m_kept ? detail::futureValueText(*m_kept) : "null"; }

private:
    FutureValueState(const FutureValueState &from, QDateTime completion, Result<T> result, std::optional<T> kept)
        : FutureValueStateBase(from.key(), from.sequenceNumber(), from.startTime(), std::move(completion), true,
                               result.value().has_value(), result.error()),
          m_definition(from.m_definition), m_result(std::move(result)), m_kept(std::move(kept))
    {
    }

    Definition m_definition;
    std::optional<Result<T>> m_result;
    std::optional<T> m_kept;
};

template <typename T>
using FutureValueStatePtr = std::shared_ptr<const FutureValueState<T>>;

} // namespace meta
