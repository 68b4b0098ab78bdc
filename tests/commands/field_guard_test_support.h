#pragma once

// What the tests of the guarded fields share: a form field of one attribute, and a fake record
// controller with an object record model of its own, whose attribute set key a changed type or
// category sets.

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/record_controller.h"
#include "record/object_record_model.h"
#include "support/fake_record_controller.h"

#include <memory>
#include <string>

namespace command_testing {

inline meta::Field fieldOf(miravolt_api::ObjectType type, const std::string &path, const std::string &dataType)
{
    const std::string typeName = miravolt_api::ObjectType_Name(type).substr(std::string("ObjectType_").size());
    auto data = std::make_shared<const meta::AttrData>(typeName, path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = dataType}, type);
    return meta::Field(std::make_shared<meta::FormAttribute>(data, "details", attribute, meta::FormAttributeOptions{}));
}

// The fake controller's record with an object record model of its own.
class ControllerWithModel final : public meta::RecordController {
public:
    ControllerWithModel(std::shared_ptr<testing_support::FakeRecordController> fake, meta::RecordKey key)
        : m_fake(std::move(fake)), m_model(std::move(key))
    {
    }
    std::shared_ptr<const meta::RecordState> currentState() const override { return m_fake->currentState(); }
    meta::RecordModel *model() const override { return &m_model; }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return m_fake->formItems(); }
    void markAsDirty(const meta::Field &field, bool dirty) override { m_fake->markAsDirty(field, dirty); }
    bool hasRunningJob() const override { return false; }
    void refresh() override { m_fake->refresh(); }
    int subscribe(std::function<void()> listener) override { return m_fake->subscribe(std::move(listener)); }
    void unsubscribe(int subscription) override { m_fake->unsubscribe(subscription); }
    record::ObjectRecordModel &objectModel() { return m_model; }

private:
    std::shared_ptr<testing_support::FakeRecordController> m_fake;
    mutable record::ObjectRecordModel m_model;
};

} // namespace command_testing
