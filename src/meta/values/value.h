#pragma once

#include "meta/values/loose_value.h"
#include "meta/values/value_attributes.h"
#include "miravolt_software/api_v4/enums.pb.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace meta {

enum class ValueClass { value, object, record, error };

class Value;
using ValuePtr = std::shared_ptr<const Value>;

// A field value: an immutable payload tagged with the wire value type of its field. One
// subclass per kind of payload; every operation returns a new value.
//
// A kind's default constructor makes its empty value: the empty text, false, 0 for codes,
// code lists and enumerations, nothing for the others.
//
// Values compare by payload and define no hash: never key a hashed container by a Value.
class Value {
public:
    virtual ~Value() = default;
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;

    miravolt_api::ValueType valueType() const { return m_valueType; }
    ValueClass valueClass() const { return m_valueClass; }
    const std::optional<ValueAttributes> &attributes() const { return m_attributes; }

    // The class name, as debug text shows it ("StringValue").
    virtual std::string_view className() const = 0;
    // Whether a payload is held.
    virtual bool hasValue() const = 0;
    // The payload as loose input; std::monostate when absent.
    virtual LooseValue loosePayload() const = 0;

    // Converts loosely typed input into a value of this kind; input it cannot use gives the
    // kind's update with no payload.
    virtual ValuePtr coerceOrNull(const LooseValue &input) const = 0;
    // Whether this value's payload equals the given payload, once coerced into this kind and
    // both normalised for comparison.
    virtual bool equalsValue(const LooseValue &other) const = 0;

    // True when the value holds nothing that counts.
    virtual bool isUnset() const { return !hasValue(); }
    // The payload as shown to the user; "" when there is nothing to show.
    virtual std::string formattedValue() const;
    // Debug text: "<class>(<payload or null>)".
    virtual std::string toString() const;

protected:
    Value(miravolt_api::ValueType valueType, ValueClass valueClass, std::optional<ValueAttributes> attributes)
        : m_valueType(valueType), m_valueClass(valueClass), m_attributes(attributes)
    {
    }

    // The payload's own text ("null" when absent).
    virtual std::string payloadText() const = 0;

private:
    miravolt_api::ValueType m_valueType;
    ValueClass m_valueClass;
    std::optional<ValueAttributes> m_attributes;
};

// b's equalsValue of a's payload: the comparison is made in b's kind, so it is not symmetric
// (StringValue("5") == IntegerValue(5), but not the other way round).
bool operator==(const Value &a, const Value &b);

// Set when a coercion failed inside its type test or update. The common coercion rule clears
// it on entry; the reader clears it after reading. One flag for the process, UI thread only.
bool coerceFailed();
void setCoerceFailed(bool failed);

} // namespace meta
