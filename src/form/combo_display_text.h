#pragma once

// The text an item of a combo box is shown and filtered by, one overload per kind of item;
// any other kind shows its text form.

#include "miravolt_software/api_v4/enums.pb.h"

#include <google/protobuf/message.h>

#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace miravolt_api {
class AttributeSetField;
class CodeListItem;
class DefectSeverity;
class EnumerationItem;
class Filter;
class ObjectHeader;
class Report;
class StandardDefectSeverity;
class ViewField;
} // namespace miravolt_api

namespace api {
enum class Role;
struct RegisteredApplication;
struct RegisteredDatabase;
} // namespace api

namespace form {

QString comboDisplayText(const miravolt_api::CodeListItem &item);
QString comboDisplayText(const miravolt_api::ObjectHeader &header);
QString comboDisplayText(const miravolt_api::StandardDefectSeverity &severity);
QString comboDisplayText(const miravolt_api::DefectSeverity &severity);
QString comboDisplayText(const api::RegisteredDatabase &database);
// The name, or the resource server when the name is empty.
QString comboDisplayText(const api::RegisteredApplication &application);
// The display value when set, else the tag.
QString comboDisplayText(const miravolt_api::EnumerationItem &item);
// The name without "ObjectType_", in sentence case.
QString comboDisplayText(miravolt_api::ObjectType type);
QString comboDisplayText(const miravolt_api::Filter &filter);
QString comboDisplayText(const miravolt_api::AttributeSetField &field);
QString comboDisplayText(const miravolt_api::Report &report);
// The name without its prefix, split into words before each capital.
QString comboDisplayText(miravolt_api::ActionScheduleType type);
QString comboDisplayText(miravolt_api::RepeatCycleUnits units);
QString comboDisplayText(miravolt_api::HookType type);
QString comboDisplayText(miravolt_api::CalendarDurationUnit unit);
QString comboDisplayText(api::Role role);
// The caption of the field's attribute; in the find tool's view-field list the context name
// of its path comes first.
QString comboDisplayText(const miravolt_api::ViewField &field, bool findToolViewFieldList = false);

// The text form of anything else: a message's short text form, a value's toString, a text
// as it stands, a number in decimal; "" for what has none.
template <typename T>
QString comboDisplayText(const T &item)
{
    if constexpr (std::is_base_of_v<google::protobuf::Message, T>)
        return QString::fromStdString(item.ShortDebugString());
    else if constexpr (requires { { item.toString() } -> std::convertible_to<std::string>; })
        return QString::fromStdString(item.toString());
    else if constexpr (requires { { item.toString() } -> std::convertible_to<QString>; })
        return item.toString();
    else if constexpr (std::is_convertible_v<const T &, QString>)
        return QString(item);
    else if constexpr (std::is_convertible_v<const T &, std::string>)
        return QString::fromStdString(std::string(item));
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return QString::number(static_cast<long long>(item));
    else
        return {};
}

template <typename T>
QString comboDisplayText(const std::optional<T> &item)
{
    return item ? comboDisplayText(*item) : QString();
}

// The context name of a view field's path (the list context of its table followed by " |";
// empty for an empty path). The query layer installs it at start-up; until then the path's
// table name stands in.
using ContextNameLookup = std::function<std::string(const std::string &contextPath)>;
std::string contextNameOf(const std::string &contextPath);
ContextNameLookup setContextNameLookup(ContextNameLookup lookup);

} // namespace form
