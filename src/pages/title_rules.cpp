/*
 * Builds the texts and marks that name an object from values the caller passes in, without reading
 * a record or a widget itself. Most of the rules are chains of early returns, so the order of the
 * tests sets the priority: moving one changes which title or mark wins. Type names come from the
 * metadata and are respelled here for titles and links.
 */
#include "pages/title_rules.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/values/date_format.h"

#include <QStringList>

#include <cctype>

namespace pages {

std::string titleCaseTypeName(miravolt_api::ObjectType type)
{
    const std::string name = meta::objectTypeName(type);
    std::string title;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A capital starts a word only after a character that is not one, so a run of capitals
        // stays together: "ABTest" becomes "Abtest". The casts to unsigned char matter because the
        // cctype functions are undefined for negative values.
        const bool startsWord = i == 0 || (std::isupper(c) && !std::isupper(static_cast<unsigned char>(name[i - 1])));
        if (startsWord && i > 0)
            title += ' ';
        title += static_cast<char>(startsWord ? std::toupper(c) : std::tolower(c));
    }
    return title;
}

std::string objectTitleText(const ObjectTitleInputs &inputs)
{
    if (inputs.type == miravolt_api::ObjectType_EmailMergeEditor)
        return "Email Merge Editor";
    // Tested after the email merge editor, which therefore has its title even when the record
    // holds no values.
    if (!inputs.recordHasValues)
        return {};
    if (inputs.wide) {
        // A wide condition history without its own title falls through to the type name; the
        // summary title is not used for it.
        if (inputs.type == miravolt_api::ObjectType_ConditionHistory && inputs.conditionHistoryTitle)
            return *inputs.conditionHistoryTitle;
        if (inputs.type != miravolt_api::ObjectType_ConditionHistory && inputs.summaryTitle)
            return *inputs.summaryTitle;
    }
    return titleCaseTypeName(inputs.type);
}

std::string conditionHistoryTitle(const QDateTime &inspectionDate, const std::optional<std::string> &typeDescription)
{
    const std::string date = meta::dateFormatForTitle().format(inspectionDate).toStdString();
    return typeDescription ? *typeDescription + ", " + date : date;
}

LockMark lockMarkFor(const std::vector<std::string> &lockStatuses, bool jobActive)
{
    // An active job comes before the lock, so the busy mark shows even when there are no lock
    // statuses.
    if (jobActive)
        return LockMark::BusyAndLock;
    if (lockStatuses.empty())
        return LockMark::None;
    // One completed status among several is enough: "Locked" and "completed" together give the
    // check mark.
    for (const std::string &status : lockStatuses)
        if (QString::fromStdString(status).contains(QStringLiteral("Completed"), Qt::CaseInsensitive))
            return LockMark::CompletedCheck;
    return LockMark::BlinkingLock;
}

std::optional<std::string> lockStatusText(const std::vector<std::string> &lockStatuses)
{
    if (lockStatuses.empty())
        return std::nullopt;
    std::string text;
    // The separator goes in front of a status once there is text, so "A" and "B" give "A, B" with
    // nothing trailing.
    for (const std::string &status : lockStatuses)
        text += (text.empty() ? "" : ", ") + status;
    return text;
}

std::string objectLinkLabel(const miravolt_api::ObjectKey &key)
{
    std::string label = meta::objectTypeName(key.objecttype(), {.sentenceCase = true});
    // Presence is tested, not the value, so an id of 0 still appears in the label.
    if (key.has_int32value())
        label += " " + std::to_string(key.int32value());
    return label;
}

LinkButtonModel linkButtonModel(const miravolt_api::ObjectKey &key, bool showObjectIdsInLists)
{
    LinkButtonModel model;
    const std::optional<std::string> id = meta::objectKeyIdString(key, false);
    model.idText = id.value_or(std::string());
    model.copiedId = meta::objectKeyIdString(key).value_or(std::string());
    const bool negative = key.has_int32value() && key.int32value() < 0;
    // A negative id forces the menu even when lists show ids: with ids shown, 12 stays inline and
    // -3 gets the menu. With ids hidden, a key without an id text stays inline unless its integer
    // is negative.
    if ((!showObjectIdsInLists && id) || negative) {
        model.form = LinkButtonModel::Form::Menu;
        model.offersIdEntry = id.has_value();
    }
    return model;
}

} // namespace pages
