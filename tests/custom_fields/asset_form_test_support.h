#pragma once

// Open forms of the inputs that read their record model: an object loaded by the real object
// record model with an attribute set of the test's choosing, its field states over a record
// controller that owns the model, takes every published state at once and tells its
// subscribers, and counts its refreshes. Code lists are put into a code field service of the
// test, so that a test decides which lists cost a call.

#include "custom_fields_test_support.h"

#include "api/signin/system_settings_client.h"
#include "meta/records/record_controller.h"
#include "meta/settings/settings_service.h"
#include "meta/settings/system_settings_api.h"
#include "meta/values/code_value.h"
#include "meta/values/object_value.h"
#include "record/code_field_service.h"
#include "record/object_record_model.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/inspection.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/util/time_util.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace custom_fields_testing {

class ModelController final : public meta::RecordController {
public:
    ModelController(std::unique_ptr<record::ObjectRecordModel> model, meta::RecordStatePtr state)
        : m_model(std::move(model)), m_state(std::move(state))
    {
    }

    meta::RecordStatePtr currentState() const override { return m_state; }
    meta::RecordModel *model() const override { return m_model.get(); }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return std::nullopt; }
    void markAsDirty(const meta::Field &, bool) override {}
    bool hasRunningJob() const override { return false; }
    void refresh() override { ++refreshes; }
    int subscribe(std::function<void()> listener) override
    {
        m_subscribers.emplace(m_next, std::move(listener));
        return m_next++;
    }
    void unsubscribe(int subscription) override { m_subscribers.erase(subscription); }
    void publish(meta::RecordStatePtr state) override { set(std::move(state)); }

    void set(meta::RecordStatePtr state)
    {
        m_state = std::move(state);
        const auto subscribers = m_subscribers;
        for (const auto &[id, listener] : subscribers)
            listener();
    }

    int refreshes = 0;

private:
    std::unique_ptr<record::ObjectRecordModel> m_model;
    meta::RecordStatePtr m_state;
    std::map<int, std::function<void()>> m_subscribers;
    int m_next = 1;
};

// One loaded form: a field state per object attribute path (the first item of each).
class LoadedForm {
public:
    LoadedForm(std::unique_ptr<record::ObjectRecordModel> model, const record::RecordFormDescription &description)
    {
        m_controller = std::make_shared<ModelController>(
            std::move(model), std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = 1},
                                                                          description.record(),
                                                                          record::ObjectRecordState::ObjectFields{}));
        for (const record::FormFieldData &item : description.formItems().fieldItems()) {
            const auto object = item.field().objectAttribute();
            if (object && !m_states.contains(object->path()))
                m_states.emplace(object->path(), std::make_unique<meta::FieldState>(item.field(), m_controller));
        }
    }

    meta::FieldState &state(const std::string &path)
    {
        const auto found = m_states.find(path);
        if (found == m_states.end())
            throw std::out_of_range("the form has no field " + path);
        return *found->second;
    }
    ModelController &controller() { return *m_controller; }
    const meta::Record &record() const { return m_controller->currentState()->objectRecord(); }

    // The record with a pending edit of `name`, as an input writes it; the field states hear of it.
    void edit(const std::string &name, meta::ValuePtr value)
    {
        const meta::RecordStatePtr current = m_controller->currentState();
        m_controller->set(
            current->update(current->objectRecord().updated(meta::ChangeMap{{name, meta::makeUpdate(std::move(value))}})));
    }

private:
    std::shared_ptr<ModelController> m_controller;
    std::map<std::string, std::unique_ptr<meta::FieldState>> m_states;
};

inline meta::ValuePtr code(std::int64_t value) { return std::make_shared<const meta::CodeValue>(value); }

// A code list of `items` (code, description, weight; no weight for none).
inline miravolt_api::CodeList codeList(std::int32_t id, const std::string &name,
                                       const std::vector<std::tuple<std::int32_t, std::string, std::optional<double>>> &items)
{
    miravolt_api::CodeList list;
    list.set_codelistid(id);
    list.mutable_codelistname()->set_value(name);
    list.set_description(name);
    int order = 0;
    for (const auto &[codeId, description, weight] : items) {
        miravolt_api::CodeListItem *item = list.add_items();
        item->set_codeid(codeId);
        item->set_codelistid(id);
        item->set_description(description);
        item->set_ordr(order++);
        if (weight)
            item->mutable_weight()->set_value(*weight);
    }
    return list;
}

// The organisation's list "Condition": "Very good" (1) to "Very poor" (5), weighted 1 to 5.
inline miravolt_api::CodeList conditionList()
{
    return codeList(1, "Condition",
                    {{1, "Very good", 1}, {2, "Good", 2}, {3, "Fair", 3}, {4, "Poor", 4}, {5, "Very poor", 5}});
}

// A condition attribute on `listId` (described "Condition"), with `weight` (none for unset).
inline miravolt_api::AttributeSetField conditionField(const std::string &name, std::int32_t listId,
                                                      std::optional<double> weight,
                                                      const std::string &description = "Condition")
{
    miravolt_api::AttributeSetField field;
    field.set_fieldname(name);
    field.set_caption(name);
    auto *value = field.mutable_weightedvalue();
    value->set_codelistid(listId);
    value->set_codelistdescription(description);
    if (weight)
        value->set_weight(*weight);
    return field;
}

