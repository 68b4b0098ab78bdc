#pragma once

// The rules of the system options page, widget-free: its cards and who sees them, the groups
// of the Settings form as the search reads them, and the search itself.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace meta {
class FormTreeNode;
}

namespace admin {

// The grid's title: the "Settings" selection means the grid.
inline const QString settingsGridTitle = QStringLiteral("Settings");

enum class SettingsCardIcon { Person, Devices, Computer, Build, List, Calendar, Trim, Extensions };

struct SettingsCard {
    SettingsCardIcon icon;
    QString title;
    QString description;
    // Form ids of groups of the Settings form.
    QStringList groups;
};

// Every card, in order; "Trim Options" only with `trimOptions` (API 4.3.4 or newer, the
// session's features report TRIM documents and the loaded record's UseTrimDocuments is true).
std::vector<SettingsCard> settingsCards(bool trimOptions);
// The cards the grid shows: the two preference cards to everyone, the others to
// administrators.
std::vector<SettingsCard> visibleSettingsCards(const std::vector<SettingsCard> &cards, bool applicationAdmin);

// One top-level item of the Settings form: its form id and the captions of its fields in
// order (empty for a field without one).
struct SettingsFormGroup {
    QString formId;
    QStringList captions;
};

// The top-level items of a form tree that have items of their own.
std::vector<SettingsFormGroup> settingsFormGroups(const std::shared_ptr<const meta::FormTreeNode> &tree);

// The filter entries for `query`: with `isCardClick`, those of the card titled `query` (a
// {"groupName", "cardTitle"} per group of the card, then one per non-empty caption); else one
// per field whose caption holds the query (ignoring case), under the first visible card
// holding its group.
QList<QVariantMap> searchFields(const std::vector<SettingsFormGroup> &groups,
    const std::vector<SettingsCard> &visibleCards, const QString &query, bool isCardClick = false);

} // namespace admin
