#include "record/object_summary.h"

#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/values/attribute_set_value.h"
#include "meta/values/bad_value.h"
#include "record/header_service.h"
#include "record/record_value_reading.h"
#include "wire/json_limits.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cctype>
#include <limits>

namespace record {

namespace {

using miravolt_api::AnyValue;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// The title is the field's value as text.
TitleFunction fieldTitle(std::string field)
{
    return [field = std::move(field)](const meta::Record &record) { return looseText(record[field]); };
}

TitleFunction fixedTitle(std::string title)
{
    return [title = std::move(title)](const meta::Record &) { return std::optional<std::string>(title); };
}

// Nothing for a new object (keyed by its creation time), else the rule's answer.
TitleFunction notNew(TitleFunction rule)
{
    return [rule = std::move(rule)](const meta::Record &record) -> std::optional<std::string> {
        if (meta::isNewItem(record.recordKey().objectKey()))
            return std::nullopt;
        return rule(record);
    };
}

std::optional<std::string> requestTitle(const meta::Record &record)
{
    const std::optional<std::string> reference = looseText(record["ReferenceID"]);
    const std::optional<std::string> detail = looseText(record["RequestDetail"]);
    if (!reference || !detail)
        return std::nullopt;
    QString text = QString::fromStdString(*detail);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return *reference + " - " + text.toStdString();
}

std::optional<std::string> attributeSetTitle(const meta::Record &record)
{
    const meta::ValuePtr stored = record.fields()["AttributeSet"];
    const auto *value = dynamic_cast<const meta::AttributeSetValue *>(stored.get());
    if (!value || !value->value())
        return std::string("Attribute Set");
    return value->value()->attributedescription();
}

std::optional<std::string> hierarchyTitle(const meta::Record &record)
{
    if (const std::optional<std::string> description = looseText(record["HierarchyDescription"]);
        description && !description->empty())
        return description;
    return looseText(record["CodeFieldDescription"]);
}

std::optional<std::string> assetInspectionTitle(const meta::Record &record)
{
    const std::optional<std::int32_t> standardId = looseObjectId(record["StdInspectionID"]);
    if (!standardId)
        return std::nullopt;
    const std::optional<miravolt_api::ObjectHeader> standard = HeaderService::getHeader(
        meta::objectKeyFor(miravolt_api::ObjectType_StandardInspection, {.id = *standardId}));
    std::optional<miravolt_api::ObjectHeader> asset;
    if (const std::optional<std::int32_t> assetId = looseObjectId(record["AssetID"]))
        asset = HeaderService::getHeader(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = *assetId}));
    if (standard)
        return asset ? standard->objectname() + " - " + asset->objectname() : standard->objectname();
    if (asset)
        return "AssetInspection - " + asset->objectname();
    return std::nullopt;
}

// A cell that holds something: a cell whose nullable wrapper is unset counts as missing.
bool holdsValue(const AnyValue &cell)
{
    const google::protobuf::Descriptor *descriptor = cell.GetDescriptor();
    const google::protobuf::OneofDescriptor *oneof = descriptor->oneof_decl(0);
    const google::protobuf::FieldDescriptor *member = cell.GetReflection()->GetOneofFieldDescriptor(cell, oneof);
    if (!member)
        return false;
    if (member->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE)
        return true;
    const google::protobuf::Message &inner = cell.GetReflection()->GetMessage(cell, member);
    // The nullable wrappers hold their value in field 1; a present wrapper without it is null.
    const google::protobuf::FieldDescriptor *wrapped = inner.GetDescriptor()->FindFieldByNumber(1);
    if (member->name().starts_with("n") && wrapped && !wrapped->is_repeated())
        return inner.GetReflection()->HasField(inner, wrapped);
    return true;
}

std::optional<std::string> cellText(const AnyValue &cell)
{
    switch (cell.AnyvalueOneof_case()) {
    case AnyValue::kStringValue: return cell.stringvalue();
    case AnyValue::kNStringValue: return cell.nstringvalue().value();
    case AnyValue::kInt32Value: return std::to_string(cell.int32value());
    case AnyValue::kNInt32Value: return std::to_string(cell.nint32value().value());
    case AnyValue::kInt64Value: return std::to_string(cell.int64value());
    case AnyValue::kNInt64Value: return std::to_string(cell.nint64value().value());
    case AnyValue::kCodeValue: return std::to_string(cell.codevalue());
    case AnyValue::kNCodeValue: return std::to_string(cell.ncodevalue().value());
    case AnyValue::kBooleanValue: return cell.booleanvalue() ? "true" : "false";
    case AnyValue::kNBooleanValue: return cell.nbooleanvalue().value() ? "true" : "false";
    default: return std::nullopt;
    }
}

