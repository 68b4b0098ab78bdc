#pragma once

#include <string>

namespace meta {

// Anything a Registry holds: its products are known by a text id.
class Id {
public:
    virtual ~Id() = default;
    virtual std::string id() const = 0;
};

} // namespace meta
