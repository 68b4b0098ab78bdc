/*
 * Builds RecordSet messages in memory so that tests need no server. Small free functions wrap one
 * C++ value each into an AnyValue or ObjectKey, and the builder puts such cells into rows beside
 * the column descriptions. The builder's setters change one shared message and return the same
 * builder, so calls can be chained. Nothing compares rows with columns, so the caller keeps the
 * number, order and group of the cells in step.
 */
#pragma once

// Record sets for the list tests: columns (each at the next index), rows of wire values,
// predefined criteria and the cursor.

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lists_testing {

using miravolt_api::AnyValue;

inline AnyValue text(std::string value)
{
    AnyValue v;
    v.set_stringvalue(std::move(value));
    return v;
}
inline AnyValue integer(std::int32_t value)
{
    AnyValue v;
    v.set_int32value(value);
    return v;
}
inline AnyValue int64(std::int64_t value)
{
    AnyValue v;
    v.set_int64value(value);
    return v;
}
inline AnyValue number(double value)
{
    AnyValue v;
    v.set_numbervalue(value);
    return v;
}
// The value sits in a nested message, which mutable_ creates, so it counts as present even when
// the value is 0.
inline AnyValue nNumber(double value)
{
    AnyValue v;
    v.mutable_nnumbervalue()->set_value(value);
    return v;
}
inline AnyValue boolean(bool value)
{
    AnyValue v;
    v.set_booleanvalue(value);
    return v;
}
// numerator / 10^(signPow - 1): decimal(110, 3) is 1.10.
inline AnyValue decimal(std::int64_t numerator, std::int32_t signPow)
{
    AnyValue v;
    v.mutable_decimalvalue()->set_numerator(numerator);
    v.mutable_decimalvalue()->set_signpow(signPow);
    return v;
}
// Seconds and nanos are stored as given, with no carry between them: dateTime(1, 1500000000) keeps
// both numbers.
inline AnyValue dateTime(std::int64_t seconds, std::int32_t nanos = 0)
{
    AnyValue v;
    v.mutable_datetimevalue()->set_seconds(seconds);
    v.mutable_datetimevalue()->set_nanos(nanos);
    return v;
}
inline AnyValue date(std::int64_t seconds)
{
    AnyValue v;
    v.mutable_datevalue()->set_seconds(seconds);
    return v;
}
// Sets a flag, so the result differs from a default-constructed AnyValue, which has no field set.
inline AnyValue unknown()
{
    AnyValue v;
    v.set_unknownvalue(true);
    return v;
}
inline AnyValue key(miravolt_api::ObjectType type, std::int32_t id)
{
    AnyValue v;
    v.mutable_objectkeyvalue()->set_objecttype(type);
    v.mutable_objectkeyvalue()->set_int32value(id);
    return v;
}
// Same two fields as key(), but as a bare message for places that don't take an AnyValue.
inline miravolt_api::ObjectKey objectKey(miravolt_api::ObjectType type, std::int32_t id)
{
    miravolt_api::ObjectKey k;
    k.set_objecttype(type);
    k.set_int32value(id);
    return k;
}

class RecordSetBuilder {
public:
    RecordSetBuilder &column(std::string alias, miravolt_api::ValueType type = miravolt_api::ValueType_String,
                             int group = 0)
    {
        miravolt_api::RecordColumn &c = add(std::move(alias), group);
        c.set_valuetype(type);
        return *this;
    }
    // The identity column "ID" of rows of `type`.
    RecordSetBuilder &identity(miravolt_api::ObjectType type, std::string alias = "ID")
    {
        // The group is fixed at 0, and the relation path stays "ID" even when the caller picks
        // another alias.
        miravolt_api::RecordColumn &c = add(std::move(alias), 0);
        c.set_identity(true);
        c.mutable_relation()->set_objecttype(type);
        c.mutable_relation()->set_path("ID");
        return *this;
    }
    RecordSetBuilder &related(std::string alias, miravolt_api::ObjectType type, std::string path, int group = 0)
    {
        // Unlike column(), this leaves the value type unset.
        miravolt_api::RecordColumn &c = add(std::move(alias), group);
        c.mutable_relation()->set_objecttype(type);
        c.mutable_relation()->set_path(std::move(path));
        return *this;
    }
    // The cells are taken by value and moved into the row in order; an empty vector gives a row
    // without cells.
    RecordSetBuilder &row(std::vector<AnyValue> cells, int group = 0)
    {
        miravolt_api::RecordRow &r = *m_set.add_rows();
        r.set_group(group);
        for (AnyValue &cell : cells)
            *r.add_columns() = std::move(cell);
        return *this;
    }
    RecordSetBuilder &filter(std::string name, bool enabledByDefault)
    {
        // The first call to filter() or resultType() creates the descriptor and later ones extend
        // it; a set that used neither has none.
        miravolt_api::PredefinedContextCriteria &c = *m_set.mutable_contextdescriptor()->add_predefinedcontextcriteria();
        c.set_name(std::move(name));
        c.set_enabledbydefault(enabledByDefault);
        return *this;
    }
    RecordSetBuilder &resultType(miravolt_api::ObjectType type)
    {
        m_set.mutable_contextdescriptor()->set_resultobjecttype(type);
        return *this;
    }
    RecordSetBuilder &more(bool value)
    {
        // Even more(false) creates the cursor, so it differs from never calling more().
        m_set.mutable_cursor()->set_more(value);
        return *this;
    }
    RecordSetBuilder &count(int value)
    {
        // Independent of row(): a set can hold 2 rows and report a count of 500.
        m_set.set_count(value);
        return *this;
    }
    // Returns a copy, so the builder can be extended and built again without changing earlier
    // results.
    miravolt_api::RecordSet build() const { return m_set; }

private:
    miravolt_api::RecordColumn &add(std::string alias, int group)
    {
        miravolt_api::RecordColumn &c = *m_set.add_columns();
        c.set_alias(std::move(alias));
        // The alias parameter has been moved from by now, so the caption is read back from the
        // message.
        c.set_caption(c.alias());
        c.set_group(group);
        // The new column is already counted, hence the minus 1: the first gets 0, the third 2.
        // Numbering runs on across groups.
        c.set_index(m_set.columns_size() - 1);
        return c;
    }

    miravolt_api::RecordSet m_set;
};

} // namespace lists_testing
