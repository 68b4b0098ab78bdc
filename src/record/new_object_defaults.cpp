// The changes a new object's form starts with: per-type defaults and the answer of a
// configured New_Form_Load server extension.

#include "record/object_record_service.h"
#include "record/submission_rows.h"

#include "api/helpers/financial_utilities.h"
#include "api/session/version_gates.h"
#include "api/signin/session_store.h"
#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/records/change.h"
#include "meta/records/field_value_reader.h"
#include "meta/runtime/clock.h"
#include "meta/settings/session_access.h"
#include "meta/settings/session_value.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_time_value.h"
#include "meta/values/date_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"
#include "record/extension_configurations.h"
#include "record/header_service.h"
#include "record/hook_caller.h"
#include "record/offline_data.h"
#include "record/value_extractors.h"
#include "wire/forms/proto3_json.h"
#include "wire/json_limits.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <exception>
#include <stdexcept>

namespace record {

namespace {

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

meta::ChangePtr text(std::string value)
{
    return meta::makeUpdate(std::make_shared<const meta::StringValue>(std::move(value)));
}
meta::ChangePtr truth(bool value)
{
    return meta::makeUpdate(std::make_shared<const meta::BooleanValue>(value));
}
meta::ChangePtr emptyKey()
{
    return meta::makeUpdate(meta::ObjectValue::of(std::make_shared<const ObjectKey>()));
}
std::shared_ptr<const google::protobuf::Timestamp> nowTimestamp()
{
    return std::make_shared<const google::protobuf::Timestamp>(meta::dateTimeToTimestamp(meta::clock().now()));
}

const api::ProfileInfo *signedInProfile()
{
    const auto &services = api::sessionStore().model().servicesSession();
    return services && services->profile() ? &*services->profile() : nullptr;
}

// The record's current text of `name`, trimmed; `fallback` when it has none.
std::string descriptionOr(const meta::Record &record, const std::string &name, const std::string &fallback)
{
    const meta::LooseValue value = record[name];
    const std::string *held = std::get_if<std::string>(&value);
    const std::string trimmed = held ? QString::fromStdString(*held).trimmed().toStdString() : std::string();
    return trimmed.empty() ? fallback : trimmed;
}

meta::ChangeMap typeDefaults(ObjectType type, const meta::Record &record)
{
    using namespace miravolt_api;
    meta::ChangeMap out;
    switch (type) {
    case ObjectType_Request:
        if (api::equalOrNewerThanApiVersion("4.4.3")) {
            const api::ProfileInfo *profile = signedInProfile();
            out.set("FirstName", text(profile ? profile->firstName : ""));
            out.set("LastName", text(profile ? profile->lastName : ""));
        } else {
            out.set("RequestorName", text(userDisplayName()));
        }
        out.set("ReceivedBy", text(userDisplayName()));
        break;
    case ObjectType_Contractor: out.set("Inactive", truth(false)); break;
    case ObjectType_Asset:
        if (offlineModeActive())
            out.set("AssetDescription", text(descriptionOr(record, "AssetDescription", "New Asset")));
        break;
    case ObjectType_Action:
        if (offlineModeActive())
            out.set("ActionDescription", text(descriptionOr(record, "ActionDescription", "New Action")));
        break;
    case ObjectType_Defect:
        if (offlineModeActive())
            out.set("DefectDescription", text(descriptionOr(record, "DefectDescription", "New Defect")));
        break;
    case ObjectType_AssetInspection:
        out.set("Inspection.InspectionDate", meta::makeUpdate(std::make_shared<const meta::DateTimeValue>(nowTimestamp())));
        out.set("Inspection.Inspector", text(meta::lastEnteredInspector().value().value_or("")));
        out.set("Inspection.InspectorOrganisation", text(meta::lastEnteredInspectorOrganisation().value().value_or("")));
        {
            const std::optional<int> inspectionType = meta::lastEnteredInspectionType().value();
            out.set("Inspection.InspectionType",
                    meta::makeUpdate(std::make_shared<const meta::IntegerValue>(
                        inspectionType ? std::optional<std::int64_t>(*inspectionType) : std::nullopt)));
        }
        break;
    case ObjectType_ExpiryDateCalculator:
        out.set("TransactionDate", meta::makeUpdate(std::make_shared<const meta::DateValue>(nowTimestamp())));
        out.set("ConditionDate", meta::makeUpdate(std::make_shared<const meta::DateValue>(nowTimestamp())));
        out.set("ExpiryDateRecalculationMethods", meta::makeUpdate(std::make_shared<const meta::EnumerationValue>(1)));
        out.set("FilterObjectKey", emptyKey());
        break;
    case ObjectType_ReplacementCostModification: out.set("FilterObjectKey", emptyKey()); break;
    case ObjectType_BatchIndexation:
        out.set("ProcessOutstandingDepreciationFirst", truth(true));
        out.set("ValuedBy", text(applicationUsername()));
        break;
    case ObjectType_BatchDepreciation:
    case ObjectType_BatchValuation: out.set("ValuedBy", text(applicationUsername())); break;
    case ObjectType_BatchRollBack:
        out.set("BatchObjectKey", emptyKey());
        out.set("ReverseExpiry", truth(false));
        out.set("ReverseFunction", truth(false));
        break;
    case ObjectType_User:
        out.set("Username", text("New User"));
        out.set("MiravoltUser", truth(true));
        break;
    case ObjectType_Group: out.set("GroupName", text("New Group")); break;
    default: break;
    }
    return out;
}

// The key a key-like value holds; none for another value or an unset one.
std::optional<ObjectKey> keyOf(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    const meta::WireMessage *message = std::get_if<meta::WireMessage>(&payload);
    if (!message || !*message)
        return std::nullopt;
    if (const auto *key = dynamic_cast<const ObjectKey *>(message->get()))
        return *key;
    return std::nullopt;
}

bool sameKey(const std::optional<ObjectKey> &a, const ObjectKey &b)
{
    return a && google::protobuf::util::MessageDifferencer::Equals(*a, b);
}

bool below(const std::optional<miravolt_api::ObjectHeader> &header, const miravolt_api::ExtensionConfiguration &candidate)
{
    return header && candidate.copydown() &&
           QString::fromStdString(header->codevalue()).startsWith(QString::fromStdString(candidate.codevalue() + "."));
}

// Every field of the form, depth first.
std::vector<meta::Field> formFields(ObjectType type)
{
    std::vector<meta::Field> out;
    for (const auto &node : ObjectRecordService::formMetadata(type).tree()->toFieldLists()) {
        if (const auto *list = dynamic_cast<const meta::FormTreeFields *>(node.get())) {
            for (const meta::Field &field : list->items())
                out.push_back(field);
        }
    }
    return out;
}

std::vector<std::string> changedNames(const google::protobuf::Message &changeSet)
{
    std::vector<std::string> out;
    const auto *field = changeSet.GetDescriptor()->FindFieldByName("Changes");
    if (!field || !field->is_repeated() || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING)
        return out;
    const auto *reflection = changeSet.GetReflection();
    for (int i = 0; i < reflection->FieldSize(changeSet, field); ++i)
        out.push_back(reflection->GetRepeatedString(changeSet, field, i));
    return out;
}

// `json` with each key that names a field of `type` only with its first letter in lower case
// ("assetDescription") written as the field's name, through nested messages. Other keys are
// kept, so that the read still refuses them.
QJsonObject withFieldNames(const QJsonObject &json, const google::protobuf::Descriptor *type)
{
    if (type->full_name().rfind("google.protobuf.", 0) == 0)
        return json;
    QJsonObject out;
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
        const std::string key = entry.key().toStdString();
        const google::protobuf::FieldDescriptor *field = type->FindFieldByName(key);
        for (int i = 0; !field && i < type->field_count(); ++i) {
            const QString name = QString::fromStdString(type->field(i)->name());
            if (type->field(i)->json_name() == key || name.left(1).toLower() + name.mid(1) == entry.key())
                field = type->field(i);
        }
        if (!field) {
            out.insert(entry.key(), entry.value());
            continue;
        }
        QJsonValue value = entry.value();
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE && !field->is_map()) {
            if (value.isObject()) {
                value = withFieldNames(value.toObject(), field->message_type());
            } else if (value.isArray()) {
                QJsonArray items;
                for (const QJsonValue &item : value.toArray())
                    items.append(item.isObject() ? QJsonValue(withFieldNames(item.toObject(), field->message_type())) : item);
                value = items;
            }
        }
        out.insert(QString::fromStdString(field->name()), value);
    }
    return out;
}

