/*
 * Supplies the application's package details from an installed source, or from build-time
 * constants when none is installed.
 */
#include "api/session/package_info.h"

#include "api/session/package_info_constants.h"

namespace api {

namespace {
// Not owned: an installed source must stay alive until another, or null, is installed. Null brings
// back the build constants.
const PackageInfoSource *g_source = nullptr;
} // namespace

PackageInfo BuildPackageInfoSource::load() const
{
    return PackageInfo{
        QStringLiteral(MIRAVOLT_PACKAGE_APP_NAME),
        QStringLiteral(MIRAVOLT_PACKAGE_NAME),
        QStringLiteral(MIRAVOLT_PACKAGE_VERSION),
        QStringLiteral(MIRAVOLT_PACKAGE_BUILD_NUMBER),
        QString(),
    };
}

const PackageInfoSource &PackageInfoSource::current()
{
    static const BuildPackageInfoSource build;
    return g_source ? *g_source : build;
}

void PackageInfoSource::install(const PackageInfoSource *source)
{
    g_source = source;
}

std::optional<QString> installedApplicationVersion()
{
    try {
        QString version = PackageInfoSource::current().load().version;
        if (version.isEmpty())
            return std::nullopt;
        return version;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace api
