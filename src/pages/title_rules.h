#pragma once

// The texts and marks that name an object: the page title, the lock mark of a tab label, the
// label of an object link and the form of the record's link button. Widget-free.

#include "miravolt_software/api_v4/value.pb.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

namespace pages {

// "EmailMergeEditor" gives "Email Merge Editor": words split at case changes, each capitalised.
std::string titleCaseTypeName(miravolt_api::ObjectType type);

struct ObjectTitleInputs {
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    bool recordHasValues = false;
    bool wide = false;
    // The record summary's title.
    std::optional<std::string> summaryTitle;
    // A condition history's title (conditionHistoryTitle), when its inspection date is set.
    std::optional<std::string> conditionHistoryTitle;
};
std::string objectTitleText(const ObjectTitleInputs &inputs);

// The inspection date in the title pattern, after the inspection type's description and ", "
// when the type has one in its code list.
std::string conditionHistoryTitle(const QDateTime &inspectionDate, const std::optional<std::string> &typeDescription);

enum class LockMark { None, BusyAndLock, CompletedCheck, BlinkingLock };
// What a tab label shows before its text: nothing for an unlocked record without a job.
LockMark lockMarkFor(const std::vector<std::string> &lockStatuses, bool jobActive);
// The long-press text of a locked record; none when not locked.
std::optional<std::string> lockStatusText(const std::vector<std::string> &lockStatuses);

// "Asset 12": the sentence-case type name, then the integer id when the key has one.
std::string objectLinkLabel(const miravolt_api::ObjectKey &key);

struct LinkButtonModel {
    enum class Form { Menu, Inline };
    Form form = Form::Inline;
    // The id text without time stamps; empty when there is none.
    std::string idText;
    // The id copied by "Copied ID!" (with time stamps; empty when none).
    std::string copiedId;
    // The menu offers "ID <id>".
    bool offersIdEntry = false;
};
LinkButtonModel linkButtonModel(const miravolt_api::ObjectKey &key, bool showObjectIdsInLists);

} // namespace pages