// The types whose hook answers are read.
bool hasChangeSet(ObjectType type)
{
    return ObjectRecordService::getChangeSetFromResponse(type, QStringLiteral("{}")) != nullptr;
}

meta::ProtoData protoDataOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::String: return value.toString().toStdString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == double(std::int32_t(number)))
            return std::int32_t(number);
        return number;
    }
    case QJsonValue::Object: {
        // An object key in its JSON form.
        auto key = std::make_shared<ObjectKey>();
        const QByteArray json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        if (wire::mergeFromProto3Json(std::string_view(json.constData(), std::size_t(json.size())), *key).ok())
            return std::shared_ptr<const google::protobuf::Message>(std::move(key));
        return std::monostate();
    }
    default: return std::monostate();
    }
}

} // namespace

QCoro::Task<meta::ChangeMap> ObjectRecordService::applyNew(meta::RecordKey recordKey, meta::Record record)
{
    const ObjectKey key = recordKey.objectKey();
    if (!key.has_timestampvalue() && !api::isTypeFinancialUtility(key.objecttype()))
        co_return meta::ChangeMap();
    if (!record.changes().empty())
        co_return meta::ChangeMap();
    meta::ChangeMap changes = typeDefaults(key.objecttype(), record);
    if (api::equalOrNewerThanApiVersion("4.4.3") && !offlineModeActive())
        co_return co_await appendChangesFromExtension(std::move(changes), std::move(record));
    co_return changes;
}

