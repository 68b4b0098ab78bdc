#pragma once

// What the tests of the registry's rules share: the application's metadata, the registry
// installed, a signed-in session of a chosen API version whose calls a recording channel
// answers, the organisation's system settings put in their cache, and open forms: objects
// loaded and built by the real object record model, shown as field states over a controller
// whose state a fake record store holds, so that the rules find the record's lock there.

#include "custom_fields/record_input_registry.h"

#include "api/helpers/financial_utilities.h"
#include "api/session/version_gates.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/records/field_state.h"
#include "meta/settings/settings_service.h"
#include "meta/values/boolean_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/record_value.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/values/string_value.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/records/record_controller.h"
#include "meta/values/api_version_gate.h"
#include "record/field_services.h"
#include "record/object_record_model.h"
#include "record/object_state.h"
#include "support/fake_record_controller.h"
#include "support/fake_record_store.h"

#include "record_test_support.h"

#include "form/local_date_time.h"

#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace custom_fields_testing {

inline meta::RecordKey objectKey(miravolt_api::ObjectType type, int id,
                                 std::optional<miravolt_api::ObjectKey> parent = std::nullopt)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}), std::nullopt,
                           std::move(parent));
}

// `entity` with a lock of `statuses`; none for an empty list.
template <typename Entity>
Entity locked(Entity entity, const std::vector<std::string> &statuses)
{
    if (!statuses.empty()) {
        for (const std::string &status : statuses)
            entity.mutable_lock()->add_status(status);
    }
    return entity;
}

inline meta::ValuePtr enumeration(std::int64_t value) { return std::make_shared<const meta::EnumerationValue>(value); }
inline meta::ValuePtr integer(std::int64_t value) { return std::make_shared<const meta::IntegerValue>(value); }
inline meta::ValuePtr flag(bool value) { return std::make_shared<const meta::BooleanValue>(value); }
inline meta::ValuePtr text(std::string value) { return std::make_shared<const meta::StringValue>(std::move(value)); }

// A due date of asset 3: the standard inspection and, when given, its next inspection day.
inline miravolt_api::InspectionDueDateDetails dueDate(int id, const std::string &description, std::optional<QDate> next)
{
    miravolt_api::InspectionDueDateDetails entry;
    entry.mutable_standardinspectionid()->set_value(id);
    entry.mutable_standardinspectiondescription()->set_value(description);
    entry.mutable_assetid()->set_value(3);
    if (next)
        *entry.mutable_nextinspectiondate() = form::LocalDateTime::utcMidnight(*next).timestampValue();
    return entry;
}

// A window holding inputs in a column; `show` adds the last one and shows the window.
class Window {
public:
    explicit Window(QSize size = QSize(1000, 300))
    {
        root.resize(size);
        layout = new QVBoxLayout(&root);
    }
    void show(QWidget *input)
    {
        layout->addWidget(input);
        layout->addStretch(1);
        root.show();
        testing_support::processPendingEvents();
    }

    QWidget root;
    QVBoxLayout *layout;
};

// One loaded object's form: a field state per field item (by path) over a controller whose
// state the fake store holds as the record's active copy.
class OpenForm {
public:
    // The record's lock is the one its message carried when it was loaded.
    OpenForm(const record::RecordFormDescription &description, testing_support::FakeRecordStore &store)
        : m_store(store), m_controller(std::make_shared<testing_support::FakeRecordController>())
    {
        std::shared_ptr<const miravolt_api::Lock> lock;
        if (const std::optional<miravolt_api::Lock> held = description.lock())
            lock = std::make_shared<const miravolt_api::Lock>(*held);
        put(std::make_shared<record::ObjectRecordState>(meta::RecordStateFields{.i = 1}, description.record(),
                                                        record::ObjectRecordState::ObjectFields{.recordLock = lock}));
        for (const record::FormFieldData &item : description.formItems().fieldItems()) {
            const auto object = item.field().objectAttribute();
            if (object && !m_states.contains(object->path()))
                m_states.emplace(object->path(), std::make_unique<meta::FieldState>(item.field(), m_controller));
        }
    }

    bool has(const std::string &path) const { return m_states.contains(path); }
    meta::FieldState &state(const std::string &path)
    {
        const auto found = m_states.find(path);
        if (found == m_states.end())
            throw std::out_of_range("the form has no field " + path);
        return *found->second;
    }
    // A second field state of `path` over the same controller, as a preview dialog shows it.
    std::unique_ptr<meta::FieldState> previewState(const std::string &path)
    {
        return std::make_unique<meta::FieldState>(state(path).field(), m_controller, true);
    }
    bool readOnly(const std::string &path) { return state(path).readOnly(); }
    bool hidden(const std::string &path) { return state(path).hidden(); }
    std::string caption(const std::string &path) { return state(path).field().formAttribute()->caption(); }

