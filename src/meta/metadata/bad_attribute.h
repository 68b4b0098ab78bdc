#pragma once

#include "meta/metadata/miravolt_attribute.h"

namespace meta {

// The attribute of a field that failed to build, with the reason.
class BadAttribute final : public MiravoltAttribute {
public:
    explicit BadAttribute(std::string message)
        : MiravoltAttribute(miravolt_api::ObjectType_None, std::string()), m_message(std::move(message))
    {
    }

    const std::string &message() const { return m_message; }
    std::string toString() const override { return "BadAttribute(" + m_message + ")"; }

private:
    const std::string m_message;
};

} // namespace meta
