/*
 * Shows an enumeration value as a read-only text, a column of radio buttons or a combo box, with
 * members that are loaded on demand. ApiEnumerationDropdown does the drawing and rebuilds itself
 * when a load ends; without a change handler it is read-only. EnumerationInput binds it to a
 * record field: it listens to the field state, replaces the drop-down when its value, context or
 * read-only flag changes, and writes the choice back. EnumerationDropdown adapts it to plain
 * integers.
 */
#include "form/enumeration_inputs.h"

#include "form/field_write.h"
#include "meta/metadata/object_attribute.h"
#include "meta/metadata/value_type_names.h"
#include "meta/records/field_state.h"
#include "meta/values/enumeration_value.h"
#include "widgets/display/loadable_text_field.h"

#include <QButtonGroup>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace form {

namespace {

QString memberText(const miravolt_api::EnumerationItem &member) { return comboDisplayText(member); }

// Runs on after the constructor that started it, so everything is taken by value. `done` holds a
// bare pointer to the view and is therefore called only while the guarded pointer is set. It is
// called after a failed load too, as only the loading status is tested.
QCoro::Task<void> loadMembers(QPointer<QWidget> view, meta::FutureValue<miravolt_api::Enumeration> value,
                              std::function<void()> done)
{
    meta::FutureValueStatePtr<miravolt_api::Enumeration> state = co_await value.nextState();
    // A load another view started answers its running state at once: wait for its end (a load
    // started meanwhile by another view of the same members answers loading again).
    const meta::FutureValue<miravolt_api::Enumeration> running = value.withMaxAge();
    while (state->status() == meta::FutureValueStatus::loading && view)
        state = co_await running.nextState();
    if (view)
        done();
}

// A widget put in place of another in a shown owner: the layout would show it only at the
// next turn of the event loop, leaving the place empty until then (the old one is hidden
// at once); shown and laid out now.
void showInPlace(QWidget *owner, QWidget *shown)
{
    // An owner not yet on screen needs no help: its child is shown and laid out together with it.
    if (!owner->isVisible())
        return;
    shown->show();
    owner->layout()->activate();
}

// A null pointer, a value of another type and an integer value that holds nothing all give
// nullopt.
std::optional<std::int64_t> integerOf(const meta::ValuePtr &value)
{
    const auto *integer = dynamic_cast<const meta::IntegerValue *>(value.get());
    return integer ? integer->value() : std::nullopt;
}

} // namespace

ApiEnumerationDropdown::ApiEnumerationDropdown(miravolt_api::EnumerationType type, EnumerationTest isSelected,
                                               EnumerationChanged onChanged, ApiEnumerationDropdownOptions options,
                                               QWidget *parent)
    : QWidget(parent), m_type(type), m_isSelected(std::move(isSelected)), m_onChanged(std::move(onChanged)),
      m_options(std::move(options)), m_value(enumerationDescriptionValue(type, m_options.key)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ApiEnumerationDropdown"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Drawn before any load, so the widget has content at once; the end of the load draws it
    // again.
    rebuild();
    // Loaded once, again when stale; a load another view runs is awaited too.
    if (m_value.stale() || m_value.currentState()->status() == meta::FutureValueStatus::loading)
        loadMembers(this, m_value, [this] { rebuild(); });
}

