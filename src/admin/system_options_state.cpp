/*
 * Loads the Settings record once, derives the cards from it, and turns taps and search text into a
 * selected title and the entries of a shared field filter. Each of these changes ends in the
 * changed signal, after which a listener reads the state again. The load emits recordLoaded before
 * the first changed, or loadFailed alone.
 */
#include "admin/system_options_state.h"

#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "form/shared_field_filter.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/results/err.h"
#include "meta/settings/session_access.h"
#include "record/object_record_service.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QPointer>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace admin {

namespace {

// Fills only the functions the caller left empty, so each one can be replaced on its own and all
// four can later be called without a test.
SystemOptionsState::Services withDefaults(SystemOptionsState::Services services)
{
    if (!services.fetchSettings)
        services.fetchSettings = [] {
            return record::ObjectRecordService::fetchObject(meta::objectKeyFor(miravolt_api::ObjectType_Settings));
        };
    if (!services.formGroups)
        services.formGroups = []() -> std::vector<SettingsFormGroup> {
            try {
                return settingsFormGroups(
                    record::ObjectRecordService::formMetadata(miravolt_api::ObjectType_Settings).tree());
            } catch (const std::exception &error) {
                // Without form metadata the search has nothing to look through, but the page still
                // works. groups() keeps the empty list, so the form is not asked for again.
                meta::consolePrint(std::string("no Settings form to search: ") + error.what());
                return {};
            }
        };
    if (!services.applicationAdmin)
        services.applicationAdmin = [] { return api::isApplicationAdmin(); };
    if (!services.trimDocumentsAvailable)
        services.trimDocumentsAvailable = [] {
            const auto features = meta::sessionAccess().availableFeatures();
            // Missing features count as no TRIM support.
            return api::equalOrNewerThanApiVersion("4.3.4") && features && features->trimdocuments();
        };
    return services;
}

// The class name without its namespaces ("GrpcServiceError").
std::string shortTypeName(const std::type_info &type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the raw type name if demangling fails. The text is copied before the buffer,
    // which the caller must release, is freed.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // For "meta::Err" the last "::" is at 4, so the name starts at 6 and "Err" remains.
    if (const auto colons = name.rfind("::"); colons != std::string::npos)
        name = name.substr(colons + 2);
    return name;
}

} // namespace

std::string settingsFetchFailureLine(const meta::Result<std::shared_ptr<const google::protobuf::Message>> &answer)
{
    // Stays "null" when there is neither a failure nor a message. A failure takes precedence over
    // a value.
    std::string type = "null";
    if (const meta::FailurePtr &failure = answer.error())
        type = shortTypeName(typeid(*failure));
    else if (answer.value() && *answer.value())
        type = (*answer.value())->GetDescriptor()->name();
    return "Failed to fetch SettingsRecord or unexpected result: " + type;
}

SystemOptionsState::SystemOptionsState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(withDefaults(std::move(services)))
    , m_filter(std::make_shared<form::SharedFieldFilter>())
{ }

SystemOptionsState::~SystemOptionsState() = default;

void SystemOptionsState::start()
{
    if (m_started)
        return;
    // Set before loading, so a second call is ignored while the load runs and also after it
    // failed.
    m_started = true;
    load();
}

QCoro::Task<void> SystemOptionsState::load()
{
    // The state can be destroyed while the answer is awaited. The pointer is then null, and no
    // member may be touched.
    QPointer<SystemOptionsState> self(this);
    QCoro::Task<meta::Result<MessagePtr>> fetching = m_services.fetchSettings();
    const meta::Result<MessagePtr> answer = co_await std::move(fetching);
    if (!self)
        co_return;
    // A successful answer holding another message type gives null here and is treated as a
    // failure.
    const auto *settings = answer.isSuccess() && answer.value() && *answer.value()
        ? dynamic_cast<const miravolt_api::SettingsRecord *>(answer.value()->get())
        : nullptr;
    if (!settings) {
        const std::string line = settingsFetchFailureLine(answer);
        meta::consolePrint(line);
        // An answer without an error of its own is reported as a failed precondition carrying the
        // printed line.
        Q_EMIT loadFailed(answer.error()
                ? answer.error()
                : std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, line));
        co_return;
    }
    // Stored before any signal, because views made in response read it through initialRecord().
    m_record = *answer.value();
    // The record's values are the organisation's settings: only its type and the one flag the
    // cards depend on are printed.
    meta::consolePrint("_initialSettingsRecord: " + settings->GetDescriptor()->full_name());
    // An unset flag counts as false.
    const bool useTrim = settings->has_usetrimdocuments() && settings->usetrimdocuments().value();
    meta::consolePrint(std::string("useTrimDocuments: ") + (useTrim ? "true" : "false"));
    Q_EMIT recordLoaded();
    // The availability is asked only if the record's own flag is true.
    m_cards = settingsCards(useTrim && m_services.trimDocumentsAvailable());
    Q_EMIT changed();
}

std::vector<SettingsCard> SystemOptionsState::visibleCards() const
{
    // The administrator role is asked on each call, not stored.
    return m_cards ? visibleSettingsCards(*m_cards, m_services.applicationAdmin()) : std::vector<SettingsCard> {};
}

std::vector<SettingsFormGroup> SystemOptionsState::groups() const
{
    // Read on first use and then kept for the life of the state.
    if (!m_groups)
        m_groups = m_services.formGroups();
    return *m_groups;
}

void SystemOptionsState::setSearchText(const QString &text)
{
    // Ignoring an equal text spares listeners a needless rebuild of the results.
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

QList<QVariantMap> SystemOptionsState::searchResults() const
{
    if (m_searchText.isEmpty())
        return {};
    // Searching only the visible cards keeps out hits under cards this user does not see.
    return searchFields(groups(), visibleCards(), m_searchText);
}

void SystemOptionsState::onSettingCardTap(const QString &title)
{
    QList<QVariantMap> entries = searchFields(groups(), visibleCards(), title, true);
    m_selected = title;
    // The filter must be filled before changed is emitted, since that signal can create the view
    // that receives it.
    m_filter->replace(std::move(entries));
    Q_EMIT changed();
}

void SystemOptionsState::onResultTap(const QVariantMap &entry)
{
    m_selected = entry.value(QStringLiteral("cardTitle")).toString();
    // The search text is kept here; only backToGrid() empties it.
    m_filter->replace({ entry });
    Q_EMIT changed();
}

void SystemOptionsState::backToGrid()
{
    m_filter->clear();
    m_selected = settingsGridTitle;
    // Without this the page would return to the search results instead of the cards.
    m_searchText.clear();
    Q_EMIT changed();
}

} // namespace admin

#include "moc_system_options_state.cpp"
