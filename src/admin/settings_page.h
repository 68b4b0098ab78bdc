#pragma once

// The device settings page: one row per device setting the rules keep, in one scrolling
// list, rebuilt at every change of the settings store and of the session store. Rows that
// stay keep their widgets; rows that go are removed and new ones put in their place.

#include "meta/settings/setting.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace admin {

class SettingTileBase;

class SettingsPage final : public QWidget {
    Q_OBJECT
public:
    // Makes the title view of the app bar; none: the text "Settings".
    using TitleView = std::function<QWidget *(QWidget *parent)>;

    explicit SettingsPage(TitleView titleView = {}, QWidget *parent = nullptr);

    // Shows the back button also in the workstation layout (outside it the page always has
    // one), for a page pushed over a screen without desktop tabs (the sign-in pages); it closes
    // the page.
    void showBackButton();
    QWidget *ownBackButton() const { return m_back; }

    // The rows' titles, top to bottom.
    QStringList shownTitles() const;
    // The row of the setting with `key`; null when it is not shown.
    SettingTileBase *tile(const std::string &key) const;
    // How often the rows were worked out (tests).
    int rebuilds() const { return m_rebuilds; }

private:
    void rebuild();

    QWidget *m_list;
    QWidget *m_back = nullptr;
    QVBoxLayout *m_rows;
    std::map<std::string, QPointer<SettingTileBase>> m_tiles;
    std::vector<std::string> m_order;
    int m_rebuilds = 0;
};

// The small coloured box at the start of status messages: empty against a server older than
// 4.0.2, else 20 × 10 with corners rounded by 5, in the colour of the last response's times.
// A new widget at every call.
QWidget *responseTimeIndicator(QWidget *parent = nullptr);

} // namespace admin
