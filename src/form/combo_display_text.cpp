/*
 * Turns each kind of item a combo box can hold into the text it shows, with one overload per type,
 * so ComboBox<T> picks the right one at compile time. Messages give one of their text fields,
 * while enums start from their generated or API name and are reshaped into words. View fields can
 * also carry a context name, which comes from a replaceable lookup shared by the whole process.
 */
#include "form/combo_display_text.h"

#include "api/http/registered_application.h"
#include "api/http/registered_database.h"
#include "api/http/role.h"
#include "meta/metadata/object_type_names.h"
#include "meta/text/text_helpers.h"

#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace form {

namespace {

QString text(const std::string &value) { return QString::fromStdString(value); }

QString withoutPrefix(const std::string &name, std::string_view prefix)
{
    // A name without the prefix passes through unchanged.
    return text(name.starts_with(prefix) ? name.substr(prefix.size()) : name);
}

QString joinedWords(const QString &identifier)
{
    QStringList words;
    for (const std::string &word : meta::caseWords(identifier.toStdString()))
        words << text(word);
    return words.join(QLatin1Char(' '));
}

// Created on first use and handed out by reference, so setContextNameLookup can replace it in
// place. It starts empty, which selects the built-in rule in contextNameOf.
ContextNameLookup &installedLookup()
{
    static ContextNameLookup lookup;
    return lookup;
}

} // namespace

QString comboDisplayText(const miravolt_api::CodeListItem &item) { return text(item.description()); }
QString comboDisplayText(const miravolt_api::ObjectHeader &header) { return text(header.objectname()); }
QString comboDisplayText(const miravolt_api::StandardDefectSeverity &severity) { return text(severity.severity()); }
QString comboDisplayText(const miravolt_api::DefectSeverity &severity) { return text(severity.severityname()); }
QString comboDisplayText(const api::RegisteredDatabase &database) { return text(database.connectionName); }

QString comboDisplayText(const api::RegisteredApplication &application)
{
    // An application without a name is shown by its resource server, so its entry is not blank for
    // want of a name.
    return text(application.name.empty() ? application.resourceServer : application.name);
}

QString comboDisplayText(const miravolt_api::EnumerationItem &item)
{
    // Presence decides, not content: a display value that is set but empty still wins over the
    // tag.
    return item.has_displayvalue() ? text(item.displayvalue().value()) : text(item.tag());
}

QString comboDisplayText(miravolt_api::ObjectType type)
{
    return text(meta::objectTypeName(type, {.sentenceCase = true}));
}

QString comboDisplayText(const miravolt_api::Filter &filter) { return text(filter.filtername()); }
QString comboDisplayText(const miravolt_api::AttributeSetField &field) { return text(field.caption()); }
QString comboDisplayText(const miravolt_api::Report &report) { return text(report.reportname()); }

QString comboDisplayText(miravolt_api::ActionScheduleType type)
{
    // The prefix goes first, so that its own words do not end up in the text.
    return joinedWords(withoutPrefix(miravolt_api::ActionScheduleType_Name(type), "ActionScheduleType_"));
}

QString comboDisplayText(miravolt_api::RepeatCycleUnits units) { return text(miravolt_api::RepeatCycleUnits_Name(units)); }

QString comboDisplayText(miravolt_api::HookType type)
{
    return meta::capitalize(joinedWords(text(miravolt_api::HookType_Name(type))));
}

QString comboDisplayText(miravolt_api::CalendarDurationUnit unit)
{
    switch (unit) {
    case miravolt_api::CalendarDurationUnit_Year:
        return QStringLiteral("Years");
    case miravolt_api::CalendarDurationUnit_Month:
        return QStringLiteral("Months");
    case miravolt_api::CalendarDurationUnit_Day:
        return QStringLiteral("Days");
    case miravolt_api::CalendarDurationUnit_Weekday:
        return QStringLiteral("Weeks");
    case miravolt_api::CalendarDurationUnit_WorkingCalendarDay:
        return QStringLiteral("Working Days");
    default:
        // Units not listed above show their generated name, and a number the enum does not know
        // gives an empty text.
        return text(miravolt_api::CalendarDurationUnit_Name(unit));
    }
}

QString comboDisplayText(api::Role role)
{
    // The role's name with its words apart ("Customer IT Administrator").
    QString name = text(api::toString(role));
    // "Role.Sales_Lead" would become "Sales Lead"; a name with neither part stays as it is.
    name.remove(QStringLiteral("Role."));
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString comboDisplayText(const miravolt_api::ViewField &field, bool findToolViewFieldList)
{
    const QString caption = text(field.objectattribute().caption());
    if (!findToolViewFieldList)
        return caption;
    // The context name goes directly before the caption, so fields with the same caption in
    // different contexts can be told apart.
    return text(contextNameOf(field.contextpath())) + caption;
}

std::string contextNameOf(const std::string &contextPath)
{
    if (contextPath.empty())
        return {};
    // An installed lookup replaces the rule below entirely, but is not asked about an empty path.
    if (installedLookup())
        return installedLookup()(contextPath);
    // Keeps the part before the first dot: "Part.Supplier" gives "Part |". Without a dot, find
    // returns npos and the whole path is kept.
    return contextPath.substr(0, contextPath.find('.')) + " |";
}

// Hands back the lookup that was in place, so a caller can restore it later. Passing an empty one
// brings back the built-in rule.
ContextNameLookup setContextNameLookup(ContextNameLookup lookup)
{
    ContextNameLookup previous = std::move(installedLookup());
    installedLookup() = std::move(lookup);
    return previous;
}

} // namespace form
