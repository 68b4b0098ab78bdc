#pragma once

// The record model of a small command form: a few inline fields of the command message itself,
// in one group; nothing to load.

#include "record/record_model.h"

#include <memory>
#include <string>
#include <vector>

namespace meta {
class MiravoltAttribute;
} // namespace meta

namespace commands {

class InlineCommandRecordModel : public record::RecordModel {
public:
    using Attributes = std::vector<std::shared_ptr<const meta::MiravoltAttribute>>;

    InlineCommandRecordModel(meta::RecordKey key, meta::MessagePtr command, Attributes attributes, std::string groupName);

    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override;

protected:
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    meta::RecordKey m_key;
    meta::MessagePtr m_command;
    Attributes m_attributes;
    std::string m_groupName;
};

} // namespace commands
