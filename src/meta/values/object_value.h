#pragma once

#include "meta/values/value_of.h"

#include <google/protobuf/descriptor.h>

namespace meta {

// Any wire message of one message type, held type-erased with the type's descriptor.
class ObjectValue final : public ValueOf<MessagePayload<google::protobuf::Message>> {
public:
    // A payload of another type than `type` raises std::invalid_argument.
    ObjectValue(WireMessage value, const google::protobuf::Descriptor *type,
        std::optional<ValueAttributes> attributes = std::nullopt);

    template <typename M>
    static std::shared_ptr<const ObjectValue> of(std::shared_ptr<const M> value,
        std::optional<ValueAttributes> attributes = std::nullopt)
    {
        return std::make_shared<const ObjectValue>(std::move(value), M::descriptor(), attributes);
    }

    const google::protobuf::Descriptor *type() const { return m_type; }
    // The same type; a payload of another type raises std::invalid_argument.
    std::shared_ptr<const ObjectValue> updated(WireMessage value) const;

    std::string_view className() const override { return "ObjectValue"; }
    ValuePtr coerceOrNull(const LooseValue &input) const override { return coerceCommon(input); }

protected:
    ValuePtr updatedStored(const Stored &payload) const override { return updated(payload); }
    std::optional<Stored> asPayload(const LooseValue &input) const override;

private:
    const google::protobuf::Descriptor *m_type;
};

} // namespace meta
