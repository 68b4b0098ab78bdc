#pragma once

#include <string>

namespace meta {

// Where the state of one future value stands.
enum class FutureValueStatus { neverLoaded, loading, ok, error, loadFailed };

// Whether a new load starts from the last known value (InMemory), which a failed load then
// keeps, or from nothing (No).
enum class PersistValue { No, InMemory };

// The qualified text, such as "FutureValueStatus.ok".
std::string qualifiedText(FutureValueStatus status);

} // namespace meta
