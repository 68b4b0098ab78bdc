#include "record/object_record_model.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "record/object_form_descriptions.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>
#include <unordered_set>

namespace record {

namespace {

using MessagePtr = ObjectRecordModel::MessagePtr;
using Lists = std::shared_ptr<const std::vector<miravolt_api::CodeList>>;

QCoro::Task<meta::Result<MessagePtr>> loadSource(meta::RecordKey key, ObjectRecordModel::InitialSource initial)
{
    MessagePtr source;
    if (initial)
        source = co_await initial(key);
    co_return co_await ObjectRecordService::fetchObject(key.objectKey(), source);
}

QCoro::Task<meta::Result<Lists>> getSystemLists()
{
    if (offlineModeActive())
        co_return meta::Result<Lists>::empty();
    miravolt_api::GetCodeListsQuery query;
    query.set_system(true);
    const meta::Result<miravolt_api::GetCodeListsResult> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
    if (answer.isFailure())
        co_return answer.castError<Lists>();
    co_return meta::Result<Lists>::success(std::make_shared<const std::vector<miravolt_api::CodeList>>(
        answer.value()->lists().begin(), answer.value()->lists().end()));
}

std::optional<miravolt_api::ObjectAttributeParameterType> parameterTypeOf(const meta::ObjectAttribute &attribute)
{
    const std::optional<std::string> &name = attribute.metadata().parameterType;
    miravolt_api::ObjectAttributeParameterType type;
    if (name && miravolt_api::ObjectAttributeParameterType_Parse(*name, &type))
        return type;
    return std::nullopt;
}

template <typename T>
meta::FailurePtr failureOf(const std::optional<meta::Result<T>> &result)
{
    return result ? result->error() : nullptr;
}

} // namespace

FieldItemTransformer filterByAttributeSet(AttributeSetModel model)
{
    return [model = std::move(model)](std::vector<FormFieldData> items) {
        // Positions of first appearance, from the incoming items.
        std::map<std::string, std::size_t> groups;
        std::map<std::string, std::size_t> lists;
        for (const FormFieldData &item : items) {
            groups.emplace(item.group(), groups.size());
            lists.emplace(item.node()->name(), lists.size());
        }
        struct Kept {
            FormFieldData item;
            std::size_t position;
            std::tuple<std::size_t, std::size_t, std::int64_t, std::size_t> sortKey = {};
        };
        std::vector<Kept> kept;
        for (std::size_t position = 0; position < items.size(); ++position) {
            if (!model.isAvailable(items[position].field()))
                continue;
            // Only a field the set defines changes; the others are kept as they are.
            const auto form = items[position].field().formAttribute();
            if (form && form->objectAttribute() && model.getField(form->path()))
                kept.push_back({items[position].modifyField([&](const meta::Field &f) { return model.modifyField(f); }),
                                position});
            else
                kept.push_back({std::move(items[position]), position});
        }
        // Order within a field list only when every kept field of the list carries a set field.
        std::map<std::string, bool> ordered;
        for (const Kept &k : kept) {
            auto [entry, inserted] = ordered.emplace(k.item.node()->name(), true);
            entry->second = entry->second && k.item.field().attributeSetField() != nullptr;
        }
        const auto orderOf = [](const FormFieldData &item) -> std::int64_t {
            const auto *setField = dynamic_cast<const miravolt_api::AttributeSetField *>(item.field().attributeSetField().get());
            return setField ? setField->order() : 0;
        };
        // A total order: group, field list, then the Order (ties by metadata position) in fully
        // ordered lists, else the metadata position.
        for (Kept &k : kept) {
            const std::string &list = k.item.node()->name();
            k.sortKey = std::make_tuple(groups.at(k.item.group()), lists.at(list),
                                        ordered.at(list) ? orderOf(k.item) : std::int64_t(0), k.position);
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.sortKey < b.sortKey; });
        std::vector<FormFieldData> out;
        out.reserve(kept.size());
        for (Kept &k : kept)
            out.push_back(std::move(k.item));
        return out;
    };
}

