#pragma once

// Field states over fields of the asset form, bound to a fake record controller that takes
// back every state the field states dispatch; settings in memory.

#include "form/number_input_model.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/field_state.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/settings_store.h"
#include "support/fake_record_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

struct AssetFieldOptions {
    std::string formId = "asset_general_information";
    bool hidden = false;
    bool readOnly = false;
    std::shared_ptr<const google::protobuf::Message> attributeSetField;
};

// The Asset attribute of `path` from the shipped object document; the document is read once.
std::shared_ptr<const meta::ObjectAttribute> assetAttribute(const std::string &path);
// A field of an asset form showing that attribute.
meta::Field assetField(const std::string &path, const AssetFieldOptions &options = {});
// The same for an attribute of the asset type.
meta::Field assetTypeField(const std::string &path, const AssetFieldOptions &options = {});
// A field of a form of `type` (asset, asset type, location, action, action category or
// contractor) showing the shipped attribute of `path`.
meta::Field objectTypeField(miravolt_api::ObjectType type, const std::string &path, const AssetFieldOptions &options = {});
// A field of an asset form showing an attribute no shipped document has.
meta::Field formField(std::shared_ptr<const meta::ObjectAttribute> attribute, const AssetFieldOptions &options = {});
std::shared_ptr<const meta::ObjectAttribute> customAssetAttribute(meta::ObjectAttributeData data);

// Callbacks of a number stepper that write each call into `calls` ("increment",
// "decrement(true)", "changed(12)").
form::NumberInputModel::Callbacks recordingNumberCallbacks(std::vector<std::string> &calls);

class FormFixture : public ::testing::Test {
protected:
    FormFixture();
    ~FormFixture() override;

    // The record the controller holds from now on (an existing asset unless `recordKey` says
    // otherwise).
    void setRecord(meta::RecordFieldMap fields);
    // The fixture keeps every field state it made until after the test's widgets are gone.
    std::shared_ptr<meta::FieldState> fieldState(const std::string &path, const AssetFieldOptions &options = {});
    std::shared_ptr<meta::FieldState> fieldState(meta::Field field);
    std::shared_ptr<meta::FieldState> assetTypeFieldState(const std::string &path, const AssetFieldOptions &options = {})
    {
        return fieldState(assetTypeField(path, options));
    }
    // The value of `field`'s type coerced from `payload`.
    static meta::ValuePtr valueOf(const meta::FieldState &field, const meta::LooseValue &payload);
    void setCompactView(bool on);
    // A change made elsewhere (a field command, an undo): the record holds `value` as the
    // pending change of `name`, and the subscribers are told.
    void changeElsewhere(const std::string &name, const meta::ValuePtr &value);

    // The object key of the records setRecord makes.
    miravolt_api::ObjectKey recordKey;
    meta::OlderThanApiVersion previousOlder;
    std::shared_ptr<FakeRecordController> controller;
    ScopedRecordStateFeed feed;
    meta::InMemoryPreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    std::vector<std::shared_ptr<meta::FieldState>> fieldStates;
};

} // namespace testing_support
