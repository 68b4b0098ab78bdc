/*
 * Builds form fields from the attributes of the application's object documents and binds field
 * states over them to one fake record controller. A path is looked up in a registry loaded once
 * per process, formField wraps the attribute with the wanted form id and flags, and fieldState
 * joins the field to the controller. A field missing from the record is added when its state is
 * made, and setRecord replaces the whole record, so setRecord belongs before the fieldState calls
 * of a test.
 */
#include "form_fixture.h"

#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/miravolt_object_meta.h"
#include "meta/metadata/miravolt_object_meta_registry.h"
#include "meta/metadata/object_type_names.h"
#include "meta/records/change.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/values/string_value.h"
#include "support/run_task.h"

namespace testing_support {

namespace {

// The lambda runs on the first call only, so later tests in the process share the loaded registry.
// The callers below use the result of find without a check, so they may ask only for the six types
// listed here.
const meta::MiravoltObjectMetaRegistry &assetRegistry()
{
    static const auto registry = [] {
        std::vector<std::unique_ptr<meta::MiravoltObjectMeta>> metas;
        for (const auto type : {miravolt_api::ObjectType_Asset, miravolt_api::ObjectType_AssetType,
                                miravolt_api::ObjectType_Location, miravolt_api::ObjectType_Action,
                                miravolt_api::ObjectType_ActionCategory, miravolt_api::ObjectType_Contractor})
            metas.push_back(runTask(meta::MiravoltObjectMeta::load(type, meta::AssetBundle::application())));
        return std::make_unique<meta::MiravoltObjectMetaRegistry>(std::move(metas));
    }();
    return *registry;
}

} // namespace

std::shared_ptr<const meta::ObjectAttribute> assetAttribute(const std::string &path)
{
    auto attribute = assetRegistry().find(miravolt_api::ObjectType_Asset)->getAttribute(path);
    // A wrong path throws here with its name, so the test fails at the lookup and not later on a
    // null attribute.
    if (!attribute)
        throw std::invalid_argument("no asset attribute " + path);
    return attribute;
}

meta::Field assetField(const std::string &path, const AssetFieldOptions &options)
{
    return formField(assetAttribute(path), options);
}

meta::Field assetTypeField(const std::string &path, const AssetFieldOptions &options)
{
    auto attribute = assetRegistry().find(miravolt_api::ObjectType_AssetType)->getAttribute(path);
    if (!attribute)
        throw std::invalid_argument("no asset type attribute " + path);
    AssetFieldOptions typed = options;
    // The default form id belongs to an asset form, so it is swapped for that of the asset type.
    // The comparison is by value: a caller who passes asset_general_information explicitly gets
    // asset_type_details too, while another id is kept.
    if (typed.formId == AssetFieldOptions().formId)
        typed.formId = "asset_type_details";
    return formField(attribute, typed);
}

// The form id of the options is kept as it is, so a caller who needs the form of another type sets
// formId itself.
meta::Field objectTypeField(miravolt_api::ObjectType type, const std::string &path, const AssetFieldOptions &options)
{
    auto attribute = assetRegistry().find(type)->getAttribute(path);
    if (!attribute)
        throw std::invalid_argument("no attribute " + path);
    return formField(attribute, options);
}

std::shared_ptr<const meta::ObjectAttribute> customAssetAttribute(meta::ObjectAttributeData data)
{
    return std::make_shared<const meta::ObjectAttribute>(meta::AttributeLookup(), std::move(data),
                                                         miravolt_api::ObjectType_Asset);
}

meta::Field formField(std::shared_ptr<const meta::ObjectAttribute> attribute, const AssetFieldOptions &options)
{
    // Path and object name are read first, because the attribute is moved into the FormAttribute
    // below and is null afterwards.
    const std::string path = attribute->path();
    const std::string object = meta::objectTypeName(attribute->objectType());
    auto data = std::make_shared<const meta::AttrData>(object, path);
    meta::FormAttributeOptions formOptions;
    // A callback is set only for a flag that is on, and it ignores the record, so the field stays
    // hidden or read-only whatever the test changes.
    if (options.hidden)
        formOptions.calculateHidden = [](const meta::Record *) { return true; };
    if (options.readOnly)
        formOptions.calculateReadOnly = [](const meta::Record *) { return true; };
    auto form = std::make_shared<const meta::FormAttribute>(data, options.formId, std::move(attribute),
                                                            std::move(formOptions));
    return meta::Field(form, {}, options.attributeSetField);
}

// The lambdas hold a reference to `calls`, so the vector must outlive the callbacks.
form::NumberInputModel::Callbacks recordingNumberCallbacks(std::vector<std::string> &calls)
{
    return {.onIncrement = [&calls] { calls.push_back("increment"); },
            .onDecrement = [&calls](bool emptied) { calls.push_back(emptied ? "decrement(true)" : "decrement(false)"); },
            .onChanged = [&calls](int value) { calls.push_back("changed(" + std::to_string(value) + ")"); }};
}

// The version check answers false for every version while the fixture lives, and the one it
// replaces is kept for the destructor to put back. The feed is built from the controller, so the
// controller must stay declared before it.
FormFixture::FormFixture()
    : previousOlder(meta::setOlderThanApiVersion([](const std::string &) { return false; })),
      controller(FakeRecordController::withFields({{"Status", std::make_shared<const meta::StringValue>("Existing")}})),
      feed(controller)
{
}

FormFixture::~FormFixture() { meta::setOlderThanApiVersion(previousOlder); }

void FormFixture::setRecord(meta::RecordFieldMap fields)
{
    std::vector<meta::RecordFieldMap::Entry> entries{{"Status", std::make_shared<const meta::StringValue>("Existing")}};
    for (const auto &entry : fields.entries())
        entries.push_back(entry);
    // Only the state of the temporary controller is taken. The fixture's own controller object
    // stays, because the feed and the field states already made hold on to it.
    controller->state = FakeRecordController::withFields(meta::RecordFieldMap(std::move(entries)), recordKey)->state;
}

std::shared_ptr<meta::FieldState> FormFixture::fieldState(const std::string &path, const AssetFieldOptions &options)
{
    return fieldState(assetField(path, options));
}

std::shared_ptr<meta::FieldState> FormFixture::fieldState(meta::Field field)
{
    auto state = std::make_shared<meta::FieldState>(std::move(field), controller);
    fieldStates.push_back(state);
    // Updates need the field in the record: an absent one starts empty.
    const meta::Record &record = controller->state->objectRecord();
    if (!record.fields().containsKey(state->field().name())) {
        std::vector<meta::RecordFieldMap::Entry> entries = record.fields().entries();
        entries.emplace_back(state->field().name(), state->initialValue());
        // The record is replaced in a copy, so whoever still holds the earlier state sees no
        // change in it.
        auto next = TestRecordState::copyOf(controller->state);
        next->record =
            FakeRecordController::withFields(meta::RecordFieldMap(std::move(entries)), recordKey)->state->objectRecord();
        controller->state = next;
    }
    return state;
}

meta::ValuePtr FormFixture::valueOf(const meta::FieldState &field, const meta::LooseValue &payload)
{
    return field.initialValue()->coerceOrNull(payload);
}

void FormFixture::setCompactView(bool on)
{
    meta::setSetting.dispatch(meta::ISettingPtr(meta::showCompactView()->update(on)));
    processPendingEvents();
}

void FormFixture::changeElsewhere(const std::string &name, const meta::ValuePtr &value)
{
    const meta::Record next = controller->state->objectRecord().updated({{name, meta::makeUpdate(value)}});
    // Goes through setState, where setRecord and fieldState assign the state directly.
    controller->setState(controller->state->update(next, {}));
}

} // namespace testing_support
