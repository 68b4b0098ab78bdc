#pragma once

// The record model behind every open object: it fetches the object's message at every load,
// loads its attribute set and the server's system code lists, and builds the form description
// from the type's form through three field-item transformers (attribute-set filter and
// order, custom input rules, system-list captions), reporting the steps "Record",
// "Attribute Set" and "Prepare".

#include "meta/future/future_value.h"
#include "record/attribute_set.h"
#include "record/record_input_configurations.h"
#include "record/object_record_service.h"
#include "record/record_model.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <functional>
#include <optional>
#include <vector>

namespace record {

class ObjectRecordModel : public RecordModelWithTrackedChanges, public ISubmitChangesModel {
public:
    using MessagePtr = ObjectRecordService::MessagePtr;
    using InitialSource = std::function<QCoro::Task<MessagePtr>(meta::RecordKey key)>;

    explicit ObjectRecordModel(meta::RecordKey recordKey, InitialSource initialSource = {});

    const meta::RecordKey &recordKey() const override { return m_recordKey; }
    QCoro::Task<meta::Result<RecordFormDescription>> buildRecord() override;
    std::vector<RecordCommandEntry> commands() const override;
    // True while an attribute-set key was set since the last build.
    bool reloadRequired() const override { return m_reloadRequired; }

    // The changes a new object's form starts with (ObjectRecordService::applyNew).
    QCoro::Task<meta::ChangeMap> applyNew(meta::RecordKey recordKey, meta::Record record) override;

    MessagePtr recordSource() const;
    // The loaded attribute set, owned by the model until its next load; null while none is loaded.
    const AttributeSetModel *attributeSet() const;
    std::optional<AttributeSetKey> attributeSetKey();
    void setAttributeSetKey(AttributeSetKey key);

protected:
    QCoro::Task<meta::Result<>> loadImpl() override;

private:
    bool supportsAttributeSet() const;
    QCoro::Task<meta::Result<>> loadSteps();

    meta::RecordKey m_recordKey;
    meta::FutureValue<MessagePtr> m_sourceValue;
    std::optional<meta::Result<MessagePtr>> m_sourceResult;
    std::optional<AttributeSetKey> m_attributeSetKey;
    std::optional<meta::Result<AttributeSetModel>> m_attributeSetResult;
    std::optional<meta::Result<RecordFormDescription>> m_formDescriptionResult;
    bool m_reloadRequired = false;
};

// The transformers, each usable alone.
FieldItemTransformer filterByAttributeSet(AttributeSetModel model);
// The custom input rules of `configurations` (first match per field) baked into the form
// attributes of the items: read-only and hidden rules, and a caption from `source` (the loaded
// object message) where the configuration has a caption rewrite and no input builder.
FieldItemTransformer configureCustomFields(RecordInputConfigurationsPtr configurations,
                                           ObjectRecordService::MessagePtr source);
FieldItemTransformer configureFieldsBySystemLists(std::shared_ptr<const std::vector<miravolt_api::CodeList>> lists);

} // namespace record
