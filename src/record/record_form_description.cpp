/*
 * Turns a protobuf message and a form layout into a form description: the field items read from
 * the message, and the record that holds their values. The three factories differ only in the
 * layout and record steps they hand to build, which runs them in order and returns either a
 * complete description or the Err of the step that threw. Going back, buildMessage writes the
 * record's values into a copy of the message the description was built from. Both directions name
 * a field through pathOf, so a value stored under a path is found again under the same one. The
 * message is shared between the description and the functions that read from it, and nothing here
 * writes to it.
 */
#include "record/record_form_description.h"

#include "meta/log/console.h"
#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/form_tree_group.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_value_reader.h"
#include "meta/records/proto_data.h"
#include "meta/records/proto_path.h"
#include "meta/results/stack_trace.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_value_base.h"
#include "meta/values/object_value.h"
#include "meta/values/record_value.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace record {

namespace {

using MessagePtr = RecordFormDescription::MessagePtr;

const std::string formBuildFailure = "bug: an error occurred when building this form using it's metadata";
const std::string recordBuildFailure = "bug: an error occurred when building this form's record using it's data";

// Quiet leaves out only the console line; the Err returned carries the same description and
// exception either way.
enum class Report { Console, Quiet };

// Runs `step`; an exception becomes a failed_precondition Err with `description`.
template <typename T>
meta::Result<T> guarded(const std::function<T()> &step, const std::string &description, Report report)
{
    // Only exceptions derived from std::exception become an Err; anything else thrown, and a null
    // dereference, passes through, so a step must have its preconditions met.
    try {
        return meta::Result<T>::success(step());
    } catch (const std::exception &e) {
        // Captured in the handler, after unwinding, so the trace leads to this call and its
        // callers, not to the place inside the step that threw.
        std::optional<meta::StackTrace> stack = meta::StackTrace::current();
        // Printing has to come before the Err is made, because the stack is moved into it.
        if (report == Report::Console)
            meta::consolePrint(std::string(e.what()) + " " + (stack ? stack->text() : std::string()));
        return meta::Result<T>(
            meta::Err::forException(e, std::move(stack), description, meta::ErrStatusCode::failed_precondition));
    }
}

// The record's name of an item's field: the object attribute's path, else the attribute's.
std::string pathOf(const meta::Field &field)
{
    // The object attribute wins when a field has both. The record is filled and later searched
    // with this function, so a change here must hold for both uses or buildMessage would look up
    // names the record does not have.
    if (const auto object = field.objectAttribute())
        return object->path();
    return field.attribute()->path();
}

// The fields an action's or a request's record holds beside its form's, none of them shown:
// the e-mail flag of a new organisation unit, which the save sends beside the change set (no
// record message has it, so the change set leaves it out), and the assignment note of the new
// unit, which goes in the change set.
void addCarriedFields(miravolt_api::ObjectType type, std::vector<meta::RecordFieldMap::Entry> &entries)
{
    // A form that shows one of these fields itself keeps its own value; the default is added only
    // when no entry has that exact name.
    const auto holds = [&entries](const std::string &name) {
        return std::any_of(entries.begin(), entries.end(), [&name](const auto &entry) { return entry.first == name; });
    };
    const google::protobuf::Descriptor *note = nullptr;
    std::string noteField;
    if (type == miravolt_api::ObjectType_Action) {
        note = miravolt_api::AssignActionOrganisationUnitCommand::descriptor();
        noteField = "NewAssignAction";
    } else if (type == miravolt_api::ObjectType_Request) {
        note = miravolt_api::AssignRequestOrganisationUnitCommand::descriptor();
        noteField = "NewAssignRequest";
    } else {
        // Other types, including the default ObjectType_None, get neither the flag nor the note.
        return;
    }
    if (!holds("sendEmail"))
        entries.emplace_back("sendEmail", std::make_shared<const meta::BooleanValue>(false));
    // The value holds no message, only the descriptor of the command, so the field starts empty
    // but still tells its message type.
    if (!holds(noteField))
        entries.emplace_back(noteField, std::make_shared<const meta::ObjectValue>(nullptr, note));
}

std::shared_ptr<const meta::RecordValue> recordValueOf(const FormItemCollection &items, std::string key,
                                                       miravolt_api::ObjectType type = miravolt_api::ObjectType_None)
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    for (const FormFieldData &item : items.fieldItems()) {
        // An item with a bad attribute stays in the collection and merely gets no entry in the
        // record.
        if (dynamic_cast<const meta::BadAttribute *>(item.field().attribute().get()))
            continue;
        entries.emplace_back(pathOf(item.field()), item.value());
    }
    // Has to follow the loop, since it looks through the form's entries to decide what to add.
    addCarriedFields(type, entries);
    return std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)), std::move(key));
}

