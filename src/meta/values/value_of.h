#pragma once

#include "meta/values/value.h"
#include "meta/values/value_text.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace meta {

// How a kind stores its payload (`Stored`, which can hold nothing), recognises it in loose
// input, compares it and writes it as text.
template <typename T>
struct ScalarPayload {
    using Stored = std::optional<T>;
    static bool present(const Stored &payload) { return payload.has_value(); }
    static std::optional<Stored> extract(const LooseValue &input)
    {
        if (const auto *p = std::get_if<T>(&input))
            return Stored(*p);
        return std::nullopt;
    }
    static LooseValue toLoose(const Stored &payload) { return payload ? LooseValue(*payload) : LooseValue(); }
    static bool equal(const Stored &a, const Stored &b) { return a == b; }
    static std::string text(const Stored &payload)
    {
        if (!payload)
            return "null";
        if constexpr (std::is_same_v<T, bool>)
            return *payload ? "true" : "false";
        else if constexpr (std::is_same_v<T, double>)
            return doubleText(*payload);
        else if constexpr (std::is_same_v<T, std::string>)
            return *payload;
        else
            return std::to_string(*payload);
    }
};

template <typename M>
struct MessagePayload {
    using Stored = std::shared_ptr<const M>;
    static bool present(const Stored &payload) { return payload != nullptr; }
    static std::optional<Stored> extract(const LooseValue &input)
    {
        if (const auto *message = std::get_if<WireMessage>(&input)) {
            if (auto typed = std::dynamic_pointer_cast<const M>(*message))
                return Stored(std::move(typed));
        }
        return std::nullopt;
    }
    static LooseValue toLoose(const Stored &payload) { return payload ? LooseValue(WireMessage(payload)) : LooseValue(); }
    static bool equal(const Stored &a, const Stored &b) { return wireMessagesEqual(a.get(), b.get()); }
    static std::string text(const Stored &payload) { return payload ? wireMessageText(*payload) : "null"; }
};

// The base of the kinds: the payload, and the common coercion and equality rules.
template <typename Traits>
class ValueOf : public Value {
public:
    using Stored = typename Traits::Stored;

    const Stored &value() const { return m_value; }
    bool hasValue() const override { return Traits::present(m_value); }
    LooseValue loosePayload() const override { return Traits::toLoose(m_value); }

    bool equalsValue(const LooseValue &other) const override
    {
        const ValuePtr coerced = coerceOrNull(other);
        const auto &same = static_cast<const ValueOf &>(*coerced);
        return Traits::equal(normaliseValueForEquality(m_value), normaliseValueForEquality(same.m_value));
    }

    // The form in which payloads are compared.
    virtual Stored normaliseValueForEquality(const Stored &payload) const { return payload; }

protected:
    ValueOf(Stored value, miravolt_api::ValueType valueType, ValueClass valueClass,
        std::optional<ValueAttributes> attributes)
        : Value(valueType, valueClass, attributes), m_value(std::move(value))
    {
    }

    std::string payloadText() const override { return Traits::text(m_value); }

    // The kind's update, type-erased.
    virtual ValuePtr updatedStored(const Stored &payload) const = 0;
    // The type test of the common rule: the input when it is a payload of this kind.
    virtual std::optional<Stored> asPayload(const LooseValue &input) const { return Traits::extract(input); }

    // The common coercion rule: the input itself when it is a payload of this kind, else the
    // update with no payload. A failing type test or update sets coerceFailed and is printed.
    ValuePtr coerceCommon(const LooseValue &input) const
    {
        setCoerceFailed(false);
        try {
            if (auto payload = asPayload(input))
                return updatedStored(*payload);
        } catch (const std::exception &error) {
            setCoerceFailed(true);
            printCoerceFailure(error.what());
        }
        return updatedStored(Stored{});
    }

private:
    Stored m_value;
};

// Reads a wrapper or AnyValue member of a loose input.
template <typename M>
const M *wireMessageOf(const LooseValue &input)
{
    if (const auto *message = std::get_if<WireMessage>(&input))
        return dynamic_cast<const M *>(message->get());
    return nullptr;
}

} // namespace meta
