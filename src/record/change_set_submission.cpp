#include "record/change_set_submission.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <string>

namespace record {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

meta::FailurePtr layoutError(const Message &message, const std::string &what)
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition,
                                             message.GetDescriptor()->full_name() + " " + what);
}

// Copies `value` into the message field `name`; a failure when the field is not a message of
// that type.
meta::FailurePtr setMessageField(Message &message, const std::string &name, const Message &value)
{
    const FieldDescriptor *field = message.GetDescriptor()->FindFieldByName(name);
    if (!field || field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE ||
        field->message_type() != value.GetDescriptor())
        return layoutError(message, "has no field " + name + " of type " + value.GetDescriptor()->full_name());
    message.GetReflection()->MutableMessage(&message, field)->CopyFrom(value);
    return nullptr;
}

} // namespace

meta::Result<ChangeSetMessage> makeChangeSetMessage(const meta::ChangeSet &changeSet,
                                                    const ChangeSetSubmission &submission)
{
    const meta::Result<meta::ChangeSet::MessagePtr> &updated = changeSet.updated();
    if (updated.isFailure())
        return updated.error();
    const meta::Result<meta::ChangeSet::MessagePtr> &original = changeSet.original();
    if (original.isFailure())
        return original.error();

    std::unique_ptr<Message> message = submission.makeMessage();
    if (submission.setIdentity)
        submission.setIdentity(*message);
    const FieldDescriptor *changes = message->GetDescriptor()->FindFieldByName("Changes");
    if (!changes || !changes->is_repeated() || changes->cpp_type() != FieldDescriptor::CPPTYPE_STRING)
        return layoutError(*message, "has no repeated text field Changes");
    for (const std::string &name : changeSet.sentChanges())
        message->GetReflection()->AddString(message.get(), changes, name);
    if (meta::FailurePtr failure = setMessageField(*message, "Updated", **updated.value()))
        return failure;
    if (meta::FailurePtr failure = setMessageField(*message, "Original", **original.value()))
        return failure;
    return meta::Result<ChangeSetMessage>::success(ChangeSetMessage(std::move(message)));
}

QCoro::Task<ChangeSetAnswer> submitChangeSet(meta::ChangeSet changeSet, ChangeSetSubmission submission)
{
    if (changeSet.changes().empty()) {
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        co_return ChangeSetAnswer::success(accepted);
    }
    const meta::Result<ChangeSetMessage> message = makeChangeSetMessage(changeSet, submission);
    if (message.isFailure())
        co_return ChangeSetAnswer(message.error());
    const ChangeSetMessage filled = *message.value();
    QCoro::Task<ChangeSetAnswer> sending = submission.send(filled);
    co_return co_await std::move(sending);
}

miravolt_api::ChangeSetResult createdObjectResult(miravolt_api::ObjectType type, const google::protobuf::Int32Value &id,
                                                  const std::optional<miravolt_api::ObjectKey> &parentObjectKey)
{
    miravolt_api::ChangeSetResult result;
    meta::ObjectKeyParts parts;
    parts.id = id.value();
    *result.mutable_objectkey() = meta::objectKeyFor(type, parts);
    result.set_accepted(true);
    if (parentObjectKey)
        *result.mutable_parentobjectkey() = *parentObjectKey;
    return result;
}

} // namespace record
