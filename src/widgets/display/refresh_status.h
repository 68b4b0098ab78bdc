#pragma once

// What the refresh indicator shows while a future value cannot be shown, apart from the
// template that holds the value.

#include <QString>

class QWidget;

namespace widgets {

inline const QString pullDownToRefresh = QStringLiteral("Pull down to refresh");
inline const QString serviceUnreachable =
    QStringLiteral("Something went wrong connecting to the service\n\nPull down to refresh");

// The text centred in grey over an empty list, 20 pixels from the sides and 3 from top and
// bottom.
QWidget *refreshStatusMessage(const QString &text, QWidget *parent = nullptr);
// An empty list, so that a pull still works.
QWidget *emptyRefreshList(QWidget *parent = nullptr);

// Whether the session's API host counts as connected.
bool apiHostConnected();

// A downward drag of at least this many pixels at the top of the content is a pull.
inline constexpr int pullDistance = 60;

} // namespace widgets
