#pragma once

// What the record form's tests share: session facts of a server version, the shipped forms,
// an asset entity, and a fake form controller over them with an in-memory preference store.

#include "form/record_form_rules.h"
#include "form/record_form_state.h"
#include "record/record_model.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/runtime/async.h"
#include "meta/settings/in_memory_preference_store.h"
#include "meta/settings/preference_store.h"
#include "meta/settings/settings_store.h"
#include "support/fake_form_controller.h"

#include "shipped_metadata.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <QVersionNumber>

#include <stdexcept>
#include <string>

namespace form_testing {

inline form::FormSessionFacts serverOf(const std::string &version)
{
    form::FormSessionFacts facts;
    facts.atLeast = [server = QVersionNumber::fromString(QString::fromStdString(version))](std::string_view v) {
        return QVersionNumber::compare(server, QVersionNumber::fromString(QString::fromUtf8(v.data(), int(v.size())))) >= 0;
    };
    return facts;
}

inline miravolt_api::ObjectKey objectKey(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

inline const meta::MiravoltFormMeta &shippedForm(const std::string &id)
{
    const meta::MiravoltFormMeta *form = testing_support::shippedMetadata().registry->forms().find(id);
    if (!form)
        throw std::runtime_error(id + " is not shipped");
    return *form;
}

inline std::shared_ptr<miravolt_api::AssetEntity> pumpAsset()
{
    auto asset = std::make_shared<miravolt_api::AssetEntity>();
    asset->set_assetid(3);
    asset->mutable_record()->set_assetdescription("Inlet Pump 1");
    return asset;
}

// A loaded asset form over the shipped "asset_view".
inline std::shared_ptr<testing_support::FakeFormController> assetController(bool loaded = true)
{
    return testing_support::FakeFormController::forObject(objectKey(miravolt_api::ObjectType_Asset, 3), pumpAsset(),
                                                          shippedForm("asset_view"), loaded);
}

// Settings and device preferences in memory for the test's life, and field states that
// count the server as new enough for every field.
struct ScopedFormPreferences {
    ScopedFormPreferences()
        : previous(meta::setPreferencesStore(&store)),
          previousOlder(meta::setOlderThanApiVersion([](const std::string &) { return false; }))
    {
    }
    ~ScopedFormPreferences()
    {
        meta::setPreferencesStore(previous);
        meta::setOlderThanApiVersion(previousOlder);
    }
    meta::InMemoryPreferenceStore store;
    meta::PreferenceStore *previous;
    meta::OlderThanApiVersion previousOlder;
    meta::InMemoryPreferenceStore settingsPreferences;
    meta::ScopedSettingsStore settings{settingsPreferences};
};

// Builds the shipped asset form over the pump asset for a real record controller; a set
// failure fails the build.
class AssetFormModel final : public record::RecordModel {
public:
    struct Control {
        int builds = 0;
        meta::FailurePtr failure;
        // When set, a build waits for it.
        std::optional<meta::Completion<>> gate;
    };

    AssetFormModel(meta::RecordKey key, std::shared_ptr<Control> control) : m_key(std::move(key)), m_control(std::move(control)) {}

    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        const std::shared_ptr<Control> control = m_control;
        ++control->builds;
        if (control->gate)
            co_await *control->gate;
        if (control->failure)
            co_return meta::Result<record::RecordFormDescription>(control->failure);
        const meta::RecordKey key = m_key;
        co_return record::RecordFormDescription::forObjectRecord(key, pumpAsset(), shippedForm("asset_view"));
    }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override { co_return meta::Result<>::empty(); }

private:
    meta::RecordKey m_key;
    std::shared_ptr<Control> m_control;
};

// A server new enough for every field, and no asset header.
inline form::RecordFormState::Services offlineFormServices()
{
    form::RecordFormState::Services services;
    services.sessionFacts = [] { return serverOf("4.4.3"); };
    services.fetchAssetHeader = [](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return std::nullopt;
    };
    return services;
}

} // namespace form_testing
