#pragma once

// What the tests of the custom record fields in the client share: the wiring of the record forms
// (the session's version gates and valuation permission, the custom input registry and the
// system settings client), a date picker that answers one day, and the showing of a page's tab.

#include "object_page_steps.h"
#include "api/signin/system_settings_client.h"
#include "custom_fields/record_input_registry.h"
#include "form/date_time_picker.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/records/record_controller.h"
#include "meta/settings/system_settings_api.h"
#include "meta/values/api_version_gate.h"
#include "pages/object_page.h"
#include "record/field_services.h"
#include "widgets/tabs/tab_controller.h"

#include "../lists/wait_until.h"

#include <QDate>

#include <string>

namespace app_testing {

// What the client's wiring installs for the record forms: the session's version gates and
// valuation permission, and the custom input registry.
class CustomFieldWiring {
public:
    CustomFieldWiring()
        : m_gate(meta::setApiVersionGate({})), m_olderThan(meta::setOlderThanApiVersion({})),
          m_session(meta::setFieldSessionProvider({})), m_settingsApi(meta::setSystemSettingsApi(nullptr))
    {
        record::installFieldServices();
        custom_fields::installRecordInputRegistry();
        api::SystemSettingsClient::install();
    }
    ~CustomFieldWiring()
    {
        meta::setSystemSettingsApi(m_settingsApi);
        record::installRecordInputConfigurations(m_registry);
        meta::setApiVersionGate(m_gate);
        meta::setOlderThanApiVersion(m_olderThan);
        meta::setFieldSessionProvider(m_session);
    }
    CustomFieldWiring(const CustomFieldWiring &) = delete;
    CustomFieldWiring &operator=(const CustomFieldWiring &) = delete;

private:
    record::RecordInputConfigurationsPtr m_registry = record::recordInputConfigurations();
    meta::ApiVersionGate m_gate;
    meta::OlderThanApiVersion m_olderThan;
    meta::FieldSessionProvider m_session;
    meta::SystemSettingsApi *m_settingsApi;
};

// The date picker of the window: it answers every date request with `day`.
class PickingDay final : public form::DateTimePickerService {
public:
    explicit PickingDay(QDate day) : m_day(day) {}
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest request) override
    {
        initial = request.initial;
        co_return m_day;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }

    QDate initial;

private:
    QDate m_day;
};

} // namespace app_testing
