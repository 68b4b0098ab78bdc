#pragma once

// The loading side of the object record service: the wire message an open object is built
// from (one Get call per object type, or the message a new object starts from), read from
// the offline copy first while offline mode is active; the empty messages of new objects;
// the form metadata of a type; the documents of an object. Holds no state.

#include "meta/keys/record_key.h"
#include "meta/metadata/field.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/records/change_map.h"
#include "meta/records/record.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The messages these declarations name; the files that use them include their headers.
namespace miravolt_api {
class ActionRecordChangeSet;
class AssetInspectionRecordChangeSet;
class AssetRecordChangeSet;
class ChangeSetResult;
class DefectRecordChangeSet;
class Document;
class ExtensionConfiguration;
class RequestRecordChangeSet;
} // namespace miravolt_api

namespace record {

class UiContext;

class ObjectRecordService {
public:
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

    // The object's message, or what a new object starts from (`initialSource`, where its
    // type's row takes one). Offline, the offline copy answers first when it can.
    static QCoro::Task<meta::Result<MessagePtr>> fetchObject(miravolt_api::ObjectKey key,
                                                             MessagePtr initialSource = nullptr);
    // The empty message a stashed new object of `type` is read into; null for other types.
    static MessagePtr getEmptyFetchObject(miravolt_api::ObjectType type);
    // The form registered for the type in the application's metadata. Throws for a type
    // without a registered form, and for a form the metadata does not hold.
    static const meta::MiravoltFormMeta &formMetadata(miravolt_api::ObjectType type);
    static QCoro::Task<meta::Result<std::vector<miravolt_api::Document>>> fetchDocumentList(miravolt_api::ObjectKey key);

    // The object read from the offline copy: a message, the not-implemented failure for
    // what the offline copy does not serve, or nothing when it does not hold the object.
    static QCoro::Task<std::optional<meta::Result<MessagePtr>>> fetchObjectDataFromLocalDB(miravolt_api::ObjectKey key,
                                                                                           MessagePtr initialSource);
    // The stored documents of the object followed by those added offline.
    static QCoro::Task<meta::Result<std::vector<miravolt_api::Document>>> fetchDocumentListInOfflineMode(
        miravolt_api::ObjectKey key);

    // The changes a new object's form starts with: its type's defaults and, on servers
    // "4.4.3" or newer while online, those its New_Form_Load extension answers. Empty for an
    // existing object (financial utilities excepted) and for a record with pending changes.
    // The record's pending changes sent to the server as one change set, with the call of the
    // key's object type; a new object (a key with a creation time) is created. Answers the
    // server's ChangeSetResult, or its failure; Accepted alone without a pending change. A
    // type without a call answers unimplemented. `context` is the screen the save started
    // from (log books ask there, requests and actions send their e-mail from it).
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitPrimaryFormRecord(
        miravolt_api::ObjectKey key, meta::Record record, UiContext *context = nullptr);

