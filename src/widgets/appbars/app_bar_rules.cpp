/*
 * Decides what the page bars show, in free functions that get their inputs as arguments and keep
 * no state between calls. The widgets collect the state, call these rules and build what they
 * answer. connectivityGroup rests on validateEnvironment, filterBarActions on
 * filterBarViewButtonEnabled, and organisationPictureSource on makeMemoryImageFromDataUrl.
 */
#include "widgets/appbars/app_bar_rules.h"

#include "meta/results/err.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <QByteArray>

namespace widgets {

std::optional<QString> validateEnvironment(const api::SessionModel &model)
{
    // Each test guards the next, so the summary is dereferenced below only when the session and
    // its summary exist.
    const auto &apiSession = model.apiSession();
    if (!apiSession || !apiSession->summary() || !apiSession->summary()->has_apiversion())
        return QStringLiteral("Invalid session.");
    const miravolt_api::SessionSummary &summary = *apiSession->summary();
    if (summary.apiversion() == "0.0.0")
        return QStringLiteral("Invalid server registration");
    // The two flags give four outcomes: a production application on other data warns about the
    // data, the reverse names both, two true flags give no warning, and two false ones reach the
    // last return.
    const bool application = summary.isproductionapplication();
    const bool database = summary.isproductiondatabase();
    if (application && !database)
        return QStringLiteral("Non-Production Data");
    if (!application && database)
        return QStringLiteral("Non-Production Miravolt on Production Data");
    if (application)
        return std::nullopt;
    return QStringLiteral("Non-Production Miravolt");
}

ConnectivityGroup connectivityGroup(const api::SessionModel &model, bool connected, bool offlineMode)
{
    // The warning's text is dropped here; only its presence counts, and only while connected. A
    // disconnected bar shows the cloud-off icon without the indicator.
    return ConnectivityGroup{
        .showIndicator = connected && validateEnvironment(model).has_value(),
        .connected = connected,
        .switchEnabled = !model.switchEnvironmentRequested() && !offlineMode,
    };
}

int organisationHeaderHeight(int width)
{
    // Each limit belongs to the wider step: 599 gives 325, 600 gives 350, and 1500 or more gives
    // 400.
    if (width < 600)
        return 325;
    if (width < 1000)
        return 350;
    if (width < 1500)
        return 375;
    return 400;
}

meta::Result<QImage> makeMemoryImageFromDataUrl(const QUrl &address)
{
    if (address.scheme() != QStringLiteral("data"))
        return meta::Result<QImage>(meta::Err(meta::ErrStatusCode::invalid_argument, "Unsupported data url"));
    const QString text = address.toString(QUrl::FullyEncoded);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Percent escapes are undone before the Base64 step, so "%3D" becomes the "=" padding again.
    const QByteArray content = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
    QImage image;
    // The comma test comes first: without a comma the whole address was taken as content, and it
    // must not be tried as a picture.
    if (comma < 0 || !image.loadFromData(QByteArray::fromBase64(content)))
        return meta::Result<QImage>(meta::Err(meta::ErrStatusCode::invalid_argument, "Undecodable data url"));
    return meta::Result<QImage>::success(image);
}

PictureSource organisationPictureSource(const std::optional<QString> &pictureText, const QDateTime &now)
{
    if (!pictureText)
        return {};
    const QUrl address(*pictureText, QUrl::StrictMode);
    if (!address.isValid())
        return {};
    // The time goes into the fragment, which makes the address differ between loads while the part
    // sent to the server stays the same.
    if (address.scheme() == QStringLiteral("https"))
        return {PictureSource::Kind::Network, QUrl(*pictureText + QStringLiteral("#") + now.toLocalTime().toString(Qt::ISODateWithMs)), {}};
    if (address.scheme() == QStringLiteral("data")) {
        const meta::Result<QImage> image = makeMemoryImageFromDataUrl(address);
        if (image.isSuccess() && image.value())
            return {PictureSource::Kind::Memory, {}, *image.value()};
    }
    return {};
}

bool filterBarViewButtonEnabled(const FilterBarState &state)
{
    return state.filterId && *state.filterId > 0 && !state.serverOlderThan402;
}

std::vector<FilterBarAction> filterBarActions(const FilterBarState &state)
{
    std::vector<FilterBarAction> actions;
    if (!state.loaded)
        return actions;
    const bool online = !state.offlineMode;
    // Offline drops Refresh, Map and both view buttons. For example, filter id 12 on a loaded
    // list, online and outside an object page, without map views, gives Refresh, Favourite,
    // MobileView, then any caller actions and Home.
    const bool viewButtons = filterBarViewButtonEnabled(state) && online;
    if (online)
        actions.push_back(FilterBarAction::Refresh);
    if (state.insideObjectPage)
        actions.push_back(state.openInNewTab ? FilterBarAction::Collapse : FilterBarAction::Expand);
    const bool mapEnabled = state.workstationMode && state.hasFilterModel && state.hasRecordSet && state.mapViewsEnabled;
    if (mapEnabled && online && !state.insideObjectPage)
        actions.push_back(FilterBarAction::Map);
    if (viewButtons) {
        actions.push_back(FilterBarAction::Favourite);
        actions.push_back(FilterBarAction::MobileView);
    }
    if (state.hasCallerActions)
        actions.push_back(FilterBarAction::CallerActions);
    // In workstation mode a drawer locked open replaces the Home button; outside that mode the
    // drawer's state makes no difference.
    if (!state.insideObjectPage && state.showHomeButton && !(state.workstationMode && state.drawerLockedOpen))
        actions.push_back(FilterBarAction::Home);
    return actions;
}

bool filterTextApplies(const QString &text)
{
    // Typing "ab" therefore leaves the earlier filter in force, while clearing the field removes
    // it.
    return text.isEmpty() || text.size() >= 3;
}

} // namespace widgets
