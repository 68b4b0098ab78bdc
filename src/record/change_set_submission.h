#pragma once

// The steps every save of an object's primary form shares: the record's pending changes made
// into the type's wire change set (Changes, Original, Updated, the object's identity) and
// sent with one call, and the answer of a create call turned into the new object's key.

#include "api/signin/current_api_client.h"
#include "meta/records/change_set.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <google/protobuf/message.h>
#include <google/protobuf/wrappers.pb.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace record {

using ChangeSetAnswer = meta::Result<miravolt_api::ChangeSetResult>;
using ChangeSetMessage = std::shared_ptr<const google::protobuf::Message>;

struct ChangeSetSubmission {
    // A new, empty change-set message of the type.
    std::function<std::unique_ptr<google::protobuf::Message>()> makeMessage;
    // Sets the object's identity (integer id or object key) and any field of the type's own.
    std::function<void(google::protobuf::Message &message)> setIdentity;
    // Sends the filled change set with the type's call.
    std::function<QCoro::Task<ChangeSetAnswer>(ChangeSetMessage message)> send;
};

// The filled change-set message: "Changes" the names changeSet sends (fields whose path the
// record message lacks left out), "Updated" and "Original" its messages, the identity set,
// "LastEdit" left empty. The failure of either message is the answer.
meta::Result<ChangeSetMessage> makeChangeSetMessage(const meta::ChangeSet &changeSet,
                                                    const ChangeSetSubmission &submission);

// The common steps: without a pending change, Accepted alone and no call; else the filled
// change set sent once and its answer passed on as it came back.
QCoro::Task<ChangeSetAnswer> submitChangeSet(meta::ChangeSet changeSet, ChangeSetSubmission submission);

// The send step of a change set of type M over one unary call of the API: `call` takes the
// API and the message and answers the call's task; it is captureless, so nothing with a
// destructor is copied into the await.
template <typename M, typename Call>
QCoro::Task<ChangeSetAnswer> sendChangeSet(ChangeSetMessage message, Call call)
{
    const M request = static_cast<const M &>(*message);
    co_return co_await api::currentApiClient().call([&request, &call](const api::Api &api) { return call(api, request); });
}

template <typename M, typename Call>
std::function<QCoro::Task<ChangeSetAnswer>(ChangeSetMessage)> changeSetCall(Call call)
{
    return [call](ChangeSetMessage message) { return sendChangeSet<M>(std::move(message), call); };
}

// The answer of a create call: the new object's key (objectKeyFor the type and the id),
// Accepted, and the parent key when given.
miravolt_api::ChangeSetResult createdObjectResult(miravolt_api::ObjectType type, const google::protobuf::Int32Value &id,
                                                  const std::optional<miravolt_api::ObjectKey> &parentObjectKey = std::nullopt);

} // namespace record
