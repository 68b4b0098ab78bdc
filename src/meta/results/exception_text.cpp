/*
 * Rethrows a stored exception to read its text; the pointer must not be null, as
 * rethrow_exception() requires.
 */
#include "meta/results/exception_text.h"

namespace meta {

std::string exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace meta
