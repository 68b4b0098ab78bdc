#pragma once

#include <google/protobuf/message.h>

#include <any>
#include <functional>
#include <optional>
#include <utility>

namespace meta {

// Reads (and optionally writes) a value of a form field that is no plain member of the
// record's message. The value travels as std::any; `typed` builds an accessor from
// functions of a concrete message and value type.
class FieldAccessor {
public:
    using Getter = std::function<std::any(const google::protobuf::Message &message)>;
    using Setter = std::function<void(google::protobuf::Message &message, const std::any &value)>;

    explicit FieldAccessor(Getter getter, std::optional<Setter> setter = {})
        : m_getter(std::move(getter)), m_setter(std::move(setter))
    {
    }

    template <typename Message, typename Value>
    static FieldAccessor typed(std::function<Value(const Message &)> getter,
                               std::function<void(Message &, const Value &)> setter = {})
    {
        std::optional<Setter> erased;
        if (setter)
            erased = [setter](google::protobuf::Message &message, const std::any &value) {
                setter(dynamic_cast<Message &>(message), std::any_cast<const Value &>(value));
            };
        return FieldAccessor(
            [getter](const google::protobuf::Message &message) -> std::any {
                return getter(dynamic_cast<const Message &>(message));
            },
            std::move(erased));
    }

    const Getter &getter() const { return m_getter; }
    const std::optional<Setter> &setter() const { return m_setter; }
    std::any getValue(const google::protobuf::Message &message) const { return m_getter(message); }

private:
    Getter m_getter;
    std::optional<Setter> m_setter;
};

} // namespace meta
