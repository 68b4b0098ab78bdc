#include "record/attribute_set.h"

#include "api/knowledge_base_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "record/offline_data.h"
#include "api/signin/current_api_client.h"
#include "wire/forms/message_equality.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/empty.pb.h>

#include <algorithm>
#include <map>

namespace record {

namespace {

using miravolt_api::ObjectType;
using FieldNames = std::map<ObjectType, std::vector<std::string>>;

AttributeSetKey keyOf(ObjectType type, std::int32_t id)
{
    return AttributeSetKey(type, meta::objectKeyFor(miravolt_api::ObjectType_AttributeSet, {.id = id}));
}

QCoro::Task<meta::Result<FieldNames>> loadAttributeSetFieldNames()
{
    if (offlineModeActive())
        co_return co_await offlineData().loadAttributeSetFieldNamesFromLocalDB();
    const google::protobuf::Empty request;
    const meta::Result<miravolt_api::GetAttributeSetFieldNamesResponse> answer = co_await api::currentApiClient().call(
        [&request](const api::Api &api) { return api.knowledgeBase().getAttributeSetFieldNames(request); });
    if (answer.isFailure())
        co_return answer.castError<FieldNames>();
    FieldNames names;
    for (const miravolt_api::AttributeSetFieldNames &entry : answer.value()->fieldnames())
        names[entry.objecttype()] = std::vector<std::string>(entry.fieldnames().begin(), entry.fieldnames().end());
    co_return meta::Result<FieldNames>::success(std::move(names));
}

QCoro::Task<meta::Result<miravolt_api::AttributeSet>> loadAttributeSet(AttributeSetKey key)
{
    using Answer = meta::Result<miravolt_api::AttributeSet>;
    if (offlineModeActive()) {
        std::optional<miravolt_api::AttributeSet> stored =
            co_await offlineData().getAttributeSetData(key.objectKey().int32value());
        if (stored)
            co_return Answer::success(std::move(*stored));
    } else {
        miravolt_api::ListAttributeSetsQuery query;
        *query.add_attributesetkeys() = key.objectKey();
        query.set_objecttype(key.objectType());
        const meta::Result<miravolt_api::AttributeSetsResult> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().listAttributeSets(query); });
        if (answer.isFailure())
            co_return answer.castError<miravolt_api::AttributeSet>();
        if (answer.value()->attributesets_size() == 1)
            co_return Answer::success(answer.value()->attributesets(0));
    }
    co_return Answer(meta::Err(meta::ErrStatusCode::not_found,
                               "No Attribute Set for key " + meta::objectKeyString(key.objectKey()) + " was found"));
}

} // namespace

std::optional<AttributeSetKey> AttributeSetKey::selectFromMessage(const google::protobuf::Message &message)
{
    using namespace miravolt_api;
    if (const auto *standard = dynamic_cast<const StandardActionEntity *>(&message))
        return keyOf(ObjectType_StandardAction, standard->record().attributeid().value());
    if (const auto *defect = dynamic_cast<const DefectEntity *>(&message))
        return keyOf(ObjectType_Defect, defect->attributeid().value());
    if (const auto *assetType = dynamic_cast<const AssetTypeEntity *>(&message))
        return keyOf(ObjectType_AssetType, assetType->attributeid().value());
    if (const auto *inspection = dynamic_cast<const AssetInspectionEntity *>(&message))
        return keyOf(ObjectType_AssetInspection, inspection->attributeid());
    if (const auto *asset = dynamic_cast<const AssetEntity *>(&message))
        return keyOf(ObjectType_Asset, asset->attributeid().value());
    if (const auto *action = dynamic_cast<const ActionEntity *>(&message))
        return keyOf(ObjectType_Action, action->attributeid().value());
    return std::nullopt;
}

bool AttributeSetKey::isEmpty() const
{
    return m_objectKey.objecttype() == miravolt_api::ObjectType_AttributeSet && m_objectKey.int32value() < 1;
}

std::string AttributeSetKey::toString() const
{
    return "AttributeSetKey(" + meta::objectKeyString(m_objectKey) + ")";
}

std::size_t AttributeSetKey::hash() const
{
    return std::hash<int>()(m_objectType) * 31 + wire::messageHash(m_objectKey);
}

