#pragma once

namespace meta {

// Per-value flags that updates carry from value to value.
struct ValueAttributes {
    bool readOnly = false;
    bool required = false;

    friend bool operator==(const ValueAttributes &, const ValueAttributes &) = default;
};

} // namespace meta
