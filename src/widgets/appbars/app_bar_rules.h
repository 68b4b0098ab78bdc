#pragma once

// The rules of the bars at the top of pages, apart from the widgets that show them: the
// environment warning, the connectivity group of the tabbed app bar, the organisation
// header's height and picture, and the actions of the list app bar.

#include "api/session/session_model.h"
#include "meta/results/result.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace widgets {

// The warning for the session's environment; none for a production application on a
// production database.
std::optional<QString> validateEnvironment(const api::SessionModel &model);

// What the tabbed app bar shows beside its actions.
struct ConnectivityGroup {
    // The "Non-Production" indicator.
    bool showIndicator = false;
    // The swap icon (connected) or the cloud-off icon.
    bool connected = false;
    bool switchEnabled = false;
};

// `connected`: the network status's test for the session's API host.
ConnectivityGroup connectivityGroup(const api::SessionModel &model, bool connected, bool offlineMode);

// The expanded height of the organisation header for a screen `width` pixels wide.
int organisationHeaderHeight(int width);

// The in-memory image of a "data:" address: the Base64 content after the comma. Any other
// scheme fails with "Unsupported data url"; content that is no picture fails too.
meta::Result<QImage> makeMemoryImageFromDataUrl(const QUrl &address);

// Where the organisation picture comes from.
struct PictureSource {
    enum class Kind { Network, Memory, Default };
    Kind kind = Kind::Default;
    // The network address (Network).
    QUrl address;
    // The decoded picture (Memory).
    QImage image;
};

// An "https" text loads that address followed by "#" and `now` (a new address on every
// load); a "data:" text its in-memory image; anything else, no text, and a data address
// that does not decode, the brand's default picture.
PictureSource organisationPictureSource(const std::optional<QString> &pictureText, const QDateTime &now);

// The actions of the list app bar, in the order they show.
enum class FilterBarAction { Refresh, Expand, Collapse, Map, Favourite, MobileView, CallerActions, Home };

struct FilterBarState {
    // Whether the record set reported itself loaded (true without a record set).
    bool loaded = true;
    bool offlineMode = false;
    bool workstationMode = false;
    bool mapViewsEnabled = false;
    // The filter controller has a model.
    bool hasFilterModel = false;
    bool hasRecordSet = false;
    bool insideObjectPage = false;
    // The multiple-selection controller's open-in-new-tab flag.
    bool openInNewTab = false;
    // The filter id of the query behind the list; a saved view when greater than 0.
    std::optional<int> filterId;
    bool serverOlderThan402 = false;
    bool hasCallerActions = false;
    bool showHomeButton = false;
    bool drawerLockedOpen = false;
};

// A saved view's favourite and mobile-view switches apply.
bool filterBarViewButtonEnabled(const FilterBarState &state);
std::vector<FilterBarAction> filterBarActions(const FilterBarState &state);

// Whether a filter text reaches the list: empty, or three characters or more.
bool filterTextApplies(const QString &text);

} // namespace widgets