FieldItemTransformer configureCustomFields(RecordInputConfigurationsPtr configurations, MessagePtr source)
{
    if (!configurations)
        configurations = std::make_shared<const RecordInputConfigurations>();
    return [configurations = std::move(configurations), source = std::move(source)](std::vector<FormFieldData> items) {
        std::vector<FormFieldData> out;
        out.reserve(items.size());
        for (FormFieldData &item : items) {
            const RecordInputConfiguration *configuration = configurations->select(*item.field().attribute());
            if (!configuration || (!configuration->readOnly && !configuration->hidden && !configuration->captionRewrite)) {
                out.push_back(std::move(item));
                continue;
            }
            out.push_back(item.modifyField([&](const meta::Field &field) {
                const auto form = field.formAttribute();
                if (!form)
                    return field;
                std::shared_ptr<const meta::ObjectAttribute> object = form->objectAttribute();
                if (object && !configuration->hasInputBuilder && configuration->captionRewrite && source) {
                    std::optional<std::string> caption = configuration->captionRewrite(*source, field);
                    if (!caption)
                        caption = object->caption();
                    object = object->copyWith(caption, object->metadata().parameter, parameterTypeOf(*object));
                }
                const auto rule = [](const meta::RecordRule &r) {
                    return r ? std::optional<meta::RecordRule>(r) : std::nullopt;
                };
                return meta::Field(form->copyWith(object, rule(configuration->hidden), rule(configuration->readOnly)),
                                   field.owner(), field.attributeSetField());
            }));
        }
        return out;
    };
}

FieldItemTransformer configureFieldsBySystemLists(Lists lists)
{
    return [lists = std::move(lists)](std::vector<FormFieldData> items) {
        std::vector<FormFieldData> out;
        out.reserve(items.size());
        for (FormFieldData &item : items) {
            const auto object = item.field().objectAttribute();
            const std::string parameter = object ? object->metadata().parameter.value_or("") : "";
            const bool named = object && parameterTypeOf(*object) == miravolt_api::ObjectAttributeParameterType_CodeListName;
            if (!named || parameter.empty()) {
                out.push_back(std::move(item));
                continue;
            }
            const miravolt_api::CodeList *found = nullptr;
            if (lists) {
                for (const miravolt_api::CodeList &list : *lists) {
                    if (list.codelistname().value() == parameter) {
                        found = &list;
                        break;
                    }
                }
            }
            const auto form = item.field().formAttribute();
            if (!found || found->description().empty() || !form) {
                meta::consolePrint("could not find systemListName " + parameter);
                out.push_back(std::move(item));
                continue;
            }
            const std::string caption = found->description();
            out.push_back(item.modifyField([&](const meta::Field &) {
                return meta::Field(form->copyWith(object->copyWith(
                    caption, parameter, miravolt_api::ObjectAttributeParameterType_CodeListName)));
            }));
        }
        return out;
    };
}

ObjectRecordModel::ObjectRecordModel(meta::RecordKey recordKey, InitialSource initialSource)
    : m_recordKey(recordKey),
      m_sourceValue(meta::objectKeyString(recordKey.objectKey()),
                    [recordKey, initialSource = std::move(initialSource)](std::optional<MessagePtr>) {
                        return loadSource(recordKey, initialSource);
                    })
{
}

bool ObjectRecordModel::supportsAttributeSet() const
{
    using namespace miravolt_api;
    switch (m_recordKey.objectKey().objecttype()) {
    case ObjectType_Action:
    case ObjectType_Defect:
    case ObjectType_DefectHistory:
    case ObjectType_Asset:
    case ObjectType_AssetInspection:
    case ObjectType_ConditionHistory: return true;
    case ObjectType_StandardAction: return api::equalOrNewerThanApiVersion("4.3.7");
    default: return false;
    }
}

MessagePtr ObjectRecordModel::recordSource() const
{
    return m_sourceResult && m_sourceResult->isSuccess() && m_sourceResult->value() ? *m_sourceResult->value() : nullptr;
}

const AttributeSetModel *ObjectRecordModel::attributeSet() const
{
    if (m_attributeSetResult && m_attributeSetResult->isSuccess() && m_attributeSetResult->value())
        return &*m_attributeSetResult->value();
    return nullptr;
}

std::optional<AttributeSetKey> ObjectRecordModel::attributeSetKey()
{
    if (!m_attributeSetKey) {
        if (const MessagePtr source = recordSource())
            m_attributeSetKey = AttributeSetKey::selectFromMessage(*source);
    }
    return m_attributeSetKey;
}

void ObjectRecordModel::setAttributeSetKey(AttributeSetKey key)
{
    m_attributeSetKey = std::move(key);
    m_reloadRequired = true;
    notifyReloadRequired();
}

QCoro::Task<meta::ChangeMap> ObjectRecordModel::applyNew(meta::RecordKey recordKey, meta::Record record)
{
    co_return co_await ObjectRecordService::applyNew(std::move(recordKey), std::move(record));
}

std::vector<RecordCommandEntry> ObjectRecordModel::commands() const
{
    const miravolt_api::ObjectType type = m_recordKey.objectKey().objecttype();
    if (type == miravolt_api::ObjectType_None)
        return {};
    return ObjectFormDescriptionRegistry::find(type).commands();
}

