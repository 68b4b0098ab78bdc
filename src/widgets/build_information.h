#pragma once

// The build information the diagnostics show: the "version" and "commitId" entries of the
// build asset "version.json", each absent when missing.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace widgets {

struct BuildInformation {
    std::optional<QString> version;
    std::optional<QString> commitId;
};

// The entries of a version document; nothing for text that is not a JSON object.
BuildInformation parseBuildInformation(const QByteArray &json);

// Reads "version.json" from the build assets; nothing when it is missing.
QCoro::Task<BuildInformation> loadBuildInformation();

} // namespace widgets
