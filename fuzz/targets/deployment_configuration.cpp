// The deployment configuration file.
#include "api/session/deployment_configuration.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)api::DeploymentConfiguration::fromJson(text, QStringLiteral("fuzz.json"));
    return 0;
}
