/*
 * Turns one JSON object into a checked StashEntryInfo and tells a failed load from other record
 * states. The first bad field throws, so a caller gets a whole entry or none. Fields are looked up
 * through member and then checked for their type before use.
 */
#include "store/stash_entry.h"

#include "meta/json/timestamp_json_converter.h"

#include <stdexcept>

namespace store {

namespace {

using Json = nlohmann::ordered_json;

const Json *member(const Json &json, const char *key)
{
    // A JSON null counts as absent, so "title": null leaves the title unset instead of failing as
    // a non-string. The pointer refers into json and must not outlive it.
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const Json &value, const char *key)
{
    if (!value.is_string())
        throw std::invalid_argument(std::string("a stash entry's \"") + key + "\" is no text");
    return value.get<std::string>();
}

} // namespace

StashEntryInfo StashEntryInfo::fromJson(const Json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a stash entry is no JSON object");
    const Json *key = member(json, "recordKey");
    if (!key)
        throw std::invalid_argument("a stash entry without \"recordKey\"");
    const Json *status = member(json, "status");
    if (!status)
        throw std::invalid_argument("a stash entry without \"status\"");
    const auto statusValue = meta::stashItemStatusFromName(text(*status, "status"));
    if (!statusValue)
        throw std::invalid_argument("unknown stash status " + status->dump());
    for (const char *time : {"lastEdit", "createdAt"}) {
        if (const Json *stamp = member(json, time))
            meta::TimestampJsonConverter::fromJson(*stamp);
    }
    StashEntryInfo entry{.recordKey = meta::RecordKey::fromJson(*key), .status = *statusValue};
    // The sync run takes Submitting as a sending cut off before its outcome was recorded, so an
    // unknown name throws rather than passing for no operation.
    if (const Json *op = member(json, "opStatus")) {
        const std::string name = text(*op, "opStatus");
        if (name == "Retrieving")
            entry.opStatus = meta::StashItemOperationStatus::Retrieving;
        else if (name == "Submitting")
            entry.opStatus = meta::StashItemOperationStatus::Submitting;
        else
            throw std::invalid_argument("unknown operation status " + name);
    }
    if (const Json *title = member(json, "title"))
        entry.title = text(*title, "title");
    // Unset when absent, which the sync run reads as false: such an entry is not sent.
    if (const Json *offline = member(json, "isDataOffline")) {
        if (!offline->is_boolean())
            throw std::invalid_argument("a stash entry's \"isDataOffline\" is no boolean");
        entry.isDataOffline = offline->get<bool>();
    }
    return entry;
}

bool loadFailed(const meta::RecordState &state)
{
    // A state without a result has not failed, and is tested first because the result is
    // dereferenced next.
    return state.result() && meta::isGeneralLoadingError(*state.result());
}

} // namespace store
