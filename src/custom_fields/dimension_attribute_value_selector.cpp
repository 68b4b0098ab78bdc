// The dimension attribute of an asset type: its configuration and its drop-down.
#include "custom_fields/dimension_attribute_value_selector.h"

#include "custom_fields/dimension_selection.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "form/combo_box.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/records/record_controller.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/integer_value.h"

#include <QHBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Bound to "DimValBy" alone; the view also reads "AttributeID" and "Unit" of the same record, and
// can write "Unit".
Configuration dimensionAttributeValueSelectorField()
{
    return {.id = "dimension_attribute_value_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AssetType, "DimValBy")}};
}

namespace {

// The attribute set key an "AttributeID" value holds: an object key, or an integer id.
std::optional<ObjectKey> keyOfValue(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload))
        if (const auto *key = dynamic_cast<const ObjectKey *>(message->get()))
            return *key;
    // A bare integer carries no object type, so the attribute set type is added here: 15 becomes
    // the attribute set key with id 15.
    if (const auto *number = std::get_if<std::int64_t>(&payload)) {
        ObjectKey key;
        key.set_objecttype(ObjectType_AttributeSet);
        key.set_int32value(static_cast<std::int32_t>(*number));
        return key;
    }
    return std::nullopt;
}

// Only std::invalid_argument counts as no value; other exceptions pass on to the caller.
std::optional<std::int64_t> integerOf(const meta::Record &record, const std::string &name)
{
    try {
        return currentInteger(&record, name);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// Takes the key by value, which puts a copy in the coroutine's frame; a reference could dangle
// once the coroutine is suspended.
QCoro::Task<std::optional<AttributeSet>> loadAssetAttributeSet(ObjectKey key)
{
    GetAttributeSetQuery query;
    *query.mutable_attributesetkey() = key;
    query.set_attributetype(ObjectType_Asset);
    const meta::Result<AttributeSetEntity> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getAttributeSetById(query); });
    // The drop-down then says "No data available"; the failure itself is told the user.
    if (answer.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
    // Both cases return none, but only a failure has notified the user; a successful answer
    // without a value ends quietly.
    if (answer.isFailure() || !answer.value())
        co_return std::nullopt;
    co_return answer.value()->attributeset();
}

meta::ValuePtr int32Value(std::int32_t value) { return std::make_shared<const meta::IntegerValue>(value); }

} // namespace

DimensionAttributeValueSelectorView::DimensionAttributeValueSelectorView(
    meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("DimensionAttributeValueSelectorView"));
    // The closures below reach the record through this pointer at each call, so they see its
    // current values, and the field state has to outlive the selection that keeps them.
    meta::FieldState *field = &fieldState;
    DimensionSelection::Access access{
        .value = [field] { return integerOf(field->record(), field->field().name()); },
        .pendingKey = [field]() -> std::optional<DimensionSelection::PendingKey> {
            // The result has two levels. No outer value means "AttributeID" has no pending change,
            // so the stored key still counts. An outer value with an empty key means there is a
            // change that yields no key, such as one that is not an update; falling back to the
            // stored key would then bring back a set the user has replaced.
            const meta::ChangePtr change = field->record().changes()["AttributeID"];
            if (!change)
                return std::nullopt;
            const auto *update = dynamic_cast<const meta::Update *>(change.get());
            return DimensionSelection::PendingKey{update ? keyOfValue(update->value()) : std::nullopt};
        },
        .storedKey = [field] { return keyOfValue(field->record().originalValue("AttributeID")); },
        .unit = [field] { return integerOf(field->record(), "Unit"); },
        .writeValue = [field](std::int32_t number) { field->performUpdate(meta::makeUpdate(int32Value(number))); },
        .writeUnit = [field](std::int32_t code) { field->performUpdates(meta::ChangeMap{{"Unit", meta::makeUpdate(int32Value(code))}}); },
        .load = &loadAssetAttributeSet,
    };
    m_selection = new DimensionSelection(std::move(access), this);
    // Connected before start(), so that a change signalled while it runs already redraws.
    connect(m_selection, &DimensionSelection::changed, this, &DimensionAttributeValueSelectorView::redraw);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Creates the drop-down before anything is loaded, so the layout is not empty in the meantime.
    redraw();
    m_selection->start();
    // The callback holds a guarded pointer, so a call arriving after the selection is gone does
    // nothing. Without a controller the view still works but is not told of record changes.
    if (m_controller)
        m_subscription = m_controller->subscribe([selection = QPointer<DimensionSelection>(m_selection)] {
            if (selection)
                selection->recordChanged();
        });
}

// The selection is a child object and is destroyed after this body, so the subscription ends while
// it still exists.
DimensionAttributeValueSelectorView::~DimensionAttributeValueSelectorView()
{
    if (m_controller && m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

void DimensionAttributeValueSelectorView::redraw()
{
    const std::vector<AttributeSetField> &fields = m_selection->dimensions();
    using Combo = form::ComboBox<AttributeSetField>;
    // An empty list is read-only as well, since there is nothing to pick.
    const bool editable = !fields.empty() && !m_fieldState.readOnly();
    Combo::OnChanged onChanged;
    if (editable)
        onChanged = [this](std::optional<AttributeSetField> field) {
            // A cleared choice is ignored, so the drop-down can set a dimension but not remove
            // one.
            if (field)
                m_selection->pick(*field);
        };
    const QString hint = fields.empty() ? QStringLiteral("No data available") : QStringLiteral("Select");
    auto *combo = static_cast<Combo *>(m_combo);
    // Rebuilds only when the read-only flag or the hint no longer fits; the flag is the opposite
    // of `editable`, so equal values mean a mismatch. Going from no dimensions to some changes the
    // hint from "No data available" to "Select", which forces a rebuild, and that is why setting
    // the enabled state at creation is enough.
    if (!combo || bool(combo->options().isReadOnly) == editable || combo->options().hint != hint) {
        delete m_combo;
        combo = new Combo({}, onChanged, std::nullopt, {.hint = hint, .inlineStyle = true, .isReadOnly = !editable}, {},
                          this);
        combo->setObjectName(QStringLiteral("dimensionDropDown"));
        combo->setEnabled(!fields.empty());
        layout()->addWidget(combo);
        m_combo = combo;
    }
    // Runs on both paths: a new drop-down starts without items, and a kept one has to take over
    // the current list and selection.
    combo->setItems(fields, m_selection->selected());
}

} // namespace custom_fields

#include "moc_dimension_attribute_value_selector.cpp"
