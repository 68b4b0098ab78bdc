#pragma once

// A loaded record made ready for a form: the record key, the Record of field values, the
// wire message they were read from, and the form's field items in form order.

#include "meta/keys/record_key.h"
#include "meta/metadata/miravolt_attribute.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/records/record.h"
#include "meta/results/result.h"
#include "record/form_items.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/message.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace record {

class RecordFormDescription {
public:
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

    RecordFormDescription(meta::RecordKey recordKey, meta::Record record, MessagePtr message,
                          std::shared_ptr<FormItemCollection> formItems);

    // From the form metadata of an object type: each field's value read from `message`.
    static meta::Result<RecordFormDescription> forObjectRecord(meta::RecordKey recordKey, MessagePtr message,
                                                               const meta::MiravoltFormMeta &meta,
                                                               std::unordered_set<std::string> excludeGroups = {},
                                                               const FieldItemTransformer &transformer = {});
    // From attributes given in code, in one group; the form id is the key's type parameter.
    static meta::Result<RecordFormDescription> inlineForm(
        meta::RecordKey recordKey, MessagePtr message,
        const std::vector<std::shared_ptr<const meta::MiravoltAttribute>> &attributes, const std::string &groupName);
    // From several named attribute lists, each a group of its own.
    static meta::Result<RecordFormDescription> inlineGrouped(
        meta::RecordKey recordKey, MessagePtr message,
        const std::vector<std::vector<std::shared_ptr<const meta::MiravoltAttribute>>> &attributes,
        const std::vector<std::string> &groupNames);

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    const meta::Record &record() const { return m_record; }
    const MessagePtr &message() const { return m_message; }
    // Owned by the description; the record form changes its view state.
    FormItemCollection &formItems() const { return *m_formItems; }

    // The Lock held in the message's field named "lock"; none when the message has no such
    // field, it is unset or holds another message.
    std::optional<miravolt_api::Lock> lock() const;

    // A copy of the message with the record's values (its pending changes committed) written
    // into the fields drawn, and into every other field with a pending change unless its
    // group is excluded or it is hidden. Fields the copy does not take fail the whole build
    // with one `unimplemented` error naming them.
    meta::Result<std::shared_ptr<google::protobuf::Message>> buildMessage() const;

private:
    meta::RecordKey m_recordKey;
    meta::Record m_record;
    MessagePtr m_message;
    std::shared_ptr<FormItemCollection> m_formItems;
};

} // namespace record