// Makes the content anew each time from the current load state; nothing of the old child widgets
// is reused.
void ApiEnumerationDropdown::rebuild()
{
    const auto state = m_value.currentState();
    m_loaded = state->status() == meta::FutureValueStatus::ok && state->hasValue();
    // Until the members are loaded, the choices are worked out from no enumeration at all.
    m_choices = enumerationChoices(m_loaded ? state->value() : std::nullopt, m_options.isAvailable, m_isSelected,
                                   m_options.hasDecoration);
    if (m_shown) {
        m_layout->removeWidget(m_shown);
        // Deleted later, because the rebuild may be caused by a signal of this very child, which
        // is then still running.
        m_shown->deleteLater();
        m_shown->hide();
    }
    // The pointers are cleared before one form is chosen, so just the one built below is set and
    // none points to a widget about to be deleted.
    m_combo = nullptr;
    m_radios.clear();
    m_group = nullptr;
    m_readOnly = nullptr;
    const miravolt_api::EnumerationItem *selection = m_choices.selection();

    // The hint takes the place of the text when nothing is selected, while the field stays marked
    // as unset.
    if (!m_onChanged) {
        widgets::LoadableTextFieldState field;
        field.unset = !selection;
        field.text = selection ? memberText(*selection) : m_options.hint.value_or(QString());
        m_readOnly = new widgets::LoadableTextField(std::move(field), {}, false, this);
        m_shown = m_readOnly;
    } else if (m_options.useRadioButtons) {
        auto *column = new QWidget(this);
        auto *rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        // The group belongs to the column, so it goes away with the buttons at the next rebuild.
        m_group = new QButtonGroup(column);
        for (std::size_t i = 0; i < m_choices.members.size(); ++i) {
            const miravolt_api::EnumerationItem &member = m_choices.members[i];
            auto *radio = new QRadioButton(memberText(member), column);
            // The selection is compared by position in the member list, not by the value of the
            // member.
            const bool chosen = m_choices.selected == i;
            radio->setChecked(chosen);
            QPalette palette = radio->palette();
            palette.setColor(QPalette::WindowText, chosen ? m_options.selectedTextIconColor : QColor(Qt::black));
            radio->setPalette(palette);
            m_group->addButton(radio, int(i));
            rows->addWidget(radio);
            m_radios.push_back(radio);
            // Clicked is not emitted by setChecked, so building the buttons reports no change. A
            // click on the button already chosen does report it again. The member is captured as a
            // copy, independent of the list that a rebuild replaces.
            connect(radio, &QRadioButton::clicked, this, [this, member] { m_onChanged(member); });
        }
        m_shown = column;
    } else {
        // The combo box stays read-only until the members are loaded.
        ComboBoxOptions comboOptions{.available = true,
                                     .inlineStyle = m_options.inlineStyle,
                                     .hasDecoration = m_options.hasDecoration,
                                     .isFromAppBar = m_options.hasDecoration,
                                     .isReadOnly = !m_loaded};
        ComboBox<miravolt_api::EnumerationItem>::Drawing drawing;
        drawing.itemText = memberText;
        drawing.look = [isSelected = m_isSelected](const miravolt_api::EnumerationItem &member) {
            ComboBoxItemLook look;
            look.wrap = true;
            // The selected row gets a translucent blue: alpha 38 of 255 is about 15 percent.
            if (isSelected && isSelected(member))
                look.background = QColor(33, 150, 243, 38);
            return look;
        };
        // The closed box shows only the display value, whereas the rows use memberText; a member
        // without a display value leaves the closed box empty.
        drawing.closedText = [](const std::optional<miravolt_api::EnumerationItem> &member) {
            return member && member->has_displayvalue() ? QString::fromStdString(member->displayvalue().value())
                                                        : QString();
        };
        drawing.closedTextColor = m_options.selectedTextIconColor;
        std::optional<miravolt_api::EnumerationItem> value;
        if (selection)
            value = *selection;
        m_combo = new ComboBox<miravolt_api::EnumerationItem>(
            m_choices.members, [this](std::optional<miravolt_api::EnumerationItem> member) { m_onChanged(member); },
            value, comboOptions, drawing, this);
        m_shown = m_combo;
    }
    m_layout->addWidget(m_shown);
    showInPlace(this, m_shown);
}