bool isTextCell(const AnyValue &cell)
{
    return cell.AnyvalueOneof_case() == AnyValue::kStringValue || cell.AnyvalueOneof_case() == AnyValue::kNStringValue;
}

std::optional<ObjectKey> cellKey(const AnyValue &cell)
{
    switch (cell.AnyvalueOneof_case()) {
    case AnyValue::kObjectKeyValue: return cell.objectkeyvalue();
    case AnyValue::kNObjectKeyValue:
        return cell.nobjectkeyvalue().has_value() ? std::optional<ObjectKey>(cell.nobjectkeyvalue().value()) : std::nullopt;
    case AnyValue::kHierarchyValue: return cell.hierarchyvalue();
    case AnyValue::kNHierarchyValue:
        return cell.nhierarchyvalue().has_value() ? std::optional<ObjectKey>(cell.nhierarchyvalue().value())
                                                  : std::nullopt;
    default: return std::nullopt;
    }
}

// Whether the cell equals 1 or true.
bool isOneOrTrue(const AnyValue &cell)
{
    switch (cell.AnyvalueOneof_case()) {
    case AnyValue::kBooleanValue: return cell.booleanvalue();
    case AnyValue::kNBooleanValue: return cell.nbooleanvalue().value();
    case AnyValue::kInt32Value: return cell.int32value() == 1;
    case AnyValue::kNInt32Value: return cell.nint32value().value() == 1;
    case AnyValue::kInt64Value: return cell.int64value() == 1;
    case AnyValue::kNInt64Value: return cell.nint64value().value() == 1;
    case AnyValue::kNumberValue: return cell.numbervalue() == 1.0;
    case AnyValue::kNNumberValue: return cell.nnumbervalue().value() == 1.0;
    default: return false;
    }
}

bool isJsonObject(const std::string &text)
{
    const nlohmann::ordered_json parsed = wire::parseJsonOrDiscarded(text);
    return !parsed.is_discarded() && parsed.is_object();
}

// Reads the cells of one row.
class RowReader {
public:
    RowReader(const RowCells &cells, int row, int columnGroup) : m_cells(cells), m_row(row), m_group(columnGroup) {}

    const AnyValue *field(const std::string &column, std::optional<int> group = std::nullopt) const
    {
        const AnyValue *cell = m_cells.cell(m_row, column, group.value_or(m_group));
        if (cell && !holdsValue(*cell))
            return nullptr;
        return cell;
    }

    std::optional<std::string> text(const std::string &column) const
    {
        const AnyValue *cell = field(column);
        return cell ? cellText(*cell) : std::nullopt;
    }

    std::vector<std::string> subtitles() const
    {
        std::vector<std::string> out;
        for (int index = 1;; ++index) {
            const AnyValue *cell = field("__SUBTITLE" + std::to_string(index));
            if (!cell || !isTextCell(*cell))
                break;
            const std::string line = *cellText(*cell);
            if (line.empty())
                break;
            out.push_back(line);
        }
        return out;
    }

    std::optional<IconDescription> icon() const
    {
        const std::optional<std::string> assetIcon = text("__AssetIcon");
        if (assetIcon && !assetIcon->empty() && isJsonObject(*assetIcon))
            return IconDescription{*assetIcon, 18};
        if (!api::equalOrNewerThanApiVersion("4.3.7"))
            return std::nullopt;
        const std::optional<std::string> iconData = text("__IconData");
        if (iconData && !iconData->empty() && isJsonObject(*iconData))
            return IconDescription{*iconData, 18};
        return std::nullopt;
    }

    std::optional<ObjectKey> objectKey2() const
    {
        if (!api::equalOrNewerThanApiVersion("4.1.21"))
            return std::nullopt;
        const AnyValue *id = field("ID", 0);
        const std::optional<ObjectKey> key = id ? cellKey(*id) : std::nullopt;
        if (!key || key->objecttype() != miravolt_api::ObjectType_Inspection)
            return std::nullopt;
        const std::optional<std::string> defect = text("DefectID");
        if (!defect)
            return std::nullopt;
        return meta::objectKeyFromString(miravolt_api::ObjectType_Defect, *defect);
    }

private:
    const RowCells &m_cells;
    int m_row;
    int m_group;
};

std::optional<std::int32_t> parseInt32(std::string text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

} // namespace

std::string upperCamelTypeName(ObjectType type)
{
    const std::string name = meta::objectTypeName(type);
    std::vector<std::string> words;
    for (char c : name) {
        if (c == '_') {
            words.emplace_back();
            continue;
        }
        if (std::isupper(static_cast<unsigned char>(c)) || words.empty())
            words.emplace_back();
        words.back().push_back(c);
    }
    std::string out;
    for (std::string &word : words) {
        if (word.empty())
            continue;
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        for (std::size_t i = 1; i < word.size(); ++i)
            word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        out += word;
    }
    return out;
}