    // The record with a pending edit of `name`, as the field's input writes it.
    void edit(const std::string &name, meta::ValuePtr value)
    {
        const meta::RecordStatePtr current = m_controller->currentState();
        put(current->update(current->objectRecord().updated(meta::ChangeMap{{name, meta::makeUpdate(std::move(value))}})));
    }
    // An operation runs on the record ("Retrieving", "Submitting").
    void run(meta::StashItemOperationStatus status)
    {
        put(m_controller->currentState()->setActiveOpState(meta::OpState{status, "test"}));
    }
    const meta::Record &record() const { return m_controller->currentState()->objectRecord(); }
    const std::shared_ptr<testing_support::FakeRecordController> &controller() const { return m_controller; }

private:
    void put(meta::RecordStatePtr state)
    {
        m_store.setActive(state);
        m_controller->state = std::move(state);
    }

    testing_support::FakeRecordStore &m_store;
    std::shared_ptr<testing_support::FakeRecordController> m_controller;
    std::map<std::string, std::unique_ptr<meta::FieldState>> m_states;
};

class CustomFieldsTest : public record_testing::RecordServiceTest {
protected:
    CustomFieldsTest()
    {
        static const std::shared_ptr<const meta::MetadataRegistry> registry =
            testing_support::runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
        custom_fields::installRecordInputRegistry();
        // Field states read the session's version gates and valuation permission, as the
        // program installs them.
        m_previousGate = meta::setApiVersionGate({});
        m_previousOlderThan = meta::setOlderThanApiVersion({});
        m_previousSession = meta::setFieldSessionProvider({});
        record::installFieldServices();
    }
    ~CustomFieldsTest() override
    {
        meta::setApiVersionGate(m_previousGate);
        meta::setOlderThanApiVersion(m_previousOlderThan);
        meta::setFieldSessionProvider(m_previousSession);
        record::installRecordInputConfigurations(m_previousRegistry);
        meta::MetadataRegistry::setApplication(nullptr);
    }

    // The organisation's system settings, as the server holds them.
    void systemSettings(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        meta::SettingsService::futureValue({}).replaceState([&](const std::optional<meta::SettingsState> &) {
            meta::SettingsState state;
            for (const auto &[key, value] : entries) {
                miravolt_api::SystemSetting entry;
                entry.set_key(key);
                entry.set_value(value);
                state.settings.push_back(entry);
            }
            return std::optional<meta::SettingsState>(state);
        });
    }

    // `entity` loaded as the object of `key` and built by the object record model.
    record::RecordFormDescription load(const meta::RecordKey &key, const google::protobuf::Message &entity)
    {
        const miravolt_api::ObjectType type = key.objectKey().objecttype();
        // The financial tools start from a message of their own, without a call.
        const bool withoutCall = api::isTypeFinancialUtility(type);
        if (!withoutCall)
            calls().queueReply({.messages = {encodeMessage(entity)}});
        // The types with attribute sets load their set (here none) before the form is built.
        if (type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Asset ||
            (type == miravolt_api::ObjectType_StandardAction && api::equalOrNewerThanApiVersion("4.3.7"))) {
            miravolt_api::GetAttributeSetFieldNamesResponse names;
            auto *governed = names.add_fieldnames();
            governed->set_objecttype(type);
            governed->add_fieldnames("NotOnTheForm");
            reply(names);
            reply(miravolt_api::AttributeSetsResult());
        }
        reply(miravolt_api::GetCodeListsResult());
        std::shared_ptr<google::protobuf::Message> initial(entity.New());
        initial->CopyFrom(entity);
        record::ObjectRecordModel model(key, withoutCall ? record::ObjectRecordModel::InitialSource(
                                                                [initial](meta::RecordKey) -> QCoro::Task<record::ObjectRecordModel::MessagePtr> {
                                                                    co_return initial;
                                                                })
                                                          : record::ObjectRecordModel::InitialSource());
        const meta::Result<> loaded = testing_support::runTask(model.load());
        EXPECT_TRUE(loaded.isSuccess()) << loaded.error()->toString();
        meta::Result<record::RecordFormDescription> built = testing_support::runTask(model.buildRecord());
        if (built.isFailure())
            throw std::runtime_error(built.error()->toString());
        return *built.value();
    }

    std::unique_ptr<OpenForm> open(const meta::RecordKey &key, const google::protobuf::Message &entity)
    {
        return std::make_unique<OpenForm>(load(key, entity), store);
    }

    // The registry's entry for `path` of `type`; fails the test when there is none.
    static const record::RecordInputConfiguration &entry(miravolt_api::ObjectType type, const std::string &path)
    {
        const record::RecordInputConfiguration *found =
            record::recordInputConfigurations()->select(meta::AttributeReference(type, path));
        if (!found)
            throw std::out_of_range("no configuration names " + path);
        return *found;
    }

    // A record of `key` holding `fields`, for rules whose fields no shipped form draws.
    static meta::Record recordWith(const meta::RecordKey &key, meta::RecordFieldMap fields)
    {
        return meta::Record(key, std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision());
    }

    testing_support::FakeRecordStore store;

private:
    static QByteArray encodeMessage(const google::protobuf::Message &message)
    {
        const std::string bytes = message.SerializeAsString();
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    record::RecordInputConfigurationsPtr m_previousRegistry = record::recordInputConfigurations();
    meta::ApiVersionGate m_previousGate;
    meta::OlderThanApiVersion m_previousOlderThan;
    meta::FieldSessionProvider m_previousSession;
};

} // namespace custom_fields_testing
