#pragma once

// The loading side of the object record service: the wire message an open object is built
// from (one Get call per object type, or the message a new object starts from), read from
// the offline copy first while offline mode is active; the empty messages of new objects;
// the form metadata of a type; the documents of an object. Holds no state.

#include "meta/metadata/miravolt_form_meta.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace record {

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
};

} // namespace record
