/*
 * Keeps one gate for the whole program, which setApiVersionGate swaps and apiVersionAtLeast asks.
 */
#include "meta/values/api_version_gate.h"

#include <utility>

namespace meta {

namespace {
ApiVersionGate &installedGate()
{
    static ApiVersionGate gate;
    return gate;
}
} // namespace

ApiVersionGate setApiVersionGate(ApiVersionGate gate) { return std::exchange(installedGate(), std::move(gate)); }

bool apiVersionAtLeast(std::string_view version)
{
    const auto &gate = installedGate();
    // Calling an empty std::function throws, so it is tested first.
    return gate ? gate(version) : false;
}

} // namespace meta