bool operator==(const AttributeSetKey &a, const AttributeSetKey &b)
{
    return a.m_objectType == b.m_objectType && wire::messagesEqual(a.m_objectKey, b.m_objectKey);
}

AttributeSetModel::AttributeSetModel(std::vector<std::string> fieldNames, miravolt_api::AttributeSet attributeSet)
    : m_fieldNames(std::move(fieldNames)), m_attributeSet(std::move(attributeSet))
{
}

miravolt_api::AttributeSet AttributeSetModel::emptyAttributeSet(ObjectType type)
{
    miravolt_api::AttributeSet set;
    set.set_attributeid(0);
    set.set_attributedescription("<not set>");
    set.set_attributetype(type);
    return set;
}

const miravolt_api::AttributeSetField *AttributeSetModel::getField(const std::string &name) const
{
    for (const miravolt_api::AttributeSetField &field : m_attributeSet.fields()) {
        if (field.fieldname() == name)
            return &field;
    }
    return nullptr;
}

bool AttributeSetModel::isApplicable(const meta::Field &field) const
{
    const auto object = field.objectAttribute();
    return object && std::find(m_fieldNames.begin(), m_fieldNames.end(), object->path()) != m_fieldNames.end();
}

bool AttributeSetModel::isAvailable(const meta::Field &field) const
{
    if (!isApplicable(field))
        return true;
    const auto object = field.objectAttribute();
    if (object->objectType() != m_attributeSet.attributetype() &&
        object->objectType() != miravolt_api::ObjectType_StandardAction)
        return false;
    return getField(object->path()) != nullptr;
}

meta::Field AttributeSetModel::modifyField(const meta::Field &field) const
{
    const auto form = field.formAttribute();
    if (!form || !form->objectAttribute())
        return field;
    const miravolt_api::AttributeSetField *setField = getField(form->path());
    if (!setField)
        return field;
    std::optional<std::string> parameter;
    std::optional<miravolt_api::ObjectAttributeParameterType> parameterType;
    if (setField->has_listvalue()) {
        parameter = std::to_string(setField->listvalue().codelistid());
        parameterType = miravolt_api::ObjectAttributeParameterType_CodeListID;
    } else if (setField->has_weightedvalue()) {
        parameter = std::to_string(setField->weightedvalue().codelistid());
        parameterType = miravolt_api::ObjectAttributeParameterType_CodeListID;
    }
    const std::optional<std::string> caption =
        setField->has_caption() ? std::optional<std::string>(setField->caption()) : std::nullopt;
    const auto object = form->objectAttribute()->copyWith(caption, parameter, parameterType);
    return meta::Field(form->copyWith(object), {}, std::make_shared<const miravolt_api::AttributeSetField>(*setField));
}

std::string AttributeSetModel::toString() const
{
    return "AttributeSetModel(" + miravolt_api::ObjectType_Name(m_attributeSet.attributetype()) + ", " +
           std::to_string(m_attributeSet.attributeid()) + ", " + std::to_string(m_attributeSet.fields_size()) + "/" +
           std::to_string(m_fieldNames.size()) + ")";
}

QCoro::Task<meta::Result<AttributeSetModel>> AttributeSetService::loadAttributeSetModel(AttributeSetKey key)
{
    using Answer = meta::Result<AttributeSetModel>;
    const meta::Result<FieldNames> names = co_await loadAttributeSetFieldNames();
    if (names.isFailure())
        co_return names.castError<AttributeSetModel>();
    const auto typeNames = names.value() ? names.value()->find(key.objectType()) : FieldNames::const_iterator();
    if (!names.value() || typeNames == names.value()->end() || typeNames->second.empty())
        co_return Answer(meta::Err(meta::ErrStatusCode::unimplemented,
                                   "AttributeSet.attributeType=" + miravolt_api::ObjectType_Name(key.objectType()) +
                                       " is not implemented"));
    const meta::Result<miravolt_api::AttributeSet> set = co_await loadAttributeSet(key);
    if (set.isFailure()) {
        if (!meta::notFound(*set.error()))
            co_return set.castError<AttributeSetModel>();
        co_return Answer::success(
            AttributeSetModel(typeNames->second, AttributeSetModel::emptyAttributeSet(key.objectType())));
    }
    co_return Answer::success(AttributeSetModel(typeNames->second, *set.value()));
}

} // namespace record
