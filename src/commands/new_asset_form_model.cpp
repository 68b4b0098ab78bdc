/*
 * Holds the state behind a form that creates an asset: the command lives inside m_form, while the
 * shown parent, type and status sit beside it and are compared with their start values to set the
 * marks. Picks of parent and type are written to session values, and save reads the remembered
 * type back for the title and for a type id that the command lacks. Save fills in the command
 * first, then either sends it and opens the created asset, or hands over to createOffline, which
 * opens an unsaved record. Several methods are coroutines that can outlive the object, so what
 * they need after a wait is held in locals or QPointers.
 */
#include "commands/new_asset_form_model.h"

#include "commands/command_dependencies.h"
#include "commands/command_store.h"
#include "commands/creation_support.h"
#include "commands/record_command_spec.h"

#include "api/asset_type_service_client.h"
#include "api/signin/current_api_client.h"
#include "record/offline_data.h"
#include "store/record_store.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/clock.h"
#include "meta/settings/session_value.h"
#include "meta/values/date_format.h"

#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/wrappers.pb.h>

namespace commands {

namespace {

using miravolt_api::AssetTypeEntity;
using miravolt_api::CreateAssetCommand;
using miravolt_api::ObjectKey;

ObjectKey rootOf(miravolt_api::ObjectType type)
{
    ObjectKey key;
    key.set_objecttype(type);
    return key;
}

ObjectKey typeKey(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = id});
}

std::optional<AssetTypeEntity> rememberedType()
{
    return meta::lastEnteredAssetType().value();
}

} // namespace

// Object types are not compared, so two int ids of 5 count as equal whatever their types are. An
// int id against a time stamp falls through both pairs of checks and counts as a difference.
bool compareObjectKeys(const std::optional<ObjectKey> &a, const std::optional<ObjectKey> &b)
{
    if (!b)
        return a.has_value();
    if (!a)
        return true;
    if (a->has_int32value() && b->has_int32value())
        return a->int32value() != b->int32value();
    // Time stamps are protobuf messages without an equality operator, so MessageDifferencer
    // compares them field by field.
    if (a->has_timestampvalue() && b->has_timestampvalue())
        return !google::protobuf::util::MessageDifferencer::Equals(a->timestampvalue(), b->timestampvalue());
    return true;
}

// Static, so it can serve as the default loader without a model. A failed call and an empty answer
// both come back as nullopt, which pickType handles like a type that is no valuation item.
QCoro::Task<std::optional<AssetTypeEntity>> NewAssetFormModel::loadAssetTypeEntity(std::int32_t id)
{
    if (record::offlineModeActive()) {
        QCoro::Task<std::optional<AssetTypeEntity>> reading = record::offlineData().getAssetTypeList(id);
        co_return co_await std::move(reading);
    }
    google::protobuf::Int32Value request;
    request.set_value(id);
    // The lambda takes its own copy of the request, so it does not depend on this frame when the
    // client runs it.
    QCoro::Task<meta::Result<AssetTypeEntity>> call =
        api::currentApiClient().call([request](const api::Api &api) { return api.assetType().getAssetType(request); });
    const meta::Result<AssetTypeEntity> loaded = co_await std::move(call);
    if (loaded.isFailure() || !loaded.value())
        co_return std::nullopt;
    co_return *loaded.value();
}

NewAssetFormModel::NewAssetFormModel(FormState form, SendFunction send, QObject *context, LoadAssetType load,
                                     QObject *parent)
    : QObject(parent), m_form(std::move(form)), m_send(std::move(send)), m_context(context), m_load(std::move(load))
{
    m_assetValue = m_form.recordKey().objectKey();
    // The remembered type is only shown here and not written into the command. If the user saves
    // without picking a type, the command's type id is still 0 and save fills it in from the same
    // session value.
    const std::optional<AssetTypeEntity> remembered = rememberedType();
    m_assetTypeValue = typeKey(remembered ? remembered->typeid_() : 0);
    m_valuation = remembered && remembered->record().valitem();
    // The start values are taken once the shown values are set; pickParent and pickType compare
    // later choices with them, so returning to the same int id removes the mark.
    m_startParent = m_assetValue;
    m_startType = m_assetTypeValue;
    followStore();
}

NewAssetFormModel::~NewAssetFormModel()
{
    close();
}

const CreateAssetCommand &NewAssetFormModel::command() const
{
    return commandOf<CreateAssetCommand>(m_form);
}

ObjectKey NewAssetFormModel::assetRoot()
{
    return rootOf(miravolt_api::ObjectType_Asset);
}

ObjectKey NewAssetFormModel::assetTypeRoot()
{
    return rootOf(miravolt_api::ObjectType_AssetType);
}

