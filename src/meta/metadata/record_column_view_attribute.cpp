/*
 * Presents a record set column as an attribute, taking type and path from its relation when it has
 * one. The two helpers feed the base constructor, which runs before the column is moved into its
 * member.
 */
#include "meta/metadata/record_column_view_attribute.h"

#include "meta/metadata/object_attribute.h"

namespace meta {

namespace {

miravolt_api::ObjectType typeOf(const miravolt_api::RecordColumn &column)
{
    return column.has_relation() ? column.relation().objecttype() : miravolt_api::ObjectType_None;
}

std::string pathOf(const miravolt_api::RecordColumn &column)
{
    return column.has_relation() ? column.relation().path() : column.alias();
}

} // namespace

RecordColumnViewAttribute::RecordColumnViewAttribute(miravolt_api::RecordColumn column, AttributeLookup lookup)
    : ViewAttribute(typeOf(column), pathOf(column)), m_column(std::move(column)), m_lookup(std::move(lookup))
{
}

miravolt_api::ValueType RecordColumnViewAttribute::valueType() const
{
    // Identity wins over the declared type: an identity column declared as an integer still
    // reports ValueType_ObjectKey.
    return m_column.identity() ? miravolt_api::ValueType_ObjectKey : m_column.valuetype();
}

std::shared_ptr<const ObjectAttribute> RecordColumnViewAttribute::objectAttribute() const
{
    // Without a relation the path is just an alias, which names no object attribute to look up.
    if (!m_column.has_relation() || !m_lookup)
        return nullptr;
    return m_lookup(m_column.relation().objecttype(), m_column.relation().path());
}

std::string RecordColumnViewAttribute::toString() const
{
    return "RecordColumnViewAttribute(" + miravolt_api::ValueType_Name(valueType()) + ", " + path() + ")";
}

} // namespace meta
