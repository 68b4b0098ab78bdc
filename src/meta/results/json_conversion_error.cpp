/*
 * Hands the text to std::runtime_error, whose what() returns it, and stores the cause and partial
 * result.
 */
#include "meta/results/json_conversion_error.h"

namespace meta {

JsonConversionError::JsonConversionError(std::string text, std::exception_ptr cause, std::string partialResult)
    : std::runtime_error(std::move(text)), m_cause(std::move(cause)), m_partialResult(std::move(partialResult))
{
}

} // namespace meta