// The returned function holds a share of the message, so the collection may keep it and call it
// after the caller has let go of its own pointer.
FormItemCollection::ValueOf readFrom(MessagePtr message)
{
    return [message = std::move(message)](const FormFieldData &item) {
        return meta::getValueFromMessage(message, item.field());
    };
}

// The revision of the message's top-level "Editor" and "EditDate"; empty unless both are
// set.
meta::Revision revisionOf(const google::protobuf::Message &message)
{
    const google::protobuf::Descriptor *descriptor = message.GetDescriptor();
    const google::protobuf::Reflection *reflection = message.GetReflection();
    const google::protobuf::FieldDescriptor *editor = descriptor->FindFieldByName("Editor");
    const google::protobuf::FieldDescriptor *editDate = descriptor->FindFieldByName("EditDate");
    // These checks come before any reflection call, because protobuf aborts the program when
    // HasField is asked of a repeated field or GetString of a field that is not a string. For a
    // field that holds no message, message_type() is null and so differs from the Timestamp
    // descriptor.
    if (!editor || !editDate || editor->is_repeated() || editDate->is_repeated() ||
        editor->type() != google::protobuf::FieldDescriptor::TYPE_STRING ||
        editDate->message_type() != google::protobuf::Timestamp::descriptor())
        return meta::Revision();
    // Both or nothing: a message with an editor but no edit date gives the same empty revision as
    // one with neither.
    if (!reflection->HasField(message, editor) || !reflection->HasField(message, editDate))
        return meta::Revision();
    // A copy of its own, so the revision does not depend on how long the message lives.
    auto stamp = std::make_shared<google::protobuf::Timestamp>();
    stamp->CopyFrom(reflection->GetMessage(message, editDate));
    return meta::Revision(reflection->GetString(message, editor), std::move(stamp));
}

std::vector<meta::Field> fieldsOf(const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> &attributes)
{
    std::vector<meta::Field> fields;
    for (const auto &attribute : attributes)
        fields.emplace_back(attribute);
    return fields;
}

// Differs from recordValueOf in that it keeps items with bad attributes, adds no carried fields,
// names the value by the key's storage key rather than a form id, and leaves the revision empty.
meta::Record inlineRecord(const meta::RecordKey &key, const FormItemCollection &items)
{
    std::vector<meta::RecordFieldMap::Entry> entries;
    for (const FormFieldData &item : items.fieldItems())
        entries.emplace_back(pathOf(item.field()), item.value());
    return meta::Record(key,
                        std::make_shared<const meta::RecordValue>(meta::RecordFieldMap(std::move(entries)),
                                                                  key.storageKey()),
                        meta::Revision());
}


using Items = std::shared_ptr<FormItemCollection>;

// The two guarded steps of every build: the field items, then the record of them.
struct BuildSteps {
    // Both functions may capture the factory's parameters by reference: build calls them before it
    // returns and does not store them.
    std::function<Items()> items;
    std::string itemsFailure;
    std::function<meta::Record(const FormItemCollection &)> record;
    std::string recordFailure;
    Report report;
};

