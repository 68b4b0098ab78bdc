/*
 * Builds a message's field list in two steps: reflection gives the fields it reports as set, then,
 * for proto3 files, singular scalars without presence are added when missing, which brings in
 * those holding zero or an empty string.
 */
#include "wire/forms/form_fields.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>

namespace wire {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

void formFields(const google::protobuf::Message &message, std::vector<const FieldDescriptor *> &fields)
{
    fields.clear();
    const Descriptor *descriptor = message.GetDescriptor();
    message.GetReflection()->ListFields(message, &fields);
    if (descriptor->file()->syntax() != FileDescriptor::SYNTAX_PROTO3)
        return;
    bool added = false;
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        // Message, oneof and other presence fields can tell set from unset, so ListFields alone
        // decides on them.
        if (field->is_repeated() || field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
            || field->containing_oneof() || field->has_presence())
            continue;
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(field);
            added = true;
        }
    }
    // ListFields already sorts by number; only appended fields disturb that order.
    if (added)
        std::sort(fields.begin(), fields.end(),
                  [](const FieldDescriptor *a, const FieldDescriptor *b) { return a->number() < b->number(); });
}

} // namespace wire
