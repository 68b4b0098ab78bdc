/*
 * Keeps a single process-wide answer in a function-local static, built on first use, so setting
 * and asking share one object whichever is called first.
 */
#include "meta/metadata/api_version_gate.h"

#include <utility>

namespace meta {

namespace {
OlderThanApiVersion &installedApiVersionGate()
{
    static OlderThanApiVersion answer;
    return answer;
}
} // namespace

OlderThanApiVersion setOlderThanApiVersion(OlderThanApiVersion answer)
{
    return std::exchange(installedApiVersionGate(), std::move(answer));
}

bool olderThanApiVersion(const std::string &version)
{
    const OlderThanApiVersion &answer = installedApiVersionGate();
    return answer ? answer(version) : true;
}

} // namespace meta