// The record step runs only once the items exist, since it is given them. A failure in either step
// is passed on with its own description, and no half-built description comes out.
meta::Result<RecordFormDescription> build(const meta::RecordKey &recordKey, MessagePtr message, const BuildSteps &steps)
{
    const meta::Result<Items> items = guarded<Items>(steps.items, steps.itemsFailure, steps.report);
    if (items.isFailure())
        return items.castError<RecordFormDescription>();
    const meta::Result<meta::Record> record =
        guarded<meta::Record>([&] { return steps.record(**items.value()); }, steps.recordFailure, steps.report);
    if (record.isFailure())
        return record.castError<RecordFormDescription>();
    // The message is moved only here, after both steps. The factories pass build a copy of their
    // pointer, because their steps still read the original while build runs; moving it in the call
    // would leave those steps a null one.
    return meta::Result<RecordFormDescription>::success(
        RecordFormDescription(recordKey, *record.value(), std::move(message), *items.value()));
}

} // namespace

RecordFormDescription::RecordFormDescription(meta::RecordKey recordKey, meta::Record record, MessagePtr message,
                                             std::shared_ptr<FormItemCollection> formItems)
    : m_recordKey(std::move(recordKey)), m_record(std::move(record)), m_message(std::move(message)),
      m_formItems(std::move(formItems))
{
}

meta::Result<RecordFormDescription> RecordFormDescription::forObjectRecord(meta::RecordKey recordKey,
                                                                           MessagePtr message,
                                                                           const meta::MiravoltFormMeta &meta,
                                                                           std::unordered_set<std::string> excludeGroups,
                                                                           const FieldItemTransformer &transformer)
{
    return build(recordKey, message,
                 {[&] {
                      return std::make_shared<FormItemCollection>(meta.tree(), readFrom(message), transformer,
                                                                  excludeGroups);
                  },
                  formBuildFailure,
                  [&](const FormItemCollection &items) {
                      // The object type is passed on so that actions and requests get their
                      // carried fields. The message must not be null, as revisionOf dereferences
                      // it.
                      return meta::Record(recordKey,
                                          recordValueOf(items, meta.formId(), recordKey.objectKey().objecttype()),
                                          revisionOf(*message));
                  },
                  recordBuildFailure, Report::Console});
}

meta::Result<RecordFormDescription> RecordFormDescription::inlineForm(
    meta::RecordKey recordKey, MessagePtr message,
    const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> &attributes, const std::string &groupName)
{
    return build(recordKey, message,
                 {[&] {
                      // All attributes land in one node, so the form is a single group named
                      // groupName, with no transformer and no excluded groups passed.
                      auto node = std::make_shared<const meta::FormTreeFields>(
                          groupName, nullptr, recordKey.typeParameter(), std::nullopt, fieldsOf(attributes));
                      return std::make_shared<FormItemCollection>(node, readFrom(message));
                  },
                  formBuildFailure, [&](const FormItemCollection &items) { return inlineRecord(recordKey, items); },
                  recordBuildFailure, Report::Console});
}

meta::Result<RecordFormDescription> RecordFormDescription::inlineGrouped(
    meta::RecordKey recordKey, MessagePtr message,
    const std::vector<std::vector<std::shared_ptr<const meta::MiravoltAttribute>>> &attributes,
    const std::vector<std::string> &groupNames)
{
    return build(recordKey, message,
                 {[&] {
                      auto group = std::make_shared<meta::FormTreeGroup>("Completion Details", nullptr,
                                                                         recordKey.typeParameter());
                      // The names decide how many groups there are. With three names and two
                      // attribute lists, at(2) throws and the whole build becomes an Err; with two
                      // names and three lists, the third list is not used.
                      for (std::size_t i = 0; i < groupNames.size(); ++i) {
                          // Without a parent each list is a group of its own.
                          group->append(std::make_shared<const meta::FormTreeFields>(
                              groupNames[i], nullptr, recordKey.typeParameter(), std::nullopt,
                              fieldsOf(attributes.at(i))));
                      }
                      return std::make_shared<FormItemCollection>(group, readFrom(message));
                  },
                  "Failed to build grouped form layout.",
                  [&](const FormItemCollection &items) { return inlineRecord(recordKey, items); },
                  "Failed to build record from grouped form data.", Report::Quiet});
}

