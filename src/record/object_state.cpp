#include "record/object_state.h"

#include "record/object_state_title.h"
#include "record/state_json.h"

#include "meta/keys/object_key.h"
#include "meta/results/errors.h"
#include "meta/text/timestamp_format.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <cctype>
#include <stdexcept>

namespace record {

using meta::RecordStatePtr;
using meta::StashItemStatus;
using namespace state_json;

namespace {


// The lastEdit rule: kept while the record has pending changes, else the revision's date.
meta::TimestampPtr lastEditFor(const meta::Record &record, const meta::TimestampPtr &lastEdit)
{
    return record.changes().empty() ? record.revision().editDate() : lastEdit;
}

const meta::ChangePtr &noChange()
{
    static const meta::ChangePtr none = meta::makeNoChange();
    return none;
}

// The dirty changes of an update from `before` to `after`. Record::updated keeps the names
// already pending in their places, so the two maps are walked side by side while their names
// agree, and looked up by name only after that.
std::optional<DirtyChanges> calculateDirtyChanges(const meta::Record &before, const meta::Record &after)
{
    const meta::ChangeMap &old = before.changes();
    const meta::ChangeMap &next = after.changes();
    DirtyChanges dirty;
    const auto consider = [&](const std::string &name, const meta::ChangePtr &original, const meta::ChangePtr &update) {
        const meta::ChangePtr &from = original ? original : noChange();
        const meta::ChangePtr &to = update ? update : noChange();
        if (from != to && !(*from == *to))
            dirty.emplace_back(name, DirtyChange{from, to});
    };
    const auto &oldEntries = old.entries();
    const auto &newEntries = next.entries();
    std::size_t aligned = 0;
    while (aligned < oldEntries.size() && aligned < newEntries.size() &&
           oldEntries[aligned].first == newEntries[aligned].first) {
        consider(oldEntries[aligned].first, oldEntries[aligned].second, newEntries[aligned].second);
        ++aligned;
    }
    for (std::size_t k = aligned; k < oldEntries.size(); ++k)
        consider(oldEntries[k].first, oldEntries[k].second, next[oldEntries[k].first]);
    for (std::size_t k = aligned; k < newEntries.size(); ++k) {
        if (!old.contains(newEntries[k].first))
            consider(newEntries[k].first, nullptr, newEntries[k].second);
    }
    if (dirty.empty())
        return std::nullopt;
    return dirty;
}

Json lockJson(const std::shared_ptr<const miravolt_api::Lock> &lock)
{
    return messageJson(lock.get());
}

std::shared_ptr<const miravolt_api::Lock> lockFromJson(const Json &json)
{
    if (json.is_null())
        return nullptr;
    auto lock = std::make_shared<miravolt_api::Lock>();
    mergeMessage(json, *lock);
    return lock;
}

Json dirtyChangesJson(const std::optional<DirtyChanges> &dirty)
{
    if (!dirty)
        return nullptr;
    Json json = Json::object();
    for (const auto &[name, change] : *dirty)
        json[name] = Json{{"original", change.original->toJson()}, {"update", change.update->toJson()}};
    return json;
}

std::optional<DirtyChanges> dirtyChangesFromJson(const Json &json)
{
    if (json.is_null())
        return std::nullopt;
    if (!json.is_object())
        throw std::invalid_argument("a record state's \"dirtyChanges\" is no object");
    DirtyChanges dirty;
    for (const auto &[name, change] : json.items()) {
        dirty.emplace_back(name, DirtyChange{meta::Change::fromJson(required(change, "original")),
                                             meta::Change::fromJson(required(change, "update"))});
    }
    if (dirty.empty())
        return std::nullopt;
    return dirty;
}

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether `text` holds `word` with no letter or digit right before or after it.
bool containsWord(const std::string &text, const std::string &word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool endsWord = end == text.size() || !isWordCharacter(text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

ObjectRecordState::ObjectRecordState(meta::RecordStateFields fields, meta::Record record, ObjectFields objectFields)
    : RecordState(std::move(fields)), m_record(std::move(record)), m_object(std::move(objectFields))
{
    if (m_object.dirtyChanges && m_object.dirtyChanges->empty())
        m_object.dirtyChanges.reset();
}

ObjectRecordState::Ptr ObjectRecordState::notLoaded(const meta::RecordKey &key)
{
    return std::make_shared<const ObjectRecordState>(meta::RecordStateFields{}, meta::Record::empty(key));
}

bool ObjectRecordState::loaded() const
{
    return m_record.fields().size() > 0;
}

std::shared_ptr<const miravolt_api::Lock> ObjectRecordState::lock() const
{
    if (op())
        return RecordState::lock();
    return m_object.recordLock;
}

std::optional<std::string> ObjectRecordState::title() const
{
    if (!loaded())
        return std::nullopt;
    if (auto computed = objectStateTitle(*this))
        return computed;
    return storedTitle();
}

meta::StashItemStatus ObjectRecordState::noErrorStatus() const
{
    return m_record.changes().empty() ? StashItemStatus::CacheUnmodifiedForLater
                                      : StashItemStatus::SavedModifiedForLater;
}

meta::StashItemStatus ObjectRecordState::unstashedOrNoErrorStatus() const
{
    return status() == StashItemStatus::NotStashed ? StashItemStatus::NotStashed : noErrorStatus();
}

RecordStatePtr ObjectRecordState::update(meta::Record next, UpdateOptions options) const
{
    meta::RecordStateFields fields{.i = i() + 1, .status = status(), .lastEdit = lastEditFor(next, lastEdit())};
    if (options.keepResult) {
        fields.result = result();
        fields.resultReceivedAt = resultReceivedAt();
    }
    ObjectFields objectFields{.conflictingRevision = m_object.conflictingRevision,
                              .conflictingRecord = m_object.conflictingRecord,
                              .recordLock = m_object.recordLock,
                              .dirtyChanges = options.markAsDirty ? calculateDirtyChanges(m_record, next)
                                                                  : std::nullopt};
    return std::make_shared<const ObjectRecordState>(std::move(fields), std::move(next), std::move(objectFields));
}

RecordStatePtr ObjectRecordState::update(const RecordUpdate &next, UpdateOptions options) const
{
    return update(next(*this), options);
}

RecordStatePtr ObjectRecordState::setStashedState(StashItemStatus status,
                                                  std::optional<meta::Revision> conflictingRevision,
                                                  std::optional<meta::StateResult> result,
                                                  meta::TimestampPtr resultReceivedAt) const
{
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_fields.status = status;
    successor->m_fields.op.reset();
    successor->m_object.conflictingRecord.reset();
    successor->m_object.conflictingRevision = std::move(conflictingRevision);
    if (result && meta::serviceUnavailable(*result)) {
        successor->m_fields.resultReceivedAt = currentTimestamp();
    } else {
        successor->m_fields.lastEdit = lastEditFor(m_record, m_fields.lastEdit);
        successor->m_fields.resultReceivedAt = std::move(resultReceivedAt);
    }
    successor->m_fields.result = std::move(result);
    return successor;
}

RecordStatePtr ObjectRecordState::commit(meta::Revision revision, std::optional<meta::RecordKey> recordKey) const
{
    const auto updated = cast(update(m_record.commit(std::move(revision), std::move(recordKey))));
    return updated->setStashedState(StashItemStatus::CacheUnmodifiedForLater);
}

RecordStatePtr ObjectRecordState::clearDirtyChanges(bool keepRecord) const
{
    if (!m_object.dirtyChanges)
        return shared_from_this();
    if (keepRecord)
        return update(m_record);
    meta::ChangeMap restore;
    for (const auto &[name, change] : *m_object.dirtyChanges)
        restore.set(name, change.original);
    return update(m_record.updated(restore));
}

RecordStatePtr ObjectRecordState::markAsDeleted() const
{
    if (status() == StashItemStatus::Deleted)
        return shared_from_this();
    return std::make_shared<const ObjectRecordState>(
        meta::RecordStateFields{.i = i() + 1, .status = StashItemStatus::Deleted}, m_record);
}

RecordStatePtr ObjectRecordState::stashWorkingCopy() const
{
    return setStashedState(noErrorStatus(), std::nullopt, result(), resultReceivedAt());
}

RecordStatePtr ObjectRecordState::unstash(bool checkout) const
{
    if (status() == StashItemStatus::NotStashed && !checkout)
        return shared_from_this();
    auto successor = copy();
    successor->m_fields.i = checkout ? 1 : i() + 1;
    successor->m_fields.status = StashItemStatus::NotStashed;
    successor->m_fields.lastEdit = lastEditFor(m_record, m_fields.lastEdit);
    successor->m_fields.op.reset();
    return successor;
}

RecordStatePtr ObjectRecordState::setActiveOpState(std::optional<meta::OpState> op) const
{
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_fields.status = StashItemStatus::NotStashed;
    successor->m_fields.op = std::move(op);
    return successor;
}

RecordStatePtr ObjectRecordState::clearResult(bool ifError) const
{
    if (!result() || (ifError && !result()->isFailure()))
        return shared_from_this();
    return setStashedState(unstashedOrNoErrorStatus());
}

RecordStatePtr ObjectRecordState::withResultValue(meta::MessagePtr value) const
{
    const StashItemStatus next = status() == StashItemStatus::NotStashed ? StashItemStatus::NotStashed : noErrorStatus();
    return setStashedState(next, std::nullopt, meta::StateResult::success(std::move(value)), currentTimestamp());
}

RecordStatePtr ObjectRecordState::pendingConnectivity(meta::FailurePtr failure) const
{
    return setStashedState(StashItemStatus::PendingNetworkConnectivity, std::nullopt,
                           meta::StateResult(std::move(failure)), currentTimestamp());
}

RecordStatePtr ObjectRecordState::businessRuleViolation(meta::FailurePtr failure) const
{
    return setStashedState(StashItemStatus::BusinessRuleViolationOrServerFailure, std::nullopt,
                           meta::StateResult(std::move(failure)), currentTimestamp());
}

RecordStatePtr ObjectRecordState::setRecordLock(std::shared_ptr<const miravolt_api::Lock> lock) const
{
    auto successor = copy();
    ++successor->m_fields.i;
    successor->m_object.recordLock = std::move(lock);
    return successor;
}

RecordStatePtr ObjectRecordState::setConflictingRevision(meta::Revision revision) const
{
    return setStashedState(StashItemStatus::ChangeConflict, std::move(revision));
}

RecordStatePtr ObjectRecordState::updateRecordKey(meta::RecordKey key) const
{
    auto successor = copy();
    successor->m_record = m_record.withRecordKey(std::move(key));
    return successor;
}

nlohmann::ordered_json ObjectRecordState::toJson() const
{
    Json json = Json::object();
    json["i"] = i();
    json["status"] = meta::stashItemStatusName(status());
    json["lastEdit"] = timestampJson(lastEdit());
    json["op"] = opJson(op());
    json["result"] = resultJson(result());
    json["resultReceivedAt"] = timestampJson(resultReceivedAt());
    json["record"] = m_record.toJson();
    json["conflictingRevision"] = m_object.conflictingRevision ? m_object.conflictingRevision->toJson() : Json(nullptr);
    json["conflictingRecord"] = m_object.conflictingRecord ? m_object.conflictingRecord->toJson() : Json(nullptr);
    json["recordLock"] = lockJson(m_object.recordLock);
    json["dirtyChanges"] = dirtyChangesJson(m_object.dirtyChanges);
    json["title"] = titleJson(title());
    return json;
}

ObjectRecordState::Ptr ObjectRecordState::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a record state is no JSON object");
    meta::RecordStateFields fields{.i = counterFromJson(json),
                                   .status = statusFromJson(json),
                                   .lastEdit = timestampFromJson(member(json, "lastEdit")),
                                   .op = opFromJson(member(json, "op")),
                                   .result = resultFromJson(member(json, "result")),
                                   .resultReceivedAt = timestampFromJson(member(json, "resultReceivedAt"))};
    meta::Record record = meta::Record::fromJson(required(json, "record"));
    ObjectFields objectFields;
    if (const Json &revision = member(json, "conflictingRevision"); !revision.is_null())
        objectFields.conflictingRevision = meta::Revision::fromJson(revision);
    if (const Json &conflicting = member(json, "conflictingRecord"); !conflicting.is_null())
        objectFields.conflictingRecord = meta::Record::fromJson(conflicting);
    objectFields.recordLock = lockFromJson(member(json, "recordLock"));
    objectFields.dirtyChanges = dirtyChangesFromJson(member(json, "dirtyChanges"));
    auto state = std::make_shared<const ObjectRecordState>(std::move(fields), std::move(record), std::move(objectFields));
    state->setTitle(titleFromJson(member(json, "title")));
    return state;
}

std::string ObjectRecordState::toString() const
{
    const std::string edited = lastEdit() ? meta::formatTimestamp(*lastEdit()).toStdString() : "null";
    return "ObjectRecordState(" + recordKey().toString() + ", " + std::to_string(i()) + ", " +
           m_record.revision().toString() + ", " + meta::stashItemStatusText(status()) + ", " + edited +
           ", changes=" + std::to_string(m_record.changes().size()) + " err=" + failureText(result()) + ")";
}

bool errorIsNotFound(const miravolt_api::ObjectKey &key, const meta::Failure &failure)
{
    if (meta::notFound(failure))
        return true;
    const std::optional<std::string> id = meta::objectKeyIdString(key);
    if (!id || id->empty())
        return false;
    std::string typeName = miravolt_api::ObjectType_Name(key.objecttype());
    constexpr std::string_view prefix = "ObjectType_";
    if (typeName.rfind(prefix, 0) == 0)
        typeName.erase(0, prefix.size());
    const std::string text = meta::Errors::displayValue(failure);
    return text.find("no " + typeName) != std::string::npos && containsWord(text, *id);
}

} // namespace record
