#pragma once

// The value mix of a typical list page, shared by the benchmarks of list pages: column c of
// row r holds one of ten kinds of value (texts, integers, numbers, a boolean, a date-time, an
// object key, a code and an enumeration).

#include "miravolt_software/api_v4/value.pb.h"

#include <string>

namespace bench_support {

inline void fillListValue(miravolt_api::AnyValue *value, int row, int column)
{
    switch (column % 10) {
    case 0:
        value->set_stringvalue("Pump station " + std::to_string(row));
        break;
    case 1:
        value->mutable_nstringvalue()->set_value("Northern district, zone " + std::to_string(row % 17));
        break;
    case 2:
        value->set_int32value(row * 31 + column);
        break;
    case 3:
        value->mutable_nint32value()->set_value(row % 250);
        break;
    case 4:
        value->set_numbervalue(row * 1.25 + column);
        break;
    case 5:
        value->set_booleanvalue(row % 3 == 0);
        break;
    case 6: {
        auto *time = value->mutable_datetimevalue();
        time->set_seconds(1700000000 + row * 3600);
        time->set_nanos(0);
        break;
    }
    case 7: {
        auto *key = value->mutable_objectkeyvalue();
        key->set_objecttype(miravolt_api::ObjectType_Asset);
        key->set_int32value(100000 + row);
        break;
    }
    case 8:
        value->set_codevalue(row % 40);
        break;
    default:
        value->set_enumerationvalue(row % 5);
        break;
    }
}

} // namespace bench_support