// Empty when there is no message, when its type has no single field "lock" of the Lock type, or
// when that field is not set.
std::optional<miravolt_api::Lock> RecordFormDescription::lock() const
{
    if (!m_message)
        return std::nullopt;
    const google::protobuf::FieldDescriptor *field = m_message->GetDescriptor()->FindFieldByName("lock");
    if (!field || field->is_repeated() || field->message_type() != miravolt_api::Lock::descriptor())
        return std::nullopt;
    const google::protobuf::FieldDescriptor *byNumber =
        m_message->GetDescriptor()->FindFieldByNumber(field->number());
    // Without this test an unset lock would come back as a default Lock, which a caller could not
    // tell from a real one.
    if (!m_message->GetReflection()->HasField(*m_message, byNumber))
        return std::nullopt;
    miravolt_api::Lock lock;
    lock.CopyFrom(m_message->GetReflection()->GetMessage(*m_message, byNumber));
    return lock;
}

// Works on a copy and leaves the description as it was, so it can be called again. Needs a
// message, unlike lock(), which accepts none.
meta::Result<std::shared_ptr<google::protobuf::Message>> RecordFormDescription::buildMessage() const
{
    // Values are read from the committed record, while hasChange below is asked of m_record, which
    // still has its pending changes.
    const meta::Record committed = m_record.commit();
    std::shared_ptr<google::protobuf::Message> copy(m_message->New());
    copy->CopyFrom(*m_message);

    const FormItemCollection &items = *m_formItems;
    // One flag per item, by position. With three items, only the first visible, and an edit to the
    // third in a collapsed group, the flags end as true, false, true; the second field keeps what
    // the copied message holds. Carried fields are not items, so they are not written here.
    std::vector<bool> written(items.fieldItems().size(), false);
    for (std::size_t position : items.visibleFieldPositions())
        written[position] = true;
    // An edit made before its group was collapsed or another tab chosen is written too.
    for (std::size_t position = 0; position < written.size(); ++position) {
        const FormFieldData &item = items.fieldItems()[position];
        if (!written[position] && m_record.hasChange(pathOf(item.field())) && !items.isExcludedOrHidden(item))
            written[position] = true;
    }

    std::vector<std::string> ignored;
    for (std::size_t position = 0; position < written.size(); ++position) {
        if (!written[position])
            continue;
        const meta::Field &field = items.fieldItems()[position].field();
        const std::string path = pathOf(field);
        const meta::ValuePtr value = committed.fields()[path];
        // The try covers a single field, so one that throws is noted and the remaining ones are
        // still written.
        try {
            // A date left empty (an unset field reads as the zero instant) goes out unset, not as 1970.
            const bool emptyDate = dynamic_cast<const meta::DateValueBase *>(value.get()) && value->isUnset();
            // A path without a value in the record gives an empty ProtoData too, just like an
            // empty date.
            const meta::ProtoData raw =
                value && !emptyDate ? meta::toProtoData(value->loosePayload()) : meta::ProtoData();
            const auto form = field.formAttribute();
            if (form && form->accessor()) {
                // A field with an accessor is never written by path: without a setter it is passed
                // over and not counted as ignored.
                if (const auto &setter = form->accessor()->setter())
                    (*setter)(*copy, std::any(raw));
                continue;
            }
            const meta::Result<> set = meta::trySetProtoValueForTagName(*copy, path, raw);
            if (set.isFailure()) {
                meta::consolePrint(set.error()->message().value_or(set.error()->toString()));
                ignored.push_back(path);
            }
        } catch (const std::exception &e) {
            meta::consolePrint(path + ": " + e.what());
            ignored.push_back(path);
        }
    }
    // A single ignored field is enough to fail the call. The partly filled copy is then dropped
    // and the caller gets the paths instead, for example "[a, b]".
    if (ignored.empty())
        return meta::Result<std::shared_ptr<google::protobuf::Message>>::success(std::move(copy));
    std::string list;
    for (const std::string &path : ignored)
        list += (list.empty() ? "" : ", ") + path;
    return meta::Result<std::shared_ptr<google::protobuf::Message>>(meta::Err(
        meta::ErrStatusCode::unimplemented,
        "For the " + m_recordKey.toString() + ", the following fields were ignored: [" + list + "]"));
}

} // namespace record
