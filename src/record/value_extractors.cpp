#include "record/value_extractors.h"

#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/values/api_decimal.h"
#include "meta/values/date_value_base.h"
#include "meta/values/decimal_value.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/key_value.h"
#include "meta/values/object_value.h"

#include <QDateTime>
#include <QJsonValue>

#include <optional>
#include <type_traits>
#include <variant>

namespace record {

namespace {

std::optional<QJsonValue> plainPayload(const meta::LooseValue &payload)
{
    return std::visit(
        [](const auto &v) -> std::optional<QJsonValue> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QJsonValue(QJsonValue::Null);
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>)
                return QJsonValue(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QJsonValue(qint64(v));
            else if constexpr (std::is_same_v<T, std::string>)
                return QJsonValue(QString::fromStdString(v));
            else if constexpr (std::is_same_v<T, meta::WireEnumValue>)
                return QJsonValue(v.number());
            else
                return std::nullopt;
        },
        payload);
}

std::optional<QJsonValue> plainValue(const meta::Value &value)
{
    if (dynamic_cast<const meta::ObjectValue *>(&value))
        return QJsonValue(QString());
    if (const auto *key = dynamic_cast<const meta::KeyValue *>(&value))
        return QJsonValue(key->value() ? key->value()->int32value() : 0);
    if (const auto *node = dynamic_cast<const meta::HierarchyValue *>(&value))
        return QJsonValue(node->value() ? node->value()->int32value() : 0);
    if (const auto *place = dynamic_cast<const meta::GeographyDataValue *>(&value)) {
        if (!place->value())
            return QJsonValue(QJsonValue::Null);
        return QJsonObject{{QStringLiteral("latitude"), place->value()->latitude()},
                           {QStringLiteral("longitude"), place->value()->longitude()}};
    }
    if (const auto *date = dynamic_cast<const meta::DateValueBase *>(&value)) {
        if (!date->value())
            return QJsonValue(QJsonValue::Null);
        const qint64 ms = date->value()->seconds() * 1000 + date->value()->nanos() / 1000000;
        return QJsonValue(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(Qt::ISODateWithMs));
    }
    if (const auto *decimal = dynamic_cast<const meta::DecimalValue *>(&value)) {
        std::optional<double> number;
        if (decimal->value())
            number = meta::ApiDecimal::toDouble(*decimal->value());
        return QJsonValue(number.value_or(0.0));
    }
    return plainPayload(value.loosePayload());
}

void put(QJsonObject &out, const std::string &name, const meta::ValuePtr &value)
{
    if (!value) {
        out.insert(QString::fromStdString(name), QJsonValue(QJsonValue::Null));
        return;
    }
    if (const std::optional<QJsonValue> plain = plainValue(*value))
        out.insert(QString::fromStdString(name), *plain);
    else
        meta::consolePrint("could not read the value of " + name + ": " + value->toString());
}

} // namespace

QJsonObject extractValues(const meta::RecordFieldMap &values)
{
    QJsonObject out;
    for (const auto &[name, value] : values.entries())
        put(out, name, value);
    return out;
}

QJsonObject extractCurrentValues(const meta::ChangeMap &changes, const meta::RecordFieldMap &values)
{
    QJsonObject out;
    for (const auto &[name, stored] : values.entries()) {
        const meta::ChangePtr change = changes[name];
        if (!change) {
            put(out, name, stored);
        } else if (const auto *update = dynamic_cast<const meta::Update *>(change.get())) {
            put(out, name, update->value());
        } else if (change->type() == meta::ChangeType::cleared) {
            put(out, name, nullptr);
        } else {
            put(out, name, stored);
        }
    }
    return out;
}

std::string userDisplayName()
{
    const auto &services = api::sessionStore().model().servicesSession();
    if (!services || !services->profile())
        return {};
    return services->profile()->firstName + " " + services->profile()->lastName;
}

} // namespace record
