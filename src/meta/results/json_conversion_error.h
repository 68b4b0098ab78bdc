#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace meta {

// The JSON writer failed to convert an object: it carries the cause thrown while converting
// it and the text written so far. A cyclic structure is reported the same way.
class JsonConversionError : public std::runtime_error {
public:
    JsonConversionError(std::string text, std::exception_ptr cause, std::string partialResult);

    const std::exception_ptr &cause() const { return m_cause; }
    const std::string &partialResult() const { return m_partialResult; }

private:
    std::exception_ptr m_cause;
    std::string m_partialResult;
};

} // namespace meta
