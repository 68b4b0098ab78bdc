#pragma once

#include "meta/metadata/view_attribute.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

namespace meta {

// The attribute of a column of a server record set: the object type and path of the
// column's relation, or ObjectType_None and the column's alias without one.
class RecordColumnViewAttribute final : public ViewAttribute {
public:
    RecordColumnViewAttribute(miravolt_api::RecordColumn column, AttributeLookup lookup);

    const miravolt_api::RecordColumn &column() const { return m_column; }
    // ValueType_ObjectKey for an identity column, else the column's value type.
    miravolt_api::ValueType valueType() const override;
    // The attribute the column's relation leads to; none without a relation.
    std::shared_ptr<const ObjectAttribute> objectAttribute() const;

    // "RecordColumnViewAttribute(<value type>, <path>)".
    std::string toString() const override;

private:
    const miravolt_api::RecordColumn m_column;
    const AttributeLookup m_lookup;
};

} // namespace meta
