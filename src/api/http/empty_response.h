#pragma once

#include <QString>

namespace api {

// The answer of a request that returns nothing; the response text is not read.
struct EmptyResponse {
    static EmptyResponse decodeResponseBody(const QString &) { return {}; }
    bool operator==(const EmptyResponse &) const = default;
};

} // namespace api
