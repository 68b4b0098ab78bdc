#pragma once

// A version gate of a server at `version`, for the rules that read the API version.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pages_testing {

inline std::function<bool(std::string_view)> serverAt(std::string version)
{
    const auto parts = [](std::string_view text) {
        std::vector<int> numbers;
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t dot = std::min(text.find('.', start), text.size());
            numbers.push_back(std::stoi(std::string(text.substr(start, dot - start))));
            start = dot + 1;
        }
        return numbers;
    };
    return [parts, version](std::string_view wanted) { return parts(version) >= parts(wanted); };
}

} // namespace pages_testing
