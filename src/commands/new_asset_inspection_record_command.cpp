/*
 * Lets the user start an inspection on an asset by choosing a standard inspection, then opens the
 * unsaved result. The availability check demands a loaded asset that has a type; createAtOnce then
 * builds an entity holding an asset id, and the prepare step runs query, selection and header
 * lookup in turn before it opens the page. The send function handed to the prepare step is not
 * used. For an asset without an id of its own, the entity's asset id is that of its parent, while
 * the page's parent key still points to the asset itself through its time stamp.
 */
#include "commands/new_asset_inspection_record_command.h"

#include "commands/command_dependencies.h"
#include "commands/creation_dependencies.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "meta/keys/object_key.h"
#include "query/named_queries.h"
#include "record/object_state.h"

#include "miravolt_software/api_v4/asset_inspection.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

#include <memory>
#include <stdexcept>

namespace commands {

namespace {

using miravolt_api::AssetInspectionEntity;
using miravolt_api::ObjectKey;
using namespace creation;

// Calling the mutable accessors creates the nested record and inspection messages, so both are
// present in the entity even though no field in them is set.
AssetInspectionEntity emptyInspection()
{
    AssetInspectionEntity entity;
    entity.mutable_record()->mutable_inspection();
    return entity;
}

// The checks run from the caller's own record to the loaded state, and a missing value counts as a
// refusal: no "Permission" number, no state or no type each give false.
bool assetInspectionAvailable(const CallerParameters &parameters)
{
    if (parameters.recordKey.objectKey().objecttype() != miravolt_api::ObjectType_Asset || isDisposed(parameters.record))
        return false;
    const std::optional<std::int64_t> permission = numberField(parameters.record, "Permission");
    if (!permission || *permission == miravolt_api::Permission_NoAccess || *permission == miravolt_api::Permission_NotSet)
        return false;
    if (!hasEditPermission(parameters.record, "AssetInspectionPermission"))
        return false;
    const std::shared_ptr<const record::ObjectRecordState> state = parameters.getState();
    if (!state)
        return false;
    // TypeID comes as a loose value. Another kind of value makes get_if give null, and a message
    // other than an ObjectKey makes the cast give null, so both end as not available, as does a
    // type id of 0.
    const meta::LooseValue type = state->record()["TypeID"];
    const auto *message = std::get_if<meta::WireMessage>(&type);
    const auto *key = message ? dynamic_cast<const ObjectKey *>(message->get()) : nullptr;
    return key && key->int32value() > 0;
}

QCoro::Task<void> prepareAssetInspection(QObject *context, FormState form, SendFunction)
{
    const QPointer<QObject> screen(context);
    QCoro::Task<std::optional<query::ContextQuery>> querying =
        query::contextQueryForStandardAssetInspectionGivenAsset(form.recordKey().objectKey());
    std::optional<query::ContextQuery> query = co_await std::move(querying);
    // No query, and below no choice by the user, ends the run quietly without opening a page.
    if (!query)
        co_return;
    ObjectSelectorRequest request{.query = std::move(*query)};
    request.titleType = miravolt_api::ObjectType_StandardInspection;
    QCoro::Task<std::optional<ObjectKey>> selecting = CreationDependencies::current().selectObject(context, std::move(request));
    const std::optional<ObjectKey> chosen = co_await std::move(selecting);
    if (!chosen)
        co_return;
    // A copy, so the choice made in this run does not alter the command held by the form.
    AssetInspectionEntity entity = commandOf<AssetInspectionEntity>(form);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> reading =
        CreationDependencies::current().fetchHeader(chosen->objecttype(), chosen->int32value());
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(reading);
    // A header with id 12 and attribute set 3 sets stdinspectionid to 12 and attributeid to 3. If
    // no header is found, both stay unset and the page opens all the same.
    if (header && header->objectkey().int32value() > 0) {
        entity.set_stdinspectionid(header->objectkey().int32value());
        entity.set_attributeid(header->attributesetkey().int32value());
    }
    // The key names the AssetInspection type without an id, since the inspection is not stored
    // yet; the entity goes along as newItem to fill the page.
    ObjectRouteRequest route{.title = "New Asset Inspection",
                             .key = meta::RecordKey(meta::RecordType::Object,
                                                    meta::objectKeyFor(miravolt_api::ObjectType_AssetInspection),
                                                    std::nullopt, getParentObjectKey(form.recordKey(), entity),
                                                    "New Asset Inspection")};
    route.newItem = std::make_shared<const AssetInspectionEntity>(entity);
    QCoro::Task<void> showing = CommandDependencies::current().showObject(screen.data(), std::move(route));
    co_await std::move(showing);
}

} // namespace

// An asset made offline has no id, and its entity's assetid is the id of the asset above it. With
// a new asset under asset 42, assetid is 42, so building the key from it would name the wrong
// asset; the time stamp names the new one. For a stored asset 17, assetid is 17 and can be used.
ObjectKey getParentObjectKey(const meta::RecordKey &commandKey, const AssetInspectionEntity &entity)
{
    const ObjectKey &asset = commandKey.objectKey();
    if (meta::isNewItem(asset))
        return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = asset.timestampvalue()});
    return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = entity.assetid()});
}

RecordCommandPtr newAssetInspectionRecordCommand()
{
    RecordCommandSpec<AssetInspectionEntity, google::protobuf::Empty> spec;
    spec.caption = "New Asset Inspection";
    spec.objectTypes = {miravolt_api::ObjectType_Asset};
    spec.id = "new_asset_inspection";
    spec.icon.imageAsset = "images/icons/inspection.png";
    spec.commandAvailable = assetInspectionAvailable;
    // The asset is the command key's own object, so each run knows its parent without a
    // remembered key that another run could replace.
    spec.createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> AssetInspectionEntity {
        AssetInspectionEntity entity = emptyInspection();
        // A new asset has no id to store in the entity, so the id of its parent is used. A key
        // without a parent leaves nothing to use, and the run ends with an exception.
        if (meta::isNewItem(key.objectKey())) {
            if (!key.parentObjectKey())
                throw std::invalid_argument("The new asset " + meta::objectKeyString(key.objectKey()) +
                                            " has no parent to create an inspection under");
            entity.set_assetid(key.parentObjectKey()->int32value());
        } else {
            entity.set_assetid(key.objectKey().int32value());
        }
        return entity;
    };
    spec.prepareCommand = prepareAssetInspection;
    return makeRecordCommand(std::move(spec));
}

} // namespace commands