QCoro::Task<meta::Result<>> ObjectRecordModel::loadSteps()
{
    const meta::FutureValue<MessagePtr> fresh = m_sourceValue.withMaxAge();
    const meta::FutureValueStatePtr<MessagePtr> state = co_await fresh.nextState();
    m_sourceResult = state->result();
    if (!m_sourceResult)
        co_return meta::Result<>(meta::Err(meta::ErrStatusCode::cancelled, "ObjectRecordModel._loadSource returned null"));
    if (m_sourceResult->isFailure() || !m_sourceResult->value() || !*m_sourceResult->value())
        co_return m_sourceResult->castError<std::monostate>();
    progressController().setResult("Record", true, false, false);
    if (supportsAttributeSet()) {
        if (const std::optional<AttributeSetKey> key = attributeSetKey()) {
            const AttributeSetKey loadKey = *key;
            m_attributeSetResult = co_await AttributeSetService::loadAttributeSetModel(loadKey);
            if (m_attributeSetResult->isFailure())
                co_return m_attributeSetResult->castError<std::monostate>();
        }
    }
    // Success with a value means: go on and build the form.
    co_return meta::Result<>::success(std::monostate());
}

QCoro::Task<meta::Result<>> ObjectRecordModel::loadImpl()
{
    meta::ProgressTrackerController &progress = progressController();
    const bool withSet = supportsAttributeSet();
    progress.setResult("Record", m_sourceResult.has_value(), false, true);
    if (withSet)
        progress.setResult("Attribute Set", m_attributeSetResult.has_value(), false, true);
    m_attributeSetResult.reset();

    const auto close = [&] {
        progress.setResult("Record", m_sourceResult.has_value(), failureOf(m_sourceResult) != nullptr, false);
        if (withSet)
            progress.setResult("Attribute Set", m_attributeSetResult.has_value(), failureOf(m_attributeSetResult) != nullptr, false);
    };
    std::optional<meta::Result<>> steps;
    try {
        steps = co_await loadSteps();
    } catch (...) {
        close();
        throw;
    }
    close();
    if (steps->isFailure() || !steps->value())
        co_return *steps;

    std::vector<FieldItemTransformer> transformers;
    const AttributeSetModel *set = attributeSet();
    if (set)
        transformers.push_back(filterByAttributeSet(*set));
    transformers.push_back(configureCustomFields(recordInputConfigurations(), recordSource()));
    const meta::Result<Lists> lists = co_await getSystemLists();
    if (lists.isFailure()) {
        // The build answers this load's failure, not an empty form nor the last load's.
        m_formDescriptionResult = lists.castError<RecordFormDescription>();
        co_return lists.castError<std::monostate>();
    }
    transformers.push_back(configureFieldsBySystemLists(lists.value().value_or(nullptr)));

    std::unordered_set<std::string> excluded;
    if (set)
        excluded.insert(set->attributeSet().excludedgroups().begin(), set->attributeSet().excludedgroups().end());
    meta::Result<RecordFormDescription> built = RecordFormDescription::forObjectRecord(
        m_recordKey, recordSource(), ObjectRecordService::formMetadata(m_recordKey.objectKey().objecttype()),
        std::move(excluded), combineFormItemTransformer(std::move(transformers)));
    if (built.isFailure()) {
        m_formDescriptionResult = built.castError<RecordFormDescription>();
        co_return built.castError<std::monostate>();
    }
    m_formDescriptionResult = std::move(built);
    co_return meta::Result<>::empty();
}

QCoro::Task<meta::Result<RecordFormDescription>> ObjectRecordModel::buildRecord()
{
    if (m_reloadRequired) {
        const meta::Result<> loaded = co_await load();
        m_reloadRequired = false;
        if (loaded.isFailure())
            co_return loaded.castError<RecordFormDescription>();
    }
    meta::ProgressTrackerController &progress = progressController();
    progress.setResult("Prepare", m_formDescriptionResult.has_value(), false, true);
    meta::Result<RecordFormDescription> result = meta::Result<RecordFormDescription>::empty();
    if (m_formDescriptionResult)
        result = *m_formDescriptionResult;
    else if (m_attributeSetResult)
        result = m_attributeSetResult->castError<RecordFormDescription>();
    else if (m_sourceResult)
        result = m_sourceResult->castError<RecordFormDescription>();
    progress.setResult("Prepare", m_formDescriptionResult.has_value(), failureOf(m_formDescriptionResult) != nullptr, false);
    co_return result;
}

} // namespace record
