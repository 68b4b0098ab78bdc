/*
 * Supplies a command form whose content is complete at construction: the description is built
 * straight from the stored key, message, attributes and group name.
 */
#include "commands/inline_command_record_model.h"

#include "meta/metadata/miravolt_attribute.h"
#include "record/record_form_description.h"

namespace commands {

InlineCommandRecordModel::InlineCommandRecordModel(meta::RecordKey key, meta::MessagePtr command, Attributes attributes,
                                                   std::string groupName)
    : m_key(std::move(key)), m_command(std::move(command)), m_attributes(std::move(attributes)),
      m_groupName(std::move(groupName))
{
}

QCoro::Task<meta::Result<record::RecordFormDescription>> InlineCommandRecordModel::buildRecord()
{
    co_return record::RecordFormDescription::inlineForm(m_key, m_command, m_attributes, m_groupName);
}

QCoro::Task<meta::Result<>> InlineCommandRecordModel::loadImpl()
{
    // Everything the form needs came in through the constructor, so loading ends at once with an
    // empty result.
    co_return meta::Result<>::empty();
}

} // namespace commands