    // Per-type submitters (per_type_submission.cpp): the record's pending changes in the type's
    // change set, sent with its update call. Defects, asset inspections, requests, actions
    // and assets are named by their object key from API 4.3.0 and by their id before; their
    // new objects are created from their stash entries (object_creation.cpp).
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitObjectTypeDefectData(
        miravolt_api::ObjectKey key, meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitAssetInspectionData(
        miravolt_api::ObjectKey key, meta::Record record);
    // Requests and actions whose organisation unit changed carry the form's send-e-mail flag
    // (from API 4.1.21); from 4.1.22 the e-mail is sent after the save unless the system sends
    // it itself ("AutoSend").
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitObjectTypeRequestData(
        miravolt_api::ObjectKey key, meta::Record record, UiContext *context = nullptr);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitObjectTypeActionData(
        miravolt_api::ObjectKey key, meta::Record record, UiContext *context = nullptr);
    // From API 4.3.7 the valuation fields are left out of Changes (their values still travel).
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitObjectTypeAssetData(
        miravolt_api::ObjectKey key, meta::Record record);
    // New map views are created with the change set itself; both carry the session's user.
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitMapviewData(miravolt_api::ObjectKey key,
                                                                                    meta::Record record);
    // After the update, offers in `context` to create the actions that fell due, then opens
    // the saved log book's object.
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitObjectTypeLogBookData(
        miravolt_api::ObjectKey key, meta::Record record, UiContext *context = nullptr);
    // The three e-mail templates ("actions", "wo", "requests"), each saved when its subject or
    // text changed.
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitEmailMergeData(miravolt_api::ObjectKey key,
                                                                                       meta::Record record);

    // Creation of new objects (object_creation.cpp), from the change set their submitter
    // built. Assets, actions and defects read their parent and creating command from their
    // stash entry; "Record not found in the local db" without one.
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOfflineCreatedRequest(
        miravolt_api::RequestRecordChangeSet changeSet, bool sendEmail, bool autoSend, UiContext *context,
        meta::Record record, miravolt_api::ObjectKey key);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOfflineCreatedDefect(
        miravolt_api::ObjectKey key, std::string commandId, miravolt_api::ObjectKey parent, meta::Record record,
        miravolt_api::DefectRecordChangeSet changeSet);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOfflineCreatedAction(
        miravolt_api::ObjectKey key, meta::Record record, miravolt_api::ActionRecordChangeSet changeSet);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOfflineCreatedAsset(
        miravolt_api::AssetRecordChangeSet changeSet, meta::Record record, miravolt_api::ObjectKey key);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOfflineCreatedAssetInspection(
        miravolt_api::ObjectKey key, meta::Record record, miravolt_api::AssetInspectionRecordChangeSet changeSet);

    // Functions, organisation units, hierarchies, locations and contractors: existing objects
    // by their id, new ones through the create call (the hierarchical types under the record
    // key's parent, ParentID 0 without one).
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitFunctionData(miravolt_api::ObjectKey key,
                                                                                     meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitOrganisationUnitData(
        miravolt_api::ObjectKey key, meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitHierarchyData(miravolt_api::ObjectKey key,
                                                                                      meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitLocationData(miravolt_api::ObjectKey key,
                                                                                     meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitContractorData(miravolt_api::ObjectKey key,
                                                                                       meta::Record record);
    // Groups, users and the four resource types: existing and new objects alike.
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitGroupData(miravolt_api::ObjectKey key,
                                                                                  meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitUserData(miravolt_api::ObjectKey key,
                                                                                 meta::Record record);
    static QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> submitResourceLibraryData(
        miravolt_api::ObjectKey key, meta::Record record);
    static QCoro::Task<meta::ChangeMap> applyNew(meta::RecordKey recordKey, meta::Record record);
    // The New_Form_Load extension configured for the record's type (and, where candidates
    // name one, its asset type or action category); none when nothing matches.
    static QCoro::Task<std::optional<miravolt_api::ExtensionConfiguration>> getConfiguredExtension(meta::Record record);
    // `changes` with the configured extension's answer put over them. An answer that cannot
    // be read leaves `changes` as they are.
    static QCoro::Task<meta::ChangeMap> appendChangesFromExtension(meta::ChangeMap changes, meta::Record record);
    // The type's change set read from a hook's answer; null for a type without one and for an
    // answer that does not read (`error` then says why).
    static std::unique_ptr<google::protobuf::Message> getChangeSetFromResponse(miravolt_api::ObjectType type,
                                                                               const QString &response,
                                                                               std::string *error = nullptr);
    // The value at a dotted path, a segment also found with its first letter in lower case.
    static std::optional<QJsonValue> extractValue(const QJsonObject &map, const std::string &path);
    // An update of the field with the answered value: dates from ISO 8601 text (or a map's
    // "value"), numbers through their text.
    static meta::ChangePtr mapToChange(const meta::Field &field, const QJsonValue &value);
};

} // namespace record
