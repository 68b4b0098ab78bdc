#pragma once

// The state of the system options page, widget-free: the Settings record loaded once at the
// start, the cards built from it, the search text, the title of the card whose view shows
// ("Settings": the grid) and the field filter that every object page of the cards shares.

#include "admin/system_options_rules.h"

#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace google::protobuf {
class Message;
}

namespace form {
class SharedFieldFilter;
}

namespace admin {

class SystemOptionsState final : public QObject {
    Q_OBJECT
public:
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

    struct Services {
        // Default: the record service's fetchObject for a new Settings key (GetSettings).
        std::function<QCoro::Task<meta::Result<MessagePtr>>()> fetchSettings;
        // Default: the top-level groups of the Settings form of the application's metadata.
        std::function<std::vector<SettingsFormGroup>()> formGroups;
        // Default: the session's isApplicationAdmin.
        std::function<bool()> applicationAdmin;
        // Default: API 4.3.4 or newer and the session's features report TRIM documents.
        std::function<bool()> trimDocumentsAvailable;
    };

    explicit SystemOptionsState(Services services = {}, QObject *parent = nullptr);
    ~SystemOptionsState() override;

    // Loads the Settings record once; a second call does nothing.
    void start();

    // The record once it arrived as a SettingsRecord; null before (and after a failed load).
    const MessagePtr &initialRecord() const { return m_record; }
    // The cards, built once the record arrived; none before.
    const std::optional<std::vector<SettingsCard>> &cards() const { return m_cards; }
    // The cards the grid shows to this user.
    std::vector<SettingsCard> visibleCards() const;

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The entries of the search box's text (empty without a text).
    QList<QVariantMap> searchResults() const;

    // The title of the card whose view shows; "Settings" for the grid.
    const QString &selected() const { return m_selected; }
    const std::shared_ptr<form::SharedFieldFilter> &fieldFilter() const { return m_filter; }

    // Opens the card's view restricted to the card's fields.
    void onSettingCardTap(const QString &title);
    // Opens the entry's card restricted to the entry alone.
    void onResultTap(const QVariantMap &entry);
    // The "Settings" crumb: the grid, no filter, no search.
    void backToGrid();

Q_SIGNALS:
    // The record arrived: the page builds the views, then shows the cards.
    void recordLoaded();
    // The record could not be loaded (a failure, or an answer of another type).
    void loadFailed(meta::FailurePtr failure);
    void changed();

private:
    QCoro::Task<void> load();
    std::vector<SettingsFormGroup> groups() const;

    Services m_services;
    bool m_started = false;
    MessagePtr m_record;
    std::optional<std::vector<SettingsCard>> m_cards;
    QString m_searchText;
    QString m_selected = settingsGridTitle;
    std::shared_ptr<form::SharedFieldFilter> m_filter;
    mutable std::optional<std::vector<SettingsFormGroup>> m_groups;
};

// "Failed to fetch SettingsRecord or unexpected result: " and the answer's type name.
std::string settingsFetchFailureLine(const meta::Result<std::shared_ptr<const google::protobuf::Message>> &answer);

} // namespace admin
