#include "meta/metadata/api_version_gate.h"

#include <utility>

namespace meta {

namespace {
OlderThanApiVersion &installed()
{
    static OlderThanApiVersion answer;
    return answer;
}
} // namespace

OlderThanApiVersion setOlderThanApiVersion(OlderThanApiVersion answer)
{
    return std::exchange(installed(), std::move(answer));
}

bool olderThanApiVersion(const std::string &version)
{
    const OlderThanApiVersion &answer = installed();
    return answer ? answer(version) : true;
}

} // namespace meta
