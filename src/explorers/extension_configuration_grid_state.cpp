// The extension configuration grids' state: rows, choices and edits.
#include "explorers/extension_configuration_grid_state.h"

#include "api/extension_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/runtime/clock.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/extension_configuration_value.h"
#include "meta/values/object_value.h"
#include "query/context_query.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

namespace explorers {

using namespace miravolt_api;

namespace {

// Gives null for a missing value, for a payload that is not a wire message, and for a wire message
// of another type, so callers need only one null check.
BuildExtensionConfigurationDataTableState::MessagePtr messageOfValue(const meta::ValuePtr &value)
{
    if (!value)
        return nullptr;
    const meta::LooseValue payload = value->loosePayload();
    const auto *message = std::get_if<meta::WireMessage>(&payload);
    return message ? std::dynamic_pointer_cast<const GetExtensionConfigurations>(*message) : nullptr;
}

// Words split at underscores and case changes, the first capitalised, the rest in lower case.
QString sentenceCase(const std::string &name)
{
    QStringList words;
    QString word;
    const QString text = QString::fromStdString(name);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_') {
            if (!word.isEmpty())
                words << word;
            word.clear();
            continue;
        }
        // A capital starts a new word only after a lower-case letter, so "NewFormLoad" gives "New
        // form load", while a run of capitals stays together: "APIKey" becomes "Apikey". An
        // underscore always ends the word, and doubled or leading underscores add no empty words.
        if (c.isUpper() && !word.isEmpty() && word.back().isLower()) {
            words << word;
            word.clear();
        }
        word += c;
    }
    if (!word.isEmpty())
        words << word;
    QString joined = words.join(u' ').toLower();
    // An empty name leaves nothing to capitalise, and indexing the empty string would be out of
    // range.
    if (!joined.isEmpty())
        joined[0] = joined[0].toUpper();
    return joined;
}

ObjectKey rootKey(ObjectType type)
{
    return meta::rootObjectKeyForType(type).value_or(ObjectKey());
}

} // namespace

QString hookTypeDisplayName(HookType type)
{
    return sentenceCase(HookType_Name(type));
}

// Matching ignores case and takes the first enum value that fits, in descriptor order. Text that
// fits none gives ObjectType_None.
ObjectType objectTypeFromName(const QString &name)
{
    const QString text = name.toLower();
    const google::protobuf::EnumDescriptor *types = ObjectType_descriptor();
    for (int i = 0; i < types->value_count(); ++i) {
        const auto type = ObjectType(types->value(i)->number());
        const QString enumName = QString::fromStdString(types->value(i)->name()).toLower();
        const QString sentence =
            QString::fromStdString(meta::objectTypeName(type, {.sentenceCase = true})).toLower();
        // Three spellings are accepted: the enum name, the sentence-case name, and the
        // sentence-case name after eleven leading characters. For "ObjectType_Asset" the first
        // test already matches. The size check keeps the middle test to texts that have something
        // left after those eleven characters.
        if (enumName == text || (text.size() > 11 && text.mid(11) == sentence) || sentence == text)
            return type;
    }
    return ObjectType_None;
}

// The key text is two clock readings in whole seconds, for example "(1700000000,1700000000)". The
// halves differ only if the clock moves to another second between the two readings.
std::string newExtensionKeyText()
{
    const qint64 first = meta::clock().now().toSecsSinceEpoch();
    const qint64 second = meta::clock().now().toSecsSinceEpoch();
    return "(" + std::to_string(first) + "," + std::to_string(second) + ")";
}

