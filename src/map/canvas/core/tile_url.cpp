/*
 * Fills a layer's URL template in one pass from left to right, copying the text between
 * placeholders and putting a value in place of each, then parses the result as a URL. Inserted
 * values are not scanned again, so braces inside an option's value stay as they are. The first
 * name without a value ends the pass with an error.
 */
#include "map/canvas/core/tile_url.h"

#include "meta/results/err.h"
#include "store/offline_shared.h"

#include <QRegularExpression>
#include <QString>

namespace map {

meta::Result<QUrl> buildTileUrl(const store::MapTileLayer &layer, const TileIndex &index)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\{ *([\w_-]+) *\})"));
    // Copies of the world share one address: at zoom 2, column -1 asks for column 3.
    const TileIndex tile = index.wrapped();
    const QString tmpl = QString::fromStdString(layer.urlTemplate);
    QString filled;
    filled.reserve(tmpl.size() + 16);
    qsizetype from = 0;
    auto matches = placeholder.globalMatch(tmpl);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        filled += QStringView(tmpl).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString name = match.captured(1);
        if (name == QLatin1String("x")) {
            filled += QString::number(tile.x);
        } else if (name == QLatin1String("y")) {
            filled += QString::number(tile.y);
        } else if (name == QLatin1String("z")) {
            filled += QString::number(tile.z);
        } else if (name == QLatin1String("s")) {
            if (!layer.subdomains.empty()) {
                // The sum is taken in 64 bits. With three subdomains, column 5 and row 3 give 8 %
                // 3 = 2, the last one, and the same tile gets the same subdomain each time.
                const auto turn = (std::int64_t(tile.x) + tile.y) % std::int64_t(layer.subdomains.size());
                filled += QString::fromStdString(layer.subdomains[std::size_t(turn)]);
            }
        } else if (name == QLatin1String("r")) {
            // Tiles of 256 pixels: no resolution suffix.
        } else if (name == QLatin1String("d")) {
            filled += QStringLiteral("256");
        } else {
            const auto option = layer.additionalOptions.find(name.toStdString());
            if (option == layer.additionalOptions.end())
                return meta::Err(meta::ErrStatusCode::invalid_argument,
                                 "The tile address needs a value for {" + name.toStdString() + "}");
            filled += QString::fromStdString(option->second);
        }
    }
    filled += QStringView(tmpl).mid(from);
    const QUrl url(filled, QUrl::TolerantMode);
    // QUrl also accepts relative addresses as valid, so scheme and host are checked separately.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return meta::Err(meta::ErrStatusCode::invalid_argument, "The tile address is not a valid address");
    return meta::Result<QUrl>::success(url);
}

} // namespace map
