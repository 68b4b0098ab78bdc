#pragma once

// The build information of this program, read once at start-up from the build assets
// "version.json" and "appinfo.json" and held for the whole run. Each value is a text or
// absent.

#include <QString>

#include <optional>

namespace meta {

struct BuildInformation {
    std::optional<QString> commitId;
    std::optional<QString> version;
    // The user name the e-mail sign-in form starts with when no session holds one.
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> buildVersion;
    std::optional<QString> windowsPackageFamilyName;

    // The version as shown: "na" when absent.
    QString versionText() const { return version.value_or(QStringLiteral("na")); }
    // The commit id as shown: "dev" when absent.
    QString commitIdText() const { return commitId.value_or(QStringLiteral("dev")); }
    // The build name as shown: "na" when absent.
    QString nameText() const { return name.value_or(QStringLiteral("na")); }
    // "Miravolt_" + buildVersion + "_x64__" + windowsPackageFamilyName; "null" stands for an
    // absent value.
    QString packageFolderName() const;
};

// The build information in force (every value absent until it is installed).
const BuildInformation &buildInformation();
void setBuildInformation(BuildInformation information);

} // namespace meta