QCoro::Task<std::optional<miravolt_api::ExtensionConfiguration>> ObjectRecordService::getConfiguredExtension(
    meta::Record record)
{
    const ObjectType type = record.recordKey().objectKey().objecttype();
    std::vector<miravolt_api::ExtensionConfiguration> candidates;
    bool namesCategory = false;
    bool namesType = false;
    for (const auto &c : extensionConfigurations().result().getextensionconfigurations().extensions()) {
        if (c.hooktype() != miravolt_api::New_Form_Load || c.objecttype() != type)
            continue;
        candidates.push_back(c);
        namesCategory = namesCategory || (c.has_actioncategory() && c.actioncategory().int32value() > 0);
        namesType = namesType || (c.has_assettype() && c.assettype().int32value() > 0);
    }
    if (candidates.empty())
        co_return std::nullopt;
    if (!namesCategory && !namesType)
        co_return candidates.front();
    if (record.fields().size() == 0)
        co_return std::nullopt;

    // The header classifying the record (the same for every candidate).
    std::optional<miravolt_api::ObjectHeader> header = co_await setHeaderForRecordController(record);
    const meta::ValuePtr typeValue = record.currentValue("TypeID");
    const meta::ValuePtr categoryValue = record.currentValue("CategoryID");
    std::optional<ObjectKey> typeKey = keyOf(typeValue);
    const std::optional<ObjectKey> categoryKey = keyOf(categoryValue);
    bool hasTypeValue = typeValue != nullptr;
    if (type == miravolt_api::ObjectType_AssetInspection && header && header->parentkey().int32value() > 0) {
        // The standard inspection's parent is the asset type it applies to.
        const ObjectKey parent = header->parentkey();
        header = co_await fetchHeader(parent.objecttype(), parent.int32value());
        typeKey = header ? std::optional<ObjectKey>(header->objectkey()) : std::nullopt;
        hasTypeValue = true;
    }
    for (const auto &c : candidates) {
        bool matches = false;
        if (c.has_actioncategory() && c.actioncategory().int32value() > 0)
            matches = sameKey(categoryKey, c.actioncategory()) || (categoryValue && below(header, c));
        if (!matches && c.has_assettype() && c.assettype().int32value() > 0)
            matches = sameKey(typeKey, c.assettype()) || (hasTypeValue && below(header, c));
        if (matches)
            co_return c;
    }
    co_return std::nullopt;
}

std::unique_ptr<google::protobuf::Message> ObjectRecordService::getChangeSetFromResponse(ObjectType type,
                                                                                        const QString &response,
                                                                                        std::string *error)
{
    std::unique_ptr<google::protobuf::Message> set;
    switch (type) {
    case miravolt_api::ObjectType_Asset: set = std::make_unique<miravolt_api::AssetRecordChangeSet>(); break;
    case miravolt_api::ObjectType_Action: set = std::make_unique<miravolt_api::ActionRecordChangeSet>(); break;
    case miravolt_api::ObjectType_Defect: set = std::make_unique<miravolt_api::DefectRecordChangeSet>(); break;
    case miravolt_api::ObjectType_Request: set = std::make_unique<miravolt_api::RequestRecordChangeSet>(); break;
    case miravolt_api::ObjectType_AssetInspection:
        set = std::make_unique<miravolt_api::AssetInspectionRecordChangeSet>();
        break;
    default:
        if (error)
            *error = "no change set for this object type";
        return nullptr;
    }
    QByteArray text = response.toUtf8();
    // The limits of the change set's reader, checked before Qt's parser sees the text.
    if (const std::optional<std::string> limit =
            wire::jsonLimitError(std::string_view(text.constData(), std::size_t(text.size())), wire::kMaxMessageJsonDepth)) {
        if (error)
            *error = "the answer has " + *limit;
        return nullptr;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error == QJsonParseError::NoError && document.isObject()) {
        // Rewritten only when a key was renamed: the text keeps its numbers exactly otherwise.
        const QJsonObject named = withFieldNames(document.object(), set->GetDescriptor());
        if (named != document.object())
            text = QJsonDocument(named).toJson(QJsonDocument::Compact);
    }
    const wire::ReadOutcome read = wire::mergeFromProto3Json(std::string_view(text.constData(), std::size_t(text.size())), *set);
    if (!read.ok()) {
        if (error)
            *error = response.trimmed().isEmpty() ? "empty answer" : read.error();
        return nullptr;
    }
    return set;
}