// The closures hold the field state by reference, so it must outlive the binding and also the
// unsubscribe function that subscribe returns, which the grid state calls in its destructor.
BuildExtensionConfigurationDataTableState::Binding
BuildExtensionConfigurationDataTableState::bindingFor(meta::FieldState &state)
{
    Binding binding;
    // The version is asked once, here, so that reading and writing through one binding agree on
    // the value class even if the session's version were to change later.
    const bool objectValues = api::equalOrNewerThanApiVersion("4.4.2");
    binding.current = [&state, objectValues]() {
        if (!objectValues)
            return messageOfValue(state.getCurrentValue());
        // The converter wraps the message of a stored value in an ObjectValue, the same class that
        // write uses from this version on. A stored value without such a message converts to null.
        return messageOfValue(state.getCurrentValue([](const meta::ValuePtr &stored) -> meta::ValuePtr {
            if (const auto message = messageOfValue(stored))
                return meta::ObjectValue::of<GetExtensionConfigurations>(message);
            return nullptr;
        }));
    };
    binding.write = [&state, objectValues](MessagePtr message) {
        if (objectValues)
            state.performUpdate(meta::makeUpdate(meta::ObjectValue::of<GetExtensionConfigurations>(std::move(message))));
        else
            state.performUpdate(
                meta::makeUpdate(std::make_shared<const meta::ExtensionConfigurationValue>(std::move(message))));
    };
    binding.subscribe = [&state](std::function<void()> listener) -> std::function<void()> {
        const int id = state.addListener(std::move(listener));
        // The listener's id is kept in the returned closure, so the caller can unsubscribe without
        // knowing about ids.
        return [&state, id]() { state.removeListener(id); };
    };
    return binding;
}

BuildExtensionConfigurationDataTableState::Sources BuildExtensionConfigurationDataTableState::defaultSources()
{
    Sources sources;
    sources.viewFields = [](std::string context) -> QCoro::Task<meta::Result<ViewContext>> {
        ListViewFieldsQuery query;
        query.set_context(context);
        // The query lives in this coroutine's frame, which stays alive until the awaited call has
        // finished, so capturing it by reference holds across the suspension.
        co_return co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().listViewFields(query); });
    };
    sources.hookNames = []() -> QCoro::Task<meta::Result<ServerExtensionHookNameList>> {
        const google::protobuf::Empty request;
        co_return co_await api::currentApiClient().call([&request](const api::Api &api) {
            return api.extensionService().getAvailableServerExtensionHookNames(request);
        });
    };
    sources.unexpected = [](meta::FailurePtr failure) {
        meta::sendNotification(meta::UnknownErrorNotification::of(std::move(failure)));
    };
    return sources;
}

BuildExtensionConfigurationDataTableState::Options BuildExtensionConfigurationDataTableState::currentOptions()
{
    // Rows of hook type Unknown count as client rows from version 4.3.5 on. On older versions
    // derive puts them in neither grid.
    return {.unknownIsClient = !api::olderThanApiVersion("4.3.5"),
        .showResizableColumns = meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false)};
}

// The list follows the descriptor's order, not the order of the tests below, and is built once on
// first use. loadViewFields also asks for the fields in this order.
const std::vector<ObjectType> &BuildExtensionConfigurationDataTableState::objectTypeList()
{
    static const std::vector<ObjectType> types = [] {
        std::vector<ObjectType> list;
        const google::protobuf::EnumDescriptor *all = ObjectType_descriptor();
        for (int i = 0; i < all->value_count(); ++i) {
            const auto type = ObjectType(all->value(i)->number());
            if (type == ObjectType_Asset || type == ObjectType_Action || type == ObjectType_Request
                || type == ObjectType_Defect || type == ObjectType_AssetInspection)
                list.push_back(type);
        }
        return list;
    }();
    return types;
}

// Server_Extension is not among the choices: it marks a row of the server grid and is set when
// createNewExtension makes the row.
const std::vector<HookType> &BuildExtensionConfigurationDataTableState::hookTypeList()
{
    static const std::vector<HookType> types{Lookup_Function, Validation_Function, Record_Task, New_Form_Load};
    return types;
}

BuildExtensionConfigurationDataTableState::BuildExtensionConfigurationDataTableState(Binding binding, Sources sources,
                                                                                     Options options, QObject *parent)
    : QObject(parent), m_binding(std::move(binding)), m_sources(std::move(sources)), m_options(options)
{
    // The rows are read before subscribing, so the state is filled as soon as it is constructed.
    // The two loads come last because QCoro tasks start running at once and may already use
    // members before their first suspension.
    derive();
    if (m_binding.subscribe)
        m_unsubscribe = m_binding.subscribe([this]() { reread(); });
    loadViewFields();
    loadHookNames();
}

