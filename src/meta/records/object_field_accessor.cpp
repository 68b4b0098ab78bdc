/*
 * Finds the loaded form's item that has the wanted name and message type and opens a new field
 * state for it on the same controller.
 */
#include "meta/records/object_field_accessor.h"

#include <stdexcept>

namespace meta {

std::unique_ptr<FieldState> lookupObjectFieldState(const std::shared_ptr<RecordController> &controller,
                                                   const std::string &fieldName,
                                                   const google::protobuf::Descriptor &type)
{
    if (const auto items = controller->formItems()) {
        for (const FormFieldData &item : *items) {
            if (!item.value || item.name != fieldName)
                continue;
            // Kept in a local because `message` points into it.
            const LooseValue payload = item.value->loosePayload();
            const auto *message = std::get_if<WireMessage>(&payload);
            // Descriptors are compared by address, so an equally named type from another
            // descriptor pool does not match.
            if (message && *message && (*message)->GetDescriptor() == &type)
                return std::make_unique<FieldState>(item.field, controller);
        }
    }
    throw std::invalid_argument("the form has no field " + fieldName + " holding a " + type.name());
}

} // namespace meta
