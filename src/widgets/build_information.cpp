/*
 * Turns a bundled JSON document into two optional strings; the loader awaits the bytes and passes
 * them to the parser.
 */
#include "widgets/build_information.h"

#include "meta/runtime/assets.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace widgets {

namespace {

std::optional<QString> entry(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    // A number or null counts as absent, just like a missing key.
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace

BuildInformation parseBuildInformation(const QByteArray &json)
{
    // Malformed text gives a null document, whose object is empty.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    return BuildInformation{entry(object, "version"), entry(object, "commitId")};
}

QCoro::Task<BuildInformation> loadBuildInformation()
{
    try {
        const QByteArray bytes = co_await meta::getAsset(QStringLiteral("version.json"));
        co_return parseBuildInformation(bytes);
    } catch (const meta::AssetNotFound &) {
        // Only a missing asset is absorbed; other exceptions reach the awaiting caller.
        co_return BuildInformation{};
    }
}

} // namespace widgets