// Clearing the shared flag tells loads still waiting for an answer to stop when they resume. The
// listener captures this object, so it has to be removed before the members go.
BuildExtensionConfigurationDataTableState::~BuildExtensionConfigurationDataTableState()
{
    *m_alive = false;
    if (m_unsubscribe)
        m_unsubscribe();
}

void BuildExtensionConfigurationDataTableState::derive()
{
    const MessagePtr current = m_binding.current ? m_binding.current() : nullptr;
    // Without a value the rows stay as they were (none at first).
    if (!current)
        return;
    m_hasValue = true;
    // The bound message is const and shared, so edits are made on this private copy and reach the
    // record only through writeBack.
    m_list.CopyFrom(*current);
    // Both lists hold positions in the full extension list, not copies of rows. With the hook
    // types Lookup_Function, Server_Extension, Record_Task the client list is 0, 2 and the server
    // list is 1. Every index passed to the editing methods is such a full-list position.
    m_client.clear();
    m_server.clear();
    for (int i = 0; i < m_list.extensions_size(); ++i) {
        const HookType type = m_list.extensions(i).hooktype();
        // An Unknown row that the option keeps out of the client grid is shown nowhere, yet it
        // stays in m_list and is therefore written back with the next edit.
        if (type == Server_Extension)
            m_server.push_back(i);
        else if (type != Unknown || m_options.unknownIsClient)
            m_client.push_back(i);
    }
}

void BuildExtensionConfigurationDataTableState::reread()
{
    derive();
    Q_EMIT changed();
}

// Asks for the view fields of one object type after another and stops at the first failure, so at
// most one failure is reported per load. Types loaded before the failure keep their fields;
// changed is emitted only when all have arrived.
QCoro::Task<void> BuildExtensionConfigurationDataTableState::loadViewFields()
{
    // The flag and the sources are copied into the coroutine frame because this object may be
    // destroyed while an answer is pending; after that only the frame's own copies may be used.
    const std::shared_ptr<bool> alive = m_alive;
    const Sources sources = m_sources;
    for (const ObjectType type : objectTypeList()) {
        const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(type);
        meta::Result<ViewContext> answer = meta::Result<ViewContext>::empty();
        try {
            answer = co_await sources.viewFields(context.value_or(std::string()));
        } catch (...) {
            // A thrown exception becomes an ordinary failure, so both kinds of error take the same
            // reporting path below.
            answer = meta::Err::coerce(std::current_exception());
        }
        // This test has to follow the await and come before any member is touched, since the
        // object may have gone in the meantime.
        if (!*alive)
            co_return;
        // A successful answer without any fields is treated as a failure too, so an empty list is
        // never stored for a type.
        if (answer.isSuccess() && (!answer.value() || answer.value()->viewfields().empty()))
            answer = meta::FailurePtr(
                std::make_shared<const meta::Err>(meta::ErrStatusCode::not_found, "failed to retrieve view fields"));
        if (answer.isFailure()) {
            if (sources.unexpected)
                sources.unexpected(answer.error());
            co_return;
        }
        m_viewFields.emplace_back(type, std::vector<ViewField>(answer.value()->viewfields().begin(),
                                                               answer.value()->viewfields().end()));
    }
    Q_EMIT changed();
}

