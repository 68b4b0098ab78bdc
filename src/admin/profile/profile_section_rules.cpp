/*
 * Turns a session model into the plain values the profile views draw, and holds the decisions
 * about entries, labels and taps. profileFacts() reads the model once; the row and label functions
 * work from its result, and profileEntries() from three flags. None of the functions keeps any
 * state.
 */
#include "admin/profile/profile_section_rules.h"

#include "api/session/session_model.h"

#include "miravolt_software/api_v4/profile.pb.h"

namespace admin {

// A host "a.b.c" behind the scheme gives "a". Without a dot, everything after the scheme is
// returned.
QString servicesIdOf(const QString &servicesAddress)
{
    QString id = servicesAddress;
    const qsizetype scheme = id.indexOf(QStringLiteral("https://"));
    if (scheme >= 0)
        id.remove(scheme, 8);
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    return dot < 0 ? id : id.left(dot);
}

// The services session and the API session are read independently; where one is missing, its facts
// keep their defaults.
ProfileFacts profileFacts(const api::SessionModel &model)
{
    ProfileFacts facts;
    const auto &services = model.servicesSession();
    if (services && services->profile()) {
        const api::ProfileInfo &profile = *services->profile();
        facts.hasValidSession = true;
        facts.userName = QString::fromStdString(profile.firstName + " " + profile.lastName);
        facts.supportUser = profile.supportUser.value_or(false);
    }
    if (const auto &session = model.apiSession()) {
        // With a database selected the name is set even if it is empty, so "not connected" stands
        // only for no selection.
        if (const auto &database = session->database()) {
            facts.organisationName = QString::fromStdString(database->organisationName);
            facts.databaseName = QString::fromStdString(database->connectionName);
        }
        if (const auto &application = session->application())
            facts.applicationName = QString::fromStdString(application->name);
        // Without a summary the database counts as non-production.
        facts.isProductionDatabase = session->summary() && session->summary()->isproductiondatabase();
    }
    facts.isDeveloperEnvironment = model.isDeveloperEnvironment();
    if (facts.isDeveloperEnvironment && services)
        facts.servicesId = servicesIdOf(services->sessionInfo().servicesAddress().toString());
    return facts;
}

// The "Database" row is there in either case, with an empty value when no database is selected.
std::vector<std::pair<QString, QString>> connectionRows(const ProfileFacts &facts)
{
    std::vector<std::pair<QString, QString>> rows;
    if (facts.isProductionDatabase)
        rows.emplace_back(QStringLiteral("APP Engine"), facts.applicationName);
    rows.emplace_back(QStringLiteral("Database"), facts.databaseName.value_or(QString()));
    return rows;
}

std::optional<QString> mobileDatabaseLabel(const ProfileFacts &facts)
{
    if (facts.isProductionDatabase)
        return std::nullopt;
    return facts.databaseName.value_or(QStringLiteral("not connected"));
}

std::vector<ProfileEntryState> profileEntries(const ProfileEntryInputs &inputs)
{
    std::vector<ProfileEntryState> entries;
    entries.push_back({ProfileEntry::SwitchDatabase, QStringLiteral("Switch database"), QString(),
                       !inputs.offlineModeActive});
    // Left out rather than disabled, so tap() finds no such entry for other users.
    if (inputs.supportUser || inputs.organisationAdmin)
        entries.push_back({ProfileEntry::Support, QStringLiteral("Support"), QStringLiteral("support_agent"), true});
    entries.push_back({ProfileEntry::Help, QStringLiteral("Help"), QStringLiteral("help"), true});
    entries.push_back({ProfileEntry::About, QStringLiteral("About Miravolt"), QStringLiteral("info_outline"), true});
    entries.push_back({ProfileEntry::Settings, QStringLiteral("Settings"), QStringLiteral("settings"), true});
    entries.push_back({ProfileEntry::SignOut, QStringLiteral("Sign out"), QStringLiteral("logout"),
                       !inputs.offlineModeActive});
    return entries;
}

// False only for a switch already requested while online; the other three combinations give true.
// tap() has turned away the disabled entry before it asks, so offline mode is normally settled
// earlier.
bool switchDatabaseTapActs(bool switchEnvironmentRequested, bool offlineModeActive)
{
    return !(switchEnvironmentRequested && !offlineModeActive);
}

QString connectivityIcon(bool connected)
{
    return connected ? QStringLiteral("swap_horiz") : QStringLiteral("cloud_off");
}

} // namespace admin
