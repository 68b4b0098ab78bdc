#pragma once

#include "meta/values/exact_decimal.h"

#include <boost/multiprecision/cpp_int.hpp>

namespace meta {

using BigInt = boost::multiprecision::cpp_int;

// An exact decimal's unscaled integer, of any size.
struct BigUnscaled {
    BigInt value;
};

} // namespace meta