// Type id 7 without the valuation flag gives true; with the flag it gives true only once a status
// is chosen. Type id 0, as when no type was remembered, gives false.
bool NewAssetFormModel::isCheckVisible() const
{
    return m_assetTypeValue.int32value() > 0 && (!m_valuation || !m_status.empty());
}

void NewAssetFormModel::followStore()
{
    store::RecordStore &records = store::RecordStore::instance();
    // Passing this as the context object makes Qt drop the connection when the model is destroyed,
    // so the lambda cannot run on a dead model.
    m_storeConnection = connect(&records, &store::RecordStore::changed, this, [this] {
        const auto &states = store::RecordStore::instance().states();
        for (const meta::RecordStatePtr &state : states)
            if (state->recordKey() == m_form.recordKey()) {
                const bool active = state->op().has_value();
                // The store reports changes of other records too, so the signal goes out just when
                // the busy state flips, and the form is not refreshed for unrelated changes.
                if (active != m_activeJob) {
                    m_activeJob = active;
                    Q_EMIT changed();
                }
                return;
            }
    });
}

// Runs both when the form closes and from the destructor; disconnecting a connection that is
// already gone does nothing.
void NewAssetFormModel::close()
{
    QObject::disconnect(m_storeConnection);
}

// The form holds its command as a shared const object, so a change means building a new FormState
// with the same record key and result. Callers therefore copy command(), edit the copy and pass it
// here; a reference kept from command() may not survive this call.
void NewAssetFormModel::setCommand(CreateAssetCommand command)
{
    m_form = FormState(m_form.recordKey(), std::make_shared<const CreateAssetCommand>(std::move(command)), m_form.result());
}

// The command is left alone here: save writes m_assetValue into it. The session value holds either
// a time stamp or a 64-bit integer, so an int id such as 42 is widened explicitly, and a key with
// neither is remembered as 0.
void NewAssetFormModel::pickParent(const ObjectKey &key)
{
    m_assetValue = key;
    if (key.has_timestampvalue())
        meta::lastEnteredAssetID().setValue(meta::AssetIdentity(key.timestampvalue()));
    else
        meta::lastEnteredAssetID().setValue(meta::AssetIdentity(std::int64_t(key.int32value())));
    m_parentMarked = compareObjectKeys(key, m_startParent);
    Q_EMIT changed();
}

// Takes the key by value because the coroutine still uses it after the load, when the caller's
// object may be gone. It signals twice: at once, so the new type shows while its entity loads, and
// again when the valuation flag and marks are settled.
QCoro::Task<void> NewAssetFormModel::pickType(ObjectKey key)
{
    const QPointer<NewAssetFormModel> self = this;
    m_assetTypeValue = key;
    Q_EMIT changed();
    if (key.int32value() > 0) {
        CreateAssetCommand command = this->command();
        command.set_typeid_(key.int32value());
        setCommand(std::move(command));
    }
    bool valuation = false;
    if (key.int32value() > 0) {
        QCoro::Task<std::optional<AssetTypeEntity>> loading = m_load(key.int32value());
        const std::optional<AssetTypeEntity> entity = co_await std::move(loading);
        // The model may have been destroyed during the load; past this point members are touched,
        // so a dead model must stop here.
        if (!self)
            co_return;
        if (entity) {
            meta::lastEnteredAssetType().setValue(*entity);
            valuation = entity->record().valitem();
        }
    }
    m_valuation = valuation;
    // An earlier choice of "Proposed" must not carry over to a type without status options, where
    // the user could no longer undo it.
    if (!valuation) {
        CreateAssetCommand command = this->command();
        command.set_proposed(false);
        setCommand(std::move(command));
    }
    m_status.clear();
    m_typeMarked = compareObjectKeys(key, m_startType);
    m_statusMarked = false;
    Q_EMIT changed();
}

// Picking the chosen status again clears it: "Proposed" sets the flag, a second "Proposed" empties
// the status and sets the flag back to false. "Existing" also gives false.
void NewAssetFormModel::pickStatus(const std::string &status)
{
    m_status = status == m_status ? std::string() : status;
    CreateAssetCommand command = this->command();
    command.set_proposed(m_status == proposed);
    setCommand(std::move(command));
    // m_startStatus stays empty, so the mark is set exactly while a status is chosen.
    m_statusMarked = m_status != m_startStatus;
    Q_EMIT changed();
}

void NewAssetFormModel::tickBuilt()
{
    const std::optional<meta::AssetIdentity> remembered = meta::lastEnteredAssetID().value();
    if (command().parentassetobjectkey().has_int32value() && remembered &&
        std::holds_alternative<google::protobuf::Timestamp>(*remembered))
        meta::lastEnteredAssetID().setValue(std::nullopt);
}