// Follows the pattern of loadViewFields with a single request: local copies first, then the await,
// then the alive test before members are used.
QCoro::Task<void> BuildExtensionConfigurationDataTableState::loadHookNames()
{
    const std::shared_ptr<bool> alive = m_alive;
    const Sources sources = m_sources;
    if (!sources.hookNames)
        co_return;
    meta::Result<ServerExtensionHookNameList> answer = meta::Result<ServerExtensionHookNameList>::empty();
    try {
        answer = co_await sources.hookNames();
    } catch (...) {
        answer = meta::Err::coerce(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (answer.isFailure()) {
        if (sources.unexpected)
            sources.unexpected(answer.error());
        co_return;
    }
    // A successful answer without a value leaves the names as they were, but changed is still
    // emitted.
    if (answer.value())
        m_hookNames.assign(answer.value()->serverextensionhookname().begin(),
                           answer.value()->serverextensionhookname().end());
    Q_EMIT changed();
}

// Null means that the type's fields have not been loaded or that the type is not in
// objectTypeList. The pointer leads into m_viewFields, which loadViewFields may still extend, so
// use it at once and do not keep it.
const std::vector<ViewField> *BuildExtensionConfigurationDataTableState::viewFieldsOf(ObjectType type) const
{
    for (const auto &[listType, fields] : m_viewFields)
        if (listType == type)
            return &fields;
    return nullptr;
}

std::vector<ViewField> BuildExtensionConfigurationDataTableState::fieldsFor(int index) const
{
    const ExtensionConfiguration &row = entry(index);
    // These two hook types get no field choice, whatever the object type.
    if (row.hooktype() == Record_Task || row.hooktype() == New_Form_Load)
        return {};
    const std::vector<ViewField> *all = viewFieldsOf(row.objecttype());
    if (!all)
        return {};
    std::vector<ViewField> fields;
    // A context's answer can hold fields of other object types; only those whose attribute belongs
    // to the row's own type are offered.
    for (const ViewField &field : *all)
        if (field.objectattribute().objecttype() == row.objecttype())
            fields.push_back(field);
    // Captions are compared without regard to case, and fields with equal captions keep the order
    // in which they were received.
    std::stable_sort(fields.begin(), fields.end(), [](const ViewField &a, const ViewField &b) {
        return QString::fromStdString(a.objectattribute().caption()).toLower()
            < QString::fromStdString(b.objectattribute().caption()).toLower();
    });
    return fields;
}

// Path and field id must both match. There is also no current field while the view fields are
// still loading, so an empty result does not mean that the row's stored field is empty.
std::optional<ViewField> BuildExtensionConfigurationDataTableState::currentField(int index) const
{
    const ExtensionConfiguration &row = entry(index);
    for (const ViewField &field : fieldsFor(index))
        if (field.objectattribute().path() == row.fieldname() && field.fieldid() == row.fieldid())
            return field;
    return std::nullopt;
}

// Action rows are limited by action category, asset rows by asset type, and asset inspection rows
// by asset type only for the New_Form_Load hook. Other rows return the default ApplyTo, with no
// root or value filled in here.
ApplyTo BuildExtensionConfigurationDataTableState::applyToFor(int index) const
{
    const ExtensionConfiguration &row = entry(index);
    ApplyTo apply;
    const QString name = QString::fromStdString(row.hookname());
    ObjectKey stored;
    if (row.objecttype() == ObjectType_Action) {
        apply.hierarchyType = ObjectType_ActionCategory;
        apply.caption = QStringLiteral("Action Category - ") + name;
        stored = row.actioncategory();
    } else if (row.objecttype() == ObjectType_Asset
               || (row.hooktype() == New_Form_Load && row.objecttype() == ObjectType_AssetInspection)) {
        apply.hierarchyType = ObjectType_AssetType;
        apply.caption = QStringLiteral("Asset Type - ") + name;
        stored = row.assettype();
    } else {
        return apply;
    }
    apply.root = rootKey(apply.hierarchyType);
    // A key number below 1 stands for no restriction and is shown as the root of the hierarchy: a
    // stored 0 gives the root, a stored 42 gives that key itself.
    apply.value = stored.int32value() >= 1 ? stored : apply.root;
    return apply;
}

// Hands out a fresh copy of the list, so later edits to m_list do not alter a message already
// given to the binding. The client and server index lists are not rebuilt here; that happens in
// derive, reached through reread when the binding's listener is called.
void BuildExtensionConfigurationDataTableState::writeBack()
{
    if (m_binding.write)
        m_binding.write(std::make_shared<const Message>(m_list));
    Q_EMIT changed();
}

// The common path of the row setters: an index outside the list is ignored without a write or a
// signal, otherwise the change is applied in place and the whole list is written back.
void BuildExtensionConfigurationDataTableState::edit(int index,
                                                     const std::function<void(ExtensionConfiguration &)> &change)
{
    if (index < 0 || index >= m_list.extensions_size())
        return;
    change(*m_list.mutable_extensions(index));
    writeBack();
}

void BuildExtensionConfigurationDataTableState::createNewExtension(bool server)
{
    ExtensionConfiguration *created = m_list.add_extensions();
    created->mutable_extensionkey()->set_objecttype(ObjectType_ExtensionConfiguration);
    created->mutable_extensionkey()->set_stringvalue(newExtensionKeyText());
    created->set_objecttype(ObjectType_Asset);
    // The hook type decides the grid in which derive will place the new row: Server_Extension for
    // the server grid, Lookup_Function as the starting choice for the client grid.
    created->set_hooktype(server ? Server_Extension : Lookup_Function);
    writeBack();
}

void BuildExtensionConfigurationDataTableState::deleteEntry(int index)
{
    if (index < 0 || index >= m_list.extensions_size())
        return;
    // The row is copied and then searched for by content, so the first entry equal in all its
    // fields is the one removed, and one call removes at most one entry.
    const ExtensionConfiguration row = m_list.extensions(index);
    for (int i = 0; i < m_list.extensions_size(); ++i) {
        if (google::protobuf::util::MessageDifferencer::Equals(m_list.extensions(i), row)) {
            m_list.mutable_extensions()->erase(m_list.mutable_extensions()->begin() + i);
            break;
        }
    }
    writeBack();
}

void BuildExtensionConfigurationDataTableState::setHookName(int index, const QString &text)
{
    edit(index, [&](ExtensionConfiguration &row) { row.set_hookname(text.toStdString()); });
}

void BuildExtensionConfigurationDataTableState::setHookDescription(int index, const QString &text)
{
    edit(index, [&](ExtensionConfiguration &row) { row.set_hookdescription(text.toStdString()); });
}

void BuildExtensionConfigurationDataTableState::setHookUrl(int index, const QString &text)
{
    edit(index, [&](ExtensionConfiguration &row) { row.set_hookurl(text.toStdString()); });
}

// Only the type changes; the stored field and restriction stay in the row, even for hook types for
// which fieldsFor offers no fields.
void BuildExtensionConfigurationDataTableState::setHookType(int index, HookType type)
{
    edit(index, [&](ExtensionConfiguration &row) { row.set_hooktype(type); });
}

// The stored field belongs to the previous object type and fieldsFor would no longer offer it, so
// name and id are cleared in the same edit and written back together. The asset type and action
// category are left alone.
void BuildExtensionConfigurationDataTableState::setObjectType(int index, ObjectType type)
{
    edit(index, [&](ExtensionConfiguration &row) {
        row.set_objecttype(type);
        row.set_fieldname("");
        row.set_fieldid(0);
    });
}

// Name and id are set together because currentField finds the field again only when both match.
void BuildExtensionConfigurationDataTableState::setField(int index, const ViewField &field)
{
    edit(index, [&](ExtensionConfiguration &row) {
        row.set_fieldname(field.objectattribute().path());
        row.set_fieldid(field.fieldid());
    });
}

void BuildExtensionConfigurationDataTableState::setCopyDown(int index, bool on)
{
    edit(index, [&](ExtensionConfiguration &row) { row.set_copydown(on); });
}

void BuildExtensionConfigurationDataTableState::chooseApplyTo(int index, const ObjectKey &key)
{
    edit(index, [&](ExtensionConfiguration &row) {
        // This has to stay the same condition as in applyToFor. If the two differed, a choice
        // would be stored in one key while the cell showed the other.
        const bool assetType = row.objecttype() == ObjectType_Asset
            || (row.hooktype() == New_Form_Load && row.objecttype() == ObjectType_AssetInspection);
        if (key.int32value() != 0) {
            if (assetType)
                *row.mutable_assettype() = key;
            else
                *row.mutable_actioncategory() = key;
        } else if (assetType) {
            // With the key cleared its number reads as 0, which applyToFor turns into the
            // hierarchy's root, so choosing a key numbered 0 lifts the restriction.
            row.clear_assettype();
        } else {
            row.clear_actioncategory();
        }
    });
}

} // namespace explorers

#include "moc_extension_configuration_grid_state.cpp"
