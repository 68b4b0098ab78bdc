/*
 * Holds one BuildInformation for the whole process; a reference from buildInformation() stays
 * valid when setBuildInformation replaces the values.
 */
#include "meta/runtime/build_information.h"

namespace meta {

namespace {

BuildInformation &held()
{
    static BuildInformation information;
    return information;
}

QString orNull(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

} // namespace

QString BuildInformation::packageFolderName() const
{
    // A buildVersion of 1.2 without a family name ends the text in "1.2_x64__null".
    return QStringLiteral("Miravolt_") + orNull(buildVersion) + QStringLiteral("_x64__") + orNull(windowsPackageFamilyName);
}

const BuildInformation &buildInformation()
{
    return held();
}

void setBuildInformation(BuildInformation information)
{
    held() = std::move(information);
}

} // namespace meta