// The field state is held by reference and must outlive this widget, whose destructor still uses
// it.
EnumerationInput::EnumerationInput(meta::FieldState &fieldState, EnumerationChanged onChanged,
                                   std::optional<std::string> key, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_onChanged(std::move(onChanged)), m_key(std::move(key))
{
    setObjectName(QStringLiteral("EnumerationInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto attribute = fieldState.field().objectAttribute();
    if (attribute) {
        const auto &metadata = attribute->metadata();
        // Both parts are needed: the parameter type says that the attribute is an enumeration, and
        // the parameter names which one.
        const bool enumerationField =
            meta::parseObjectAttributeParameterType(metadata.parameterType.value_or(std::string())) ==
                miravolt_api::ObjectAttributeParameterType_EnumerationValue &&
            metadata.parameter && !metadata.parameter->empty();
        if (enumerationField)
            m_type = enumerationTypeFromString(*metadata.parameter);
    }
    // Without an enumeration type only an empty strip 25 pixels high remains. Returning here also
    // means that no listener is added and rebuild(), which dereferences m_type, is never reached.
    if (!m_type) {
        setFixedHeight(25);
        return;
    }
    const meta::Record &record = fieldState.record();
    const miravolt_api::ObjectType recordType = record.recordKey().objectKey().objecttype();
    // These facts are read once, here. Later rebuilds refresh only the current value and the
    // read-only flag.
    m_context.standardAction = recordType == miravolt_api::ObjectType_StandardAction;
    m_context.locked = isActionLocked(record);
    m_radio = recordType == miravolt_api::ObjectType_ExpiryDateCalculator ||
              recordType == miravolt_api::ObjectType_BatchValuation;
    rebuild();
    m_listener = m_fieldState.addListener([this] { rebuild(); });
    // Only the choice of action types depends on the asset. It is read in the background and may
    // narrow or widen the list later; for other types there is nothing to wait for.
    if (*m_type == miravolt_api::EnumerationType_ActionType)
        readAssetContext(this, record);
    else
        m_assetRead = true;
}

EnumerationInput::~EnumerationInput()
{
    // The listener captures `this`, so it must go before the widget does; -1 means that none was
    // added.
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

// The record is taken by value because the load outlasts the constructor that passed it. If no
// flags come back, the read counts as done but the context and the drop-down stay as they are.
QCoro::Task<void> readAssetContext(QPointer<EnumerationInput> input, meta::Record record)
{
    const std::optional<AssetFlags> flags = co_await loadAssetFlags(std::move(record));
    // The widget may have been deleted during the wait.
    if (!input)
        co_return;
    input->m_assetRead = true;
    if (flags) {
        input->m_context.valuationAsset = flags->valuation;
        input->m_context.proposedAsset = flags->proposed;
        input->rebuild();
    }
}

void EnumerationInput::rebuild()
{
    const std::optional<std::int64_t> current = integerOf(m_fieldState.getCurrentValue());
    m_context.current = current ? std::optional<int>(int(*current)) : std::nullopt;
    // The field state tells its listeners of every change of the record: a drop-down that
    // would be made the same stays (making one costs a list view, and showing it a layout).
    const std::pair<ActionTypeContext, bool> builtFor{m_context, m_fieldState.readOnly()};
    // Example: an edit of another field leaves value, context and flag equal, so the drop-down
    // stays; a change from 2 to 3 alters m_context.current and a new one is made. The pointer is
    // tested too, because at the first call there is nothing to keep.
    if (m_dropdown && m_builtFor == builtFor)
        return;
    m_builtFor = builtFor;
    ApiEnumerationDropdownOptions options;
    options.inlineStyle = true;
    options.useRadioButtons = m_radio;
    options.key = m_key;
    if (*m_type == miravolt_api::EnumerationType_ActionType) {
        // The filter works on a copy of the context; a later change of the context makes a new
        // drop-down with a new filter.
        options.isAvailable = [context = m_context](const miravolt_api::EnumerationItem &member) {
            return isActionTypeAvailable(context, member.value());
        };
    }
    EnumerationChanged changed;
    // Left empty for a read-only field, which makes the drop-down show plain text.
    if (!m_fieldState.readOnly())
        changed = [this](const std::optional<miravolt_api::EnumerationItem> &member) { choose(member); };
    auto *next = new ApiEnumerationDropdown(
        *m_type, [current](const miravolt_api::EnumerationItem &member) { return current && member.value() == *current; },
        std::move(changed), std::move(options), this);
    if (m_dropdown) {
        layout()->replaceWidget(m_dropdown, next);
        m_dropdown->hide();
        // A choice runs through choose() and writeField(), and the field state then calls this
        // method as a listener, while the old drop-down may still be delivering its signal.
        // Deleting it at once would pull it from under that call.
        m_dropdown->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_dropdown = next;
    showInPlace(this, next);
}

void EnumerationInput::choose(const std::optional<miravolt_api::EnumerationItem> &member)
{
    // A handler given by the owner replaces the write: the field state is not touched here.
    if (m_onChanged) {
        m_onChanged(member);
        return;
    }
    // Clearing the choice is stored as 0, not as a missing value; picking member 4 stores 4.
    writeField(m_fieldState, std::make_shared<const meta::EnumerationValue>(member ? member->value() : 0));
}

// The selected value is copied into the selection test at construction, so a later change of the
// caller's own variable has no effect here.
EnumerationDropdown::EnumerationDropdown(miravolt_api::EnumerationType type, std::optional<int> selected,
                                         std::function<void(std::optional<int>)> onChanged, std::optional<QString> hint,
                                         std::function<bool(int)> isAvailable, bool hasDecoration, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EnumerationDropdown"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ApiEnumerationDropdownOptions options;
    options.hint = std::move(hint);
    options.hasDecoration = hasDecoration;
    options.selectedTextIconColor = QColor();
    // Wrapped only if set: a lambda around an empty function would look like a real filter and
    // throw when called.
    if (isAvailable)
        options.isAvailable = [isAvailable](const miravolt_api::EnumerationItem &member) {
            return isAvailable(member.value());
        };
    // Stays empty without a handler, so the inner drop-down turns read-only; a wrapper around
    // nothing would make it look editable.
    EnumerationChanged changed;
    if (onChanged)
        changed = [onChanged](const std::optional<miravolt_api::EnumerationItem> &member) {
            onChanged(member ? std::optional<int>(member->value()) : std::nullopt);
        };
    m_dropdown = new ApiEnumerationDropdown(
        type, [selected](const miravolt_api::EnumerationItem &member) { return selected && member.value() == *selected; },
        std::move(changed), std::move(options), this);
    layout->addWidget(m_dropdown);
}

} // namespace form

#include "moc_enumeration_inputs.cpp"
