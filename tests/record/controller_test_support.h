#pragma once

// What the record controller's tests share: a record model whose load and builds the test
// controls, asset records and form descriptions, field states' fields, and a fixture with
// the fake store, a fake network status and a recorder of record errors.

#include "record/controller_seams.h"
#include "record/record_controller.h"
#include "record/record_model.h"

#include "api/network/network_status.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/record_error_sender.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "meta/runtime/store.h"
#include "meta/values/string_value.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_store.h"
#include "support/run_task.h"

#include "form_tree_builders.h"
#include "record_builders.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace controller_testing {

// The builders the record tests share; a test's files then meet one of each in a batch.
using record_testing::assetKey;
using record_testing::assetRecordKey;
using record_testing::text;

inline const std::vector<std::string> &assetFieldNames()
{
    static const std::vector<std::string> names{"AssetDescription", "AssetNumber", "Status", "accessToken"};
    return names;
}

// The stored record of an asset as the server answers it.
inline meta::Record serverRecord(const meta::RecordKey &key, std::string description = "Pump")
{
    return meta::Record(key,
                        std::make_shared<const meta::RecordValue>(
                            meta::RecordFieldMap{{"AssetDescription", text(std::move(description))},
                                                 {"AssetNumber", text("3")},
                                                 {"Status", text("Existing")},
                                                 {"accessToken", text("secret-1")}},
                            key.storageKey()),
                        meta::Revision());
}

// A form field of an asset attribute.
inline meta::Field assetField(const std::string &path)
{
    auto data = std::make_shared<const meta::AttrData>("Asset", path, std::nullopt, std::nullopt, false, false);
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .dataType = "String"},
        miravolt_api::ObjectType_Asset);
    return meta::Field(
        std::make_shared<meta::FormAttribute>(data, "asset_details", attribute, meta::FormAttributeOptions{}));
}

// What the fake model answers and counts; shared by every model a controller makes.
struct ModelControl {
    meta::RecordKey key = assetRecordKey();
    std::string description = "Pump";
    meta::FailurePtr buildFailure;
    std::optional<std::vector<std::string>> lock;
    bool reloadRequired = false;
    bool throwOnLoad = false;
    // While set, load and build wait for the completion.
    std::optional<meta::Completion<>> loadGate;
    std::optional<meta::Completion<>> buildGate;
    int models = 0;
    int loads = 0;
    int builds = 0;
    int destroyed = 0;
};

class FakeModel final : public record::RecordModel {
public:
    FakeModel(meta::RecordKey key, std::shared_ptr<ModelControl> control) : m_key(std::move(key)), m_control(std::move(control))
    {
        ++m_control->models;
    }
    ~FakeModel() override { ++m_control->destroyed; }

    const meta::RecordKey &recordKey() const override { return m_key; }
    bool reloadRequired() const override { return m_control->reloadRequired; }
    // As a field command's late reaction does: the model asks for a new form.
    void askForReload()
    {
        m_control->reloadRequired = true;
        notifyReloadRequired();
    }

    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        const std::shared_ptr<ModelControl> control = m_control;
        ++control->builds;
        if (control->buildGate) {
            const meta::Completion<> gate = *control->buildGate;
            co_await gate;
        }
        if (control->buildFailure)
            co_return meta::Result<record::RecordFormDescription>(control->buildFailure);
        auto message = std::make_shared<miravolt_api::AssetEntity>();
        if (control->lock) {
            for (const std::string &status : *control->lock)
                message->mutable_lock()->add_status(status);
        }
        record_testing::TreeBuilder tree("asset_details");
        tree.fields(tree.root, "General", assetFieldNames());
        const meta::Record stored = serverRecord(m_key, control->description);
        auto items = std::make_shared<record::FormItemCollection>(
            tree.root, [stored](const record::FormFieldData &item) { return stored.originalValue(item.name()); });
        co_return meta::Result<record::RecordFormDescription>::success(
            record::RecordFormDescription(m_key, stored, message, std::move(items)));
    }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override
    {
        const std::shared_ptr<ModelControl> control = m_control;
        ++control->loads;
        if (control->throwOnLoad)
            throw std::runtime_error("the load broke");
        if (control->loadGate) {
            const meta::Completion<> gate = *control->loadGate;
            co_await gate;
        }
        co_return meta::Result<>::empty();
    }

private:
    meta::RecordKey m_key;
    std::shared_ptr<ModelControl> m_control;
};

// Records what the pinned-items store would be asked to do.
class PinRecorder : public meta::StoreBase {
public:
    PinRecorder()
    {
        on(meta::pinAsRecentlyViewed, [this](const meta::PinnedItemPtr &item) { calls.push_back("recent " + item->title.toStdString()); });
        on(meta::setItemAsActive, [this](const meta::PinnedItemPtr &item) { calls.push_back("active " + item->title.toStdString()); });
    }
    std::vector<std::string> calls;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        m_previousSender = meta::setRecordErrorSender([this](const meta::RecordKey &key, const meta::FailurePtr &error) {
            errors.push_back(key.toString() + ": " + error->toString());
        });
        // The controllers ask for the test's field commands at every changed field.
        m_previousCommands = record::setFieldCommandRegistryProvider([this] { return fieldCommands; });
    }

    ~ControllerTest() override
    {
        record::setFieldCommandRegistryProvider(std::move(m_previousCommands));
        record::installJobMonitorFactory({});
        meta::setRecordErrorSender(std::move(m_previousSender));
    }

    // What the controllers find as the field command registry.
    record::FieldCommandRegistry fieldCommands;

    record::RecordServiceWrapper service()
    {
        return record::RecordServiceWrapper([c = control](const meta::RecordKey &key, meta::Duration) {
            return std::make_unique<FakeModel>(key, c);
        });
    }

    // A controller of `key`, its first load settled.
    record::RecordController::Ptr open(const meta::RecordKey &key = assetRecordKey(), bool settle = true)
    {
        control->key = key;
        auto controller = record::RecordController::create(&context, key, service(), &context);
        if (settle)
            testing_support::processPendingEvents();
        return controller;
    }

    record::ObjectRecordState::Ptr held(const record::RecordController &controller)
    {
        return record::ObjectRecordState::cast(controller.heldState());
    }

    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
    std::shared_ptr<ModelControl> control = std::make_shared<ModelControl>();
    std::vector<std::string> errors;
    meta::ConsoleCapture console;

private:
    meta::RecordErrorSender m_previousSender;
    record::FieldCommandRegistryProvider m_previousCommands;
};

} // namespace controller_testing
