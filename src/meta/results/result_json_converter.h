#pragma once

#include "meta/results/result.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace meta {

// The JSON of a result held by a stored record: a failure as its own JSON, a success as
// Result::toJson, none as null. Reading gives none: a stored result is never read back.
template <typename T>
class ResultJsonConverter {
public:
    static nlohmann::ordered_json toJson(const std::optional<Result<T>> &result)
    {
        if (!result)
            return nullptr;
        if (result->error())
            return result->error()->toJson();
        return result->toJson();
    }

    static std::optional<Result<T>> fromJson(const nlohmann::ordered_json &json)
    {
        const Result<T> read = Result<T>::fromJson(json);
        if (read.isSuccess() && !read.value())
            return std::nullopt;
        return read;
    }
};

} // namespace meta
