/*
 * Builds, parses, prints and classifies object keys, whose value is an integer id, a string or a
 * time stamp. The three share a one-of, so setting one clears the others and reading an unset one
 * gives its default. The tests build on each other: the root test fills in a missing value first,
 * the empty test uses the root test, the valid test uses the empty test for hierarchies, and the
 * new and existing tests start from the valid one. A change low in that chain therefore reaches
 * the tests above it.
 */
#include "meta/keys/object_key.h"

#include "meta/runtime/clock.h"

#include <google/protobuf/descriptor.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <limits>

namespace meta {

namespace {

using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;
using google::protobuf::Timestamp;

constexpr std::size_t kTypePrefixLength = 11; // "ObjectType_"

// Decides which member of the one-of a type uses. Root keys, parsing and the root test all branch
// on it, so they stay in step only while they share this list.
bool isStringKeyedType(ObjectType type)
{
    return type == miravolt_api::ObjectType_DocumentContainer || type == miravolt_api::ObjectType_User
        || type == miravolt_api::ObjectType_Filter || type == miravolt_api::ObjectType_Query;
}

// The enumeration name without its "ObjectType_" prefix.
std::string shortTypeName(ObjectType type)
{
    // Protobuf gives an empty name for a number outside the enumeration, and the size test then
    // yields an empty short name.
    const std::string &name = miravolt_api::ObjectType_Name(type);
    return name.size() > kTypePrefixLength ? name.substr(kTypePrefixLength) : std::string();
}

// A decimal integer with an optional sign, surrounding white space allowed.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // std::from_chars takes a minus sign but no plus, so the plus is removed here. Without the
    // second test "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" gives none, as does a number beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

Timestamp timestampOf(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division rounds towards zero, but a Timestamp needs nanos that are not negative. For -1 ms
    // the quotient is 0 and the rest -1, which become second -1 and 999 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    Timestamp stamp;
    stamp.set_seconds(seconds);
    stamp.set_nanos(static_cast<std::int32_t>(rest * 1'000'000));
    return stamp;
}

// ISO 8601 in UTC with milliseconds, the microseconds added when they are not zero.
std::string isoText(const Timestamp &stamp)
{
    // Anything finer than a microsecond is dropped here.
    const std::int64_t micros = stamp.seconds() * 1'000'000 + stamp.nanos() / 1000;
    std::int64_t ms = micros / 1000;
    std::int64_t microRest = micros % 1000;
    // The same correction as in timestampOf, for times before 1970.
    if (microRest < 0) {
        microRest += 1000;
        --ms;
    }
    // Qt writes three decimals and a final Z; the microseconds go in before the Z, padded to three
    // digits. Nanos of 123007000 give 123 ms and a rest of 7, so the text ends in ".123007Z".
    QString text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    if (microRest != 0 && text.endsWith(QLatin1Char('Z')))
        text.insert(text.size() - 1, QStringLiteral("%1").arg(microRest, 3, 10, QLatin1Char('0')));
    return text.toStdString();
}

ObjectKey keyOfType(ObjectType type)
{
    ObjectKey key;
    key.set_objecttype(type);
    return key;
}

// A key that carries its value as it is; otherwise the root key of its type.
std::optional<ObjectKey> fixRootObjectKey(const ObjectKey &key)
{
    // Only the member that suits the type counts. A user key holding just an id carries no value
    // in this sense and is replaced by the root key "/".
    const bool carriesValue = isStringKeyedType(key.objecttype()) ? key.has_stringvalue()
                                                                  : key.has_timestampvalue() || key.has_int32value();
    if (carriesValue)
        return key;
    // Gives none for a hierarchy, which makes isRootObjectKey false for a hierarchy key with only
    // a type.
    return rootObjectKeyForType(key.objecttype());
}

// Expects a key that has been through fixRootObjectKey; a string-keyed key with only a type would
// otherwise read as "" and not match "/".
bool isRootKeyOfItsType(const ObjectKey &key)
{
    if (isStringKeyedType(key.objecttype()))
        return key.stringvalue() == "/";
    // An id of -1 gives true and an id of 5 gives false. A time-stamped key reads as id 0 and
    // gives true, because both sides are then false.
    if (key.objecttype() == miravolt_api::ObjectType_Hierarchy)
        return (key.int32value() < 0) == !key.has_timestampvalue();
    // The time stamp test is needed because a time-stamped key also reads as id 0.
    return !key.has_timestampvalue() && key.int32value() == 0;
}

const QRegularExpression &multipleSelectionPattern()
{
    // Compiled once and not anchored, so text around the brackets does not prevent a match. At
    // least one number is required and signs are not accepted: "[]" and "[-1]" do not match.
    static const QRegularExpression pattern(QStringLiteral(R"(\[(\s*\d+\s*,\s*)*\s*\d+\s*\])"));
    return pattern;
}

} // namespace

ObjectType objectTypeFromName(std::string_view name)
{
    const std::string text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
    const google::protobuf::EnumDescriptor *descriptor = miravolt_api::ObjectType_descriptor();
    for (int i = 0; i < descriptor->value_count(); ++i) {
        const google::protobuf::EnumValueDescriptor *value = descriptor->value(i);
        const std::string full = QString::fromStdString(value->name()).toLower().toStdString();
        const std::string shortName = full.size() > kTypePrefixLength ? full.substr(kTypePrefixLength) : std::string();
        // The second form drops the first 11 characters of the text without looking at them, so
        // any separator or prefix of that length passes. The size test keeps substr from throwing
        // on shorter text.
        if (text == full || (text.size() > kTypePrefixLength && text.substr(kTypePrefixLength) == shortName)
            || text == shortName)
            return static_cast<ObjectType>(value->number());
    }
    return miravolt_api::ObjectType_None;
}

const std::vector<ObjectType> &hierarchyTypes()
{
    using namespace miravolt_api;
    static const std::vector<ObjectType> types{ObjectType_Asset, ObjectType_Request, ObjectType_OrganisationUnit,
        ObjectType_Location, ObjectType_Function, ObjectType_AssetType, ObjectType_AttributeSet,
        ObjectType_ActionCategory, ObjectType_DocumentContainer, ObjectType_Hierarchy, ObjectType_Resource};
    return types;
}

bool isHierarchyType(ObjectType type)
{
    const auto &types = hierarchyTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

const std::vector<ObjectType> &relatedTypes()
{
    using namespace miravolt_api;
    static const std::vector<ObjectType> types{ObjectType_AssetType, ObjectType_Asset, ObjectType_LogBook,
        ObjectType_StandardAction, ObjectType_StandardDefect, ObjectType_StandardInspection, ObjectType_Action,
        ObjectType_Defect, ObjectType_Request, ObjectType_Inspection, ObjectType_DefectHistory,
        ObjectType_AssetInspection, ObjectType_Contractor, ObjectType_Settings, ObjectType_ValuationTransaction,
        ObjectType_DeteriorationCurve, ObjectType_Asset, ObjectType_Resource, ObjectType_ResourceL,
        ObjectType_ResourceE, ObjectType_ResourceM, ObjectType_ResourceC, ObjectType_Calendar,
        ObjectType_ExpiryDateCalculator, ObjectType_ReplacementCostModification, ObjectType_BatchIndexation,
        ObjectType_BatchDepreciation, ObjectType_BatchValuation, ObjectType_BatchRollBack,
        ObjectType_PostTransactions, ObjectType_CyclicAction, ObjectType_User, ObjectType_Group, ObjectType_Filter};
    return types;
}

bool isRelatedType(ObjectType type)
{
    const auto &types = relatedTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

ObjectKey objectKeyFor(ObjectType type, const ObjectKeyParts &parts)
{
    ObjectKey key = keyOfType(type);
    // The type is not checked against the kind of value: a string given for an asset is stored as
    // it is. Without a string or an id the key gets a time stamp, which is what isNewItem later
    // looks for.
    if (parts.stringValue)
        key.set_stringvalue(*parts.stringValue);
    else if (!parts.id)
        *key.mutable_timestampvalue() = parts.createTime ? *parts.createTime : timestampOf(clock().now());
    else
        key.set_int32value(*parts.id);
    return key;
}

std::optional<std::string> objectKeyIdString(const ObjectKey &key, bool returnTimestamp)
{
    // The has test matters: id 0 prints as "0", while a key without a value must give none.
    if (key.has_int32value())
        return std::to_string(key.int32value());
    if (key.has_stringvalue())
        return key.stringvalue();
    if (key.has_timestampvalue() && returnTimestamp)
        return isoText(key.timestampvalue());
    return std::nullopt;
}

std::string objectKeyString(const ObjectKey &key)
{
    return shortTypeName(key.objecttype()) + "(" + objectKeyIdString(key).value_or("null") + ")";
}

std::optional<ObjectKey> objectKeyFromString(ObjectType type, std::string_view text)
{
    // Hierarchies accept integers only, so a date text gives none here instead of a time-stamped
    // key.
    if (type == miravolt_api::ObjectType_Hierarchy) {
        const auto id = parseInt32(text);
        if (!id)
            return std::nullopt;
        ObjectKey key = keyOfType(type);
        key.set_int32value(*id);
        return key;
    }
    ObjectKey key = keyOfType(type);
    // Any text is taken, even an empty one, which is then a set value but not the root.
    if (isStringKeyedType(type)) {
        key.set_stringvalue(std::string(text));
        return key;
    }
    // Text that is an integer never goes on to the date parser. "3000000000" passes this test,
    // fails the 32-bit one and gives none.
    if (parseInteger(text)) {
        // An id outside the 32-bit range names no object.
        const auto id = parseInt32(text);
        if (!id)
            return std::nullopt;
        key.set_int32value(*id);
        return key;
    }
    // timestampOf works in whole milliseconds, so a printed key with microseconds reads back as a
    // different time and sameObjectKey tells the two apart.
    const QDateTime time =
        QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    *key.mutable_timestampvalue() = timestampOf(time);
    return key;
}

std::optional<ObjectKey> rootObjectKeyForType(ObjectType type)
{
    if (type == miravolt_api::ObjectType_Hierarchy)
        return std::nullopt;
    ObjectKey key = keyOfType(type);
    if (isStringKeyedType(type))
        key.set_stringvalue("/");
    else
        key.set_int32value(0);
    return key;
}

bool isRootObjectKey(const ObjectKey &key)
{
    // Filling in the value first makes a key with only a type count as the root; hierarchies give
    // none and so false.
    const auto fixed = fixRootObjectKey(key);
    return fixed && isRootKeyOfItsType(*fixed);
}

bool isEmptyObjectKey(const ObjectKey &key, bool insideObjectListEditor)
{
    if (key.objecttype() == miravolt_api::ObjectType_Hierarchy) {
        // Must come before the id test, since a key holding "*" reads as id 0.
        if (key.stringvalue() == "*")
            return false;
        // A time-stamped hierarchy key also reads as id 0 and so counts as empty.
        if (key.int32value() == 0)
            return true;
        return key.has_timestampvalue();
    }
    if (key.objecttype() == miravolt_api::ObjectType_ActionCategory && insideObjectListEditor)
        return false;
    return isRootObjectKey(key);
}

bool isObjectKeyValid(const ObjectKey &key)
{
    if (key.objecttype() == miravolt_api::ObjectType_None)
        return false;
    // The time stamp exception keeps new hierarchy objects valid although isEmptyObjectKey calls
    // them empty; without it isNewItem would be false for them. Other types are valid even as root
    // keys, such as Asset(0).
    if (key.objecttype() == miravolt_api::ObjectType_Hierarchy && isEmptyObjectKey(key) && !key.has_timestampvalue())
        return false;
    return true;
}

bool isNewItem(const ObjectKey &key)
{
    return isObjectKeyValid(key) && key.has_timestampvalue();
}

bool isExistingItem(const ObjectKey &key)
{
    // The root path "/" is a non-empty string and so counts as existing, while the root id 0 does
    // not.
    return isObjectKeyValid(key)
        && ((key.has_int32value() && key.int32value() != 0) || (key.has_stringvalue() && !key.stringvalue().empty()));
}

std::string getContextFromStringPath(const ObjectKey &key)
{
    const std::string &path = key.stringvalue();
    if (path.empty())
        return {};
    const std::size_t first = path.find('/');
    if (first == std::string::npos)
        return {};
    const std::size_t second = path.find('/', first + 1);
    // In "/Filters/Open work" the slashes are at 0 and 8, so 7 characters from position 1 give
    // "Filters". Text before the first slash is ignored, and "/" alone gives "".
    const std::string part = path.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return part == "Asset Types" ? "Types" : part;
}

std::int64_t getValidFilterId(const ObjectKey &key)
{
    const std::string &path = key.stringvalue();
    std::string_view last;
    std::size_t start = 0;
    // Empty parts leave the last one found in place, so "/Filters/42/" still gives 42. At the end
    // of the path find returns npos, and start then moves past the size and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            last = std::string_view(path).substr(start, end - start);
        start = end + 1;
    }
    if (last.empty())
        return 0;
    return parseInteger(last).value_or(0);
}

bool sameObjectKey(const ObjectKey &a, const ObjectKey &b)
{
    // Comparing the cases keeps a key with only a type apart from one with id 0, although both are
    // the root of an id-keyed type.
    if (a.objecttype() != b.objecttype() || a.key_value_case() != b.key_value_case())
        return false;
    switch (a.key_value_case()) {
    case ObjectKey::kInt32Value:
        return a.int32value() == b.int32value();
    case ObjectKey::kStringValue:
        return a.stringvalue() == b.stringvalue();
    case ObjectKey::kTimestampValue:
        return a.timestampvalue().seconds() == b.timestampvalue().seconds() &&
               a.timestampvalue().nanos() == b.timestampvalue().nanos();
    // Neither key has a value, and their types are already known to be equal.
    default:
        return true;
    }
}

bool hasMultipleSelection(const ObjectKey &key)
{
    return multipleSelectionPattern().match(QString::fromStdString(key.stringvalue())).hasMatch();
}

std::vector<std::int64_t> getSelectedIds(const ObjectKey &key)
{
    if (!hasMultipleSelection(key))
        return {};
    const QString text = QString::fromStdString(key.stringvalue());
    std::vector<std::int64_t> ids;
    // "[12, 15, 20]" becomes "12, 15, 20" and is split at the commas; parseInteger trims the
    // blanks. Order and duplicates are kept, and a part that does not parse, such as a number
    // beyond 64 bits, is left out.
    for (const QString &part : text.mid(1, text.size() - 2).split(QLatin1Char(','))) {
        if (const auto id = parseInteger(part.toStdString()))
            ids.push_back(*id);
    }
    return ids;
}

std::optional<ObjectKey> readObjectKey(ObjectType type)
{
    return rootObjectKeyForType(type);
}

} // namespace meta