QCoro::Task<meta::FailurePtr> NewAssetFormModel::save(QObject *context)
{
    const QPointer<NewAssetFormModel> self = this;
    const QPointer<QObject> guarded = context;
    // Edits a copy that setCommand puts back below, before the first wait, so that the online send
    // and createOffline both work from the completed command.
    CreateAssetCommand command = this->command();
    // Saved under the parent the form shows; the remembered one is what the session keeps.
    if (command.has_parentassetobjectkey())
        *command.mutable_parentassetobjectkey() = m_assetValue;
    else if (m_assetValue.has_int32value())
        command.set_parentid(m_assetValue.int32value());
    const std::optional<AssetTypeEntity> remembered = rememberedType();
    // Type id 0 means that no type was picked in this form. Without a remembered type either,
    // nothing is sent and the form stays open.
    if (command.typeid_() == 0) {
        if (!remembered)
            co_return meta::FailurePtr();
        command.set_typeid_(remembered->typeid_());
    }
    // A remembered type described as "Pump" gives the title "New Pump".
    command.set_assetdescription(remembered ? "New " + remembered->record().typedescription().value() : "New Asset");
    setCommand(std::move(command));
    if (record::offlineModeActive()) {
        co_await createOffline(guarded.data());
        co_return meta::FailurePtr();
    }
    // A copy in the coroutine frame: the command and record key read after the send come from
    // here, not from the model.
    const FormState sent = m_form;
    // The form, and this presenter with it, may be gone once the send is back.
    const QPointer<QObject> caller = m_context;
    QCoro::Task<SendResult> sending = m_send(sent);
    const SendResult result = co_await std::move(sending);
    if (self)
        m_form = m_form.withResult(result);
    // Returns before the form is closed and the record state cleared, so the form is still there
    // to show the error.
    if (result.isFailure())
        co_return result.error();
    const std::optional<std::int32_t> id = creation::createdId(result);
    const CreateAssetCommand &done = commandOf<CreateAssetCommand>(sent);
    CommandDependencies::current().closeNavigation(guarded.data());
    co_await commandStore().clearRecordState(sent.recordKey());
    // The form is already closed and the record state cleared by now; without an id there is just
    // no asset page to open.
    if (!id)
        co_return meta::FailurePtr();
    ObjectRouteRequest request{
        .title = done.assetdescription(),
        .key = meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = *id})),
    };
    if (done.geographydata().has_latitude() && done.geographydata().has_longitude())
        request.view = "Asset Location";
    QCoro::Task<void> opening = CommandDependencies::current().showObject(caller.data(), std::move(request));
    co_await std::move(opening);
    co_return meta::FailurePtr();
}

QCoro::Task<void> NewAssetFormModel::createOffline(QObject *context)
{
    const CreateAssetCommand command = this->command();
    // A parent with int id 42 gives 42. A parent known by time stamp has no int id, so the
    // command's own parentid is used, which is 0 when unset.
    const std::int32_t parentId = command.parentassetobjectkey().has_int32value() ? command.parentassetobjectkey().int32value()
                                                                                   : command.parentid();
    auto entity = std::make_shared<miravolt_api::AssetEntity>();
    entity->set_parentid(parentId);
    if (const std::optional<AssetTypeEntity> remembered = rememberedType(); remembered && remembered->has_attributeid())
        *entity->mutable_attributeid() = remembered->attributeid();
    entity->mutable_record()->set_assetdescription(command.assetdescription());
    entity->mutable_record()->mutable_typeid_()->set_value(command.typeid_());
    // Closing the form may destroy this model, so the record key and the caller are copied out
    // first; the code after closeNavigation uses locals alone.
    const meta::RecordKey key = m_form.recordKey();
    const QPointer<QObject> caller = m_context;
    CommandDependencies::current().closeNavigation(context);
    co_await commandStore().clearRecordState(key);
    const ObjectKey &given = command.parentassetobjectkey();
    // A parent that is itself known by creation time has no id to refer to, so its time stamp is
    // carried into the key.
    const ObjectKey parent = given.has_timestampvalue()
                                 ? meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.createTime = given.timestampvalue()})
                                 : meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = given.int32value()});
    // The current time serves as the new asset's identity in place of an id, and the entity
    // travels along as newItem because there is no stored record to load.
    ObjectRouteRequest request{
        .title = command.assetdescription(),
        .key = meta::RecordKey(meta::RecordType::Object,
                               meta::objectKeyFor(miravolt_api::ObjectType_Asset,
                                                  {.createTime = meta::dateTimeToTimestamp(meta::clock().now())}),
                               std::nullopt, parent, "new_asset"),
        .newItem = std::move(entity),
    };
    QCoro::Task<void> opening = CommandDependencies::current().showObject(caller.data(), std::move(request));
    co_await std::move(opening);
}

} // namespace commands

#include "moc_new_asset_form_model.cpp"
