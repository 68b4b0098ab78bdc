/*
 * Describes a two-field form around the key and command message taken at construction. Neither
 * coroutine awaits anything, so both finish as soon as they are called.
 */
#include "commands/assignment_history_record_model.h"

#include "meta/metadata/form_attribute.h"
#include "record/record_form_description.h"

namespace commands {

AssignmentHistoryRecordModel::AssignmentHistoryRecordModel(meta::RecordKey key, meta::MessagePtr command)
    : m_key(std::move(key)), m_command(std::move(command))
{
}

QCoro::Task<meta::Result<record::RecordFormDescription>> AssignmentHistoryRecordModel::buildRecord()
{
    using meta::FormAttribute;
    const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes{
        FormAttribute::makeInline("AssignDate", miravolt_api::ValueType_DateTime, "Assign Date"),
        FormAttribute::makeInline("Comments", miravolt_api::ValueType_String, "Comments",
                                  {.inputType = "multiline", .length = 255}),
    };
    // The form is built on the caller's command message itself, which is why the attributes are
    // inline ones named after its fields.
    co_return record::RecordFormDescription::inlineForm(m_key, m_command, attributes, " ");
}

QCoro::Task<meta::Result<>> AssignmentHistoryRecordModel::loadImpl()
{
    // There is nothing to fetch, so an empty result ends the load at once.
    co_return meta::Result<>::empty();
}

} // namespace commands
