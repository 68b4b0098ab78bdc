#pragma once

// The rules of the profile panel and the compact profile card, without a display: what they
// show of a session, which entries the panel offers and when they are enabled, and what a tap
// on "Switch database" does.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace api {
class SessionModel;
}

namespace admin {

// What both views show of a session.
struct ProfileFacts {
    // The services session has a profile; nothing is drawn otherwise.
    bool hasValidSession = false;
    // First and last name.
    QString userName;
    // The API session's selected database: its organisation and its connection name.
    std::optional<QString> organisationName;
    std::optional<QString> databaseName;
    // The API session's selected application.
    QString applicationName;
    // The summary's IsProductionDatabase; false without one.
    bool isProductionDatabase = false;
    // The services address is not the default one: the name is deep orange.
    bool isDeveloperEnvironment = false;
    // The first host label of the services address while isDeveloperEnvironment holds; empty
    // otherwise.
    QString servicesId;
    // The profile's SupportUser.
    bool supportUser = false;
};

ProfileFacts profileFacts(const api::SessionModel &model);

// The services address with its first "https://" removed, cut before the first ".".
QString servicesIdOf(const QString &servicesAddress);

// The connection tile's label and value pairs: "APP Engine" and "Database" for a production
// database, "Database" only otherwise.
std::vector<std::pair<QString, QString>> connectionRows(const ProfileFacts &facts);

// The compact card's database label: none for a production database, else the database name,
// or "not connected" without one.
std::optional<QString> mobileDatabaseLabel(const ProfileFacts &facts);

enum class ProfileEntry { SwitchDatabase, Support, Help, About, Settings, SignOut };

struct ProfileEntryState {
    ProfileEntry entry;
    QString label;
    // The Material icon's name.
    QString icon;
    bool enabled = true;
    bool operator==(const ProfileEntryState &) const = default;
};

struct ProfileEntryInputs {
    bool supportUser = false;
    bool organisationAdmin = false;
    bool offlineModeActive = false;
};

// The panel's entries in order: "Switch database" (connection tile), then the account tile's
// "Support" (for support users and organisation administrators), "Help", "About Miravolt",
// "Settings" and "Sign out". "Switch database" and "Sign out" are disabled while offline.
std::vector<ProfileEntryState> profileEntries(const ProfileEntryInputs &inputs);

// Whether a tap on "Switch database" closes the menu and asks for the switch: not while a
// switch is already asked for and offline mode is off.
bool switchDatabaseTapActs(bool switchEnvironmentRequested, bool offlineModeActive);

// The icon of "Switch database": two arrows while the API host is reachable, else the
// crossed-out cloud.
QString connectivityIcon(bool connected);

} // namespace admin

#include <QColor>

namespace admin::profile_look {
// The user name while the services address is not the default one.
inline QColor deepOrange() { return QColor(0xFF, 0x57, 0x22); }
// The glow of a hovered photo.
inline QColor indigo100() { return QColor(0xC5, 0xCA, 0xE9); }
// The dividers of the panel and the connection tile's values.
inline QColor grey300() { return QColor(0xE0, 0xE0, 0xE0); }
inline QColor grey700() { return QColor(0x61, 0x61, 0x61); }
// Muted texts: black at 45 % on a light background, white at 60 % on a dark one.
inline QColor mutedGrey(bool dark) { return dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 115); }
// The compact card's background.
inline QColor lightGreyBackground(bool dark) { return dark ? QColor(0, 0, 0, 115) : QColor(0xEE, 0xEE, 0xEE); }
} // namespace admin::profile_look