inline miravolt_api::AttributeSet attributeSet(std::int32_t id, miravolt_api::ConditionType type,
                                               const std::vector<miravolt_api::AttributeSetField> &fields)
{
    miravolt_api::AttributeSet set;
    set.set_attributeid(id);
    set.set_attributedescription("Pump condition");
    set.set_attributetype(miravolt_api::ObjectType_Asset);
    set.set_conditiontype(type);
    for (const auto &field : fields)
        *set.add_fields() = field;
    return set;
}

// The asset type's attribute columns, as the fixture names them.
inline const std::vector<std::string> &assetAttributeColumns()
{
    static const std::vector<std::string> columns{"Attribute1", "Attribute2", "Attribute3", "Attribute4", "Attribute5"};
    return columns;
}

inline google::protobuf::Timestamp at(const std::string &rfc3339)
{
    google::protobuf::Timestamp timestamp;
    if (!google::protobuf::util::TimeUtil::FromString(rfc3339, &timestamp))
        throw std::invalid_argument("not a time: " + rfc3339);
    return timestamp;
}

// 1 March 2024 at noon UTC: that day east and west of UTC.
inline miravolt_api::InspectionRecord inspection(std::int32_t type = 1)
{
    miravolt_api::InspectionRecord record;
    *record.mutable_inspectiondate() = at("2024-03-01T12:00:00Z");
    record.set_inspector("Dana Reyes");
    record.set_inspectororganisation("Water Services");
    record.mutable_inspectiontype()->set_value(type);
    record.set_inspectionnotes("Drive-end bearing noisy");
    return record;
}

// The fixture's asset 4 "Inlet Pump 2": stored as "Poor" (4), its condition attributes
// holding 1 and 2, and its current inspection.
inline miravolt_api::AssetEntity inletPump2(bool manual = false)
{
    miravolt_api::AssetEntity entity;
    auto *record = entity.mutable_record();
    record->set_assetdescription("Inlet Pump 2");
    record->mutable_condition()->set_value(4);
    record->set_mancalccnd(manual);
    record->mutable_attribute4()->set_value(1);
    record->mutable_attribute5()->set_value(2);
    *entity.mutable_inspection() = inspection();
    return entity;
}

// The fixture's set 2: two condition attributes on "Condition", weighted 1 and 3.
inline miravolt_api::AttributeSet pumpCondition()
{
    return attributeSet(2, miravolt_api::ConditionType_WeightedAverage,
                        {conditionField("Attribute4", 1, 1), conditionField("Attribute5", 1, 3)});
}

class AssetFormTest : public CustomFieldsTest {
protected:
    // System settings are read through the API client, as the program installs it.
    AssetFormTest() : m_previousSettingsApi(meta::setSystemSettingsApi(nullptr)) { api::SystemSettingsClient::install(); }
    ~AssetFormTest() override { meta::setSystemSettingsApi(m_previousSettingsApi); }

    // `entity` (an asset) loaded with `set` as its attribute set and built by the object
    // record model.
    std::unique_ptr<LoadedForm> openAsset(int id, miravolt_api::AssetEntity entity,
                                          std::optional<miravolt_api::AttributeSet> set)
    {
        entity.set_assetid(id);
        if (set)
            entity.mutable_attributeid()->set_value(set->attributeid());
        const meta::RecordKey key = objectKey(miravolt_api::ObjectType_Asset, id);
        reply(entity);
        miravolt_api::GetAttributeSetFieldNamesResponse names;
        auto *columns = names.add_fieldnames();
        columns->set_objecttype(miravolt_api::ObjectType_Asset);
        for (const std::string &column : assetAttributeColumns())
            columns->add_fieldnames(column);
        reply(names);
        miravolt_api::AttributeSetsResult sets;
        if (set)
            *sets.add_attributesets() = *set;
        reply(sets);
        reply(miravolt_api::GetCodeListsResult());
        return openLoaded(key);
    }

    // The object of `key` loaded and built by the object record model over the replies queued.
    std::unique_ptr<LoadedForm> openLoaded(const meta::RecordKey &key)
    {
        auto model = std::make_unique<record::ObjectRecordModel>(key);
        const meta::Result<> loaded = testing_support::runTask(model->load());
        if (loaded.isFailure())
            throw std::runtime_error(loaded.error()->toString());
        meta::Result<record::RecordFormDescription> built = testing_support::runTask(model->buildRecord());
        if (built.isFailure())
            throw std::runtime_error(built.error()->toString());
        const record::RecordFormDescription description = *built.value();
        m_firstCall = calls().calls().size();
        return std::make_unique<LoadedForm>(std::move(model), description);
    }

    // The calls sent since the last form was opened.
    std::vector<testing_support::RecordingChannel::Call> callsSinceOpen() const
    {
        const auto &all = channelCalls();
        return {all.begin() + std::ptrdiff_t(m_firstCall), all.end()};
    }

    const std::vector<testing_support::RecordingChannel::Call> &channelCalls() const
    {
        return const_cast<AssetFormTest *>(this)->calls().calls();
    }

    // Every later call of the test's channel starts counting here.
    void markCalls() { m_firstCall = calls().calls().size(); }

    // A request of the calls since the mark, decoded.
    template <typename Message>
    Message requestSinceOpen(std::size_t index)
    {
        return request<Message>(m_firstCall + index);
    }

    record::CodeFieldService codes;

private:
    meta::SystemSettingsApi *m_previousSettingsApi;
    std::size_t m_firstCall = 0;
};

// An asset form whose organisation has "MaxCode" 5 and whose code field service holds the
// list "Condition".
class AssetConditionTest : public AssetFormTest {
protected:
    AssetConditionTest()
    {
        systemSettings({{"MaxCode", "5"}});
        codes.model().putList(conditionList());
    }
};

} // namespace custom_fields_testing
