#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace api {

// What the platform says about the installed package.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature;
};

// Where package information comes from: the build's own constants, or a fake in tests.
class PackageInfoSource {
public:
    virtual ~PackageInfoSource() = default;
    // Throws when the information cannot be read.
    virtual PackageInfo load() const = 0;

    // The source in force (the build's constants unless one is installed).
    static const PackageInfoSource &current();
    // `source` is not owned; null restores the build's constants.
    static void install(const PackageInfoSource *source);
};

// The application version of the package information in force; none when it is empty or
// cannot be read. The "x-app-version" header and the device id of an authorization-code
// request both name it.
std::optional<QString> installedApplicationVersion();

// The constants written into the build at configure time.
class BuildPackageInfoSource final : public PackageInfoSource {
public:
    PackageInfo load() const override;
};

} // namespace api
