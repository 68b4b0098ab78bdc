#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace meta {

class ObjectAttribute;

// Resolves another attribute by object type and path; none when it is unknown.
using AttributeLookup =
    std::function<std::shared_ptr<const ObjectAttribute>(miravolt_api::ObjectType type, const std::string &path)>;

// Which value of which object type a field shows. Kinds: ObjectAttribute, FormAttribute,
// ViewAttribute (RecordColumnViewAttribute), AttributeReference and BadAttribute.
// Attributes of any kind are equal when their object types and paths are.
class MiravoltAttribute {
public:
    virtual ~MiravoltAttribute() = default;

    miravolt_api::ObjectType objectType() const { return m_objectType; }
    const std::string &path() const { return m_path; }
    const std::optional<std::string> &parameter() const { return m_parameter; }

    virtual std::string toString() const = 0;

    bool operator==(const MiravoltAttribute &other) const
    {
        return m_objectType == other.m_objectType && m_path == other.m_path;
    }
    // The hash of the pair of object type and path.
    std::size_t hash() const;

protected:
    MiravoltAttribute(miravolt_api::ObjectType objectType, std::string path,
                      std::optional<std::string> parameter = {});

private:
    const miravolt_api::ObjectType m_objectType;
    const std::string m_path;
    const std::optional<std::string> m_parameter;
};

} // namespace meta

template <>
struct std::hash<meta::MiravoltAttribute> {
    std::size_t operator()(const meta::MiravoltAttribute &attribute) const { return attribute.hash(); }
};