const std::map<ObjectType, TitleFunction> &getTitleFromRecord()
{
    using namespace miravolt_api;
    static const TitleFunction resourceDescription = fieldTitle("ResourceDescription");
    static const std::map<ObjectType, TitleFunction> titles{
        {ObjectType_Asset, fieldTitle("AssetDescription")},
        {ObjectType_Action, fieldTitle("ActionDescription")},
        {ObjectType_Defect, fieldTitle("DefectDescription")},
        {ObjectType_AssetInspection, assetInspectionTitle},
        {ObjectType_Request, notNew(requestTitle)},
        {ObjectType_Contractor, notNew(fieldTitle("ContractorName"))},
        {ObjectType_MapView, fieldTitle("Name")},
        {ObjectType_StandardAction, fieldTitle("StdActionDescription")},
        {ObjectType_StandardDefect, fieldTitle("StdDefectDescription")},
        {ObjectType_StandardInspection, fieldTitle("StdInspectionDescription")},
        {ObjectType_AssetType, fieldTitle("TypeDescription")},
        {ObjectType_AttributeSet, attributeSetTitle},
        {ObjectType_ActionCategory, fieldTitle("CategoryDescription")},
        {ObjectType_LogBook, fieldTitle("LogDescription")},
        {ObjectType_Location, notNew(fieldTitle("Location"))},
        {ObjectType_OrganisationUnit, notNew(fieldTitle("OrganisationUnit"))},
        {ObjectType_Function, notNew(fieldTitle("Function"))},
        {ObjectType_Hierarchy, notNew(hierarchyTitle)},
        {ObjectType_ExpiryDateCalculator, fixedTitle("Expiry Date Calculator")},
        {ObjectType_ReplacementCostModification, fixedTitle("Replacement Cost Modification")},
        {ObjectType_BatchIndexation, fixedTitle("Batch Indexation")},
        {ObjectType_BatchDepreciation, fixedTitle("Batch Depreciation")},
        {ObjectType_BatchValuation, fixedTitle("Batch Valuation")},
        {ObjectType_PostTransactions, fixedTitle("Post Transactions")},
        {ObjectType_ResourceL, resourceDescription},
        {ObjectType_ResourceE, resourceDescription},
        {ObjectType_ResourceM, resourceDescription},
        {ObjectType_ResourceC, resourceDescription},
        {ObjectType_Resource, fixedTitle("Resource Library")},
        {ObjectType_User, notNew(fieldTitle("FullName"))},
        {ObjectType_Group, notNew(fieldTitle("GroupName"))},
    };
    return titles;
}

std::optional<ObjectSummary> ObjectSummary::fromRecordState(const meta::Record &record)
{
    if (record.fields().size() == 0)
        return std::nullopt;
    const meta::RecordKey &recordKey = record.recordKey();
    const ObjectType type = recordKey.objectKey().objecttype();
    std::string title = meta::objectTypeName(type) + " " + meta::objectKeyIdString(recordKey.objectKey()).value_or("null");
    const auto &titles = getTitleFromRecord();
    if (const auto rule = titles.find(type); rule != titles.end())
        title = rule->second(record).value_or(upperCamelTypeName(type));
    ObjectSummary summary;
    summary.objectKey = recordKey.objectKey();
    summary.objectKey2 = recordKey.objectKey2();
    summary.title = std::move(title);
    return summary;
}

ObjectSummary ObjectSummary::fromListModel(const RowCells &cells, int row, int columnGroup)
{
    const RowReader reader(cells, row, columnGroup);
    ObjectSummary summary;
    if (const AnyValue *id = reader.field("ID"))
        summary.objectKey = cellKey(*id);
    summary.icon = reader.icon();
    summary.title = reader.text("__TITLE").value_or("no title");
    summary.subtitles = reader.subtitles();
    if (summary.objectKey)
        summary.objectKey2 = reader.objectKey2();
    const AnyValue *done = reader.field("__DONE");
    summary.done = done && isOneOrTrue(*done);
    // A composite id ("12,34") names the object by its first part. The row's own cell stays
    // as it is; only the summary's copy of the key is repaired.
    if (summary.objectKey && summary.objectKey->has_stringvalue()) {
        const std::optional<std::vector<std::int32_t>> ids = tryParseCompositeKey(summary.objectKey->stringvalue());
        if (ids && !ids->empty())
            summary.objectKey->set_int32value(ids->front());
    }
    return summary;
}

std::optional<std::vector<std::int32_t>> ObjectSummary::tryParseCompositeKey(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    std::vector<std::int32_t> ids;
    bool anyFailed = false;
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        ++parts;
        if (const std::optional<std::int32_t> id = parseInt32(part))
            ids.push_back(*id);
        else
            anyFailed = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts >= 2 && anyFailed)
        return std::nullopt;
    return ids;
}

} // namespace record