std::optional<QJsonValue> ObjectRecordService::extractValue(const QJsonObject &map, const std::string &path)
{
    const QStringList segments = QString::fromStdString(path).split(QLatin1Char('.'));
    QJsonValue current = map;
    for (const QString &segment : segments) {
        if (!current.isObject())
            return std::nullopt;
        const QJsonObject object = current.toObject();
        if (object.contains(segment)) {
            current = object.value(segment);
            continue;
        }
        const QString lowered = segment.isEmpty() ? segment : segment.left(1).toLower() + segment.mid(1);
        if (!object.contains(lowered))
            return std::nullopt;
        current = object.value(lowered);
    }
    return current;
}

meta::ChangePtr ObjectRecordService::mapToChange(const meta::Field &field, const QJsonValue &value)
{
    meta::ProtoData raw = protoDataOf(value);
    const miravolt_api::ValueType valueType = field.valueType();
    if ((valueType == miravolt_api::ValueType_Date || valueType == miravolt_api::ValueType_DateTime) &&
        (value.isString() || value.isObject())) {
        const QString textValue = value.isObject() ? value.toObject().value(QStringLiteral("value")).toString() : value.toString();
        const QDateTime parsed = QDateTime::fromString(textValue, Qt::ISODateWithMs);
        if (parsed.isValid())
            raw = std::shared_ptr<const google::protobuf::Message>(
                std::make_shared<google::protobuf::Timestamp>(meta::dateTimeToTimestamp(parsed)));
        else
            raw = textValue.toStdString();
    }
    if (valueType == miravolt_api::ValueType_Number) {
        if (value.isDouble())
            raw = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toStdString();
        else if (value.isBool())
            raw = std::string(value.toBool() ? "true" : "false");
    }
    return meta::makeUpdate(meta::createValueGivenFieldInfo(raw, field));
}

QCoro::Task<meta::ChangeMap> ObjectRecordService::appendChangesFromExtension(meta::ChangeMap changes, meta::Record record)
{
    const std::optional<miravolt_api::ExtensionConfiguration> extension = co_await getConfiguredExtension(record);
    const api::ProfileInfo *profile = signedInProfile();
    if (!extension || !profile || record.fields().size() == 0)
        co_return changes;

    QJsonObject body;
    body.insert(QStringLiteral("username"), QString::fromStdString(profile->username));
    body.insert(QStringLiteral("id"), record.recordKey().objectKey().int32value());
    body.insert(QStringLiteral("current"), extractCurrentValues(changes, record.fields()));
    body.insert(QStringLiteral("original"), extractValues(record.fields()));
    const QString address = QString::fromStdString(extension->hookurl());
    const QString response = co_await callHook(address, body);

    // An answer that does not read keeps the defaults: the form must open whatever the hook says.
    const ObjectType type = record.recordKey().objectKey().objecttype();
    const auto refuse = [&](const std::string &reason) {
        meta::consolePrint("ignored the answer of the New_Form_Load hook " + address.toStdString() + ": " +
                           QString::fromStdString(reason).simplified().toStdString());
    };
    if (!hasChangeSet(type))
        co_return changes;
    std::string error;
    const std::unique_ptr<google::protobuf::Message> changeSet = getChangeSetFromResponse(type, response, &error);
    if (!changeSet) {
        refuse(error);
        co_return changes;
    }
    const std::vector<std::string> names = changedNames(*changeSet);
    if (names.empty())
        co_return changes;
    const QJsonValue updated = QJsonDocument::fromJson(response.toUtf8()).object().value(QStringLiteral("Updated"));
    if (!updated.isObject()) {
        refuse("its changes come without an \"Updated\" object");
        co_return changes;
    }
    std::vector<meta::Field> fields;
    try {
        fields = formFields(type);
    } catch (const std::exception &e) {
        refuse(e.what());
        co_return changes;
    }
    meta::ChangeMap out = changes;
    for (const std::string &name : names) {
        if (!record.fields().containsKey(name))
            continue;
        const std::optional<QJsonValue> value = extractValue(updated.toObject(), name);
        if (!value)
            continue;
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const meta::Field &f) {
            return f.formAttribute() && f.attribute()->path() == name;
        });
        if (field == fields.end())
            continue;
        out.set(name, mapToChange(*field, *value));
    }
    co_return out;
}

std::string applicationUsername()
{
    if (!meta::sessionAccess().hasApiSession())
        return {};
    const auto summary = meta::sessionAccess().sessionSummary();
    return summary ? summary->applicationusername() : std::string();
}

} // namespace record
