// The inspection date of assets and defects: a new date asks whether the current inspection
// goes into the history.
#include "custom_fields/condition_inspection_date_field.h"

#include "custom_fields/condition_inspection_date_flow.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/session/version_gates.h"
#include "form/date_inputs.h"
#include "meta/records/field_state.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Both object types use the same attribute name and get the same input; assets and defects part
// ways when inspectionDateStep() judges a pick.
Configuration conditionInspectionDateField()
{
    return {.id = "condition_inspection_date",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Inspection.InspectionDate"),
            attribute(ObjectType_Defect, "Inspection.InspectionDate")}};
}

// ---------------------------------------------------------------------------------------------

ConditionInspectionConfirmationDialog::ConditionInspectionConfirmationDialog(
    std::shared_ptr<InspectionDateConfirmation> confirmation, QWidget *context, QWidget *parent)
    : QWidget(parent), m_confirmation(std::move(confirmation))
{
    setObjectName(QStringLiteral("ConditionInspectionConfirmationDialog"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set. The
    // selector below matches the object name set above, so the two strings must stay the same.
    setAttribute(Qt::WA_StyledBackground, true);
    const widgets::ThemeData theme = widgets::MiravoltTheme::of(context).theme();
    setStyleSheet(QStringLiteral("#ConditionInspectionConfirmationDialog { background: %1; border-radius: 4px; }")
                      .arg(widgets::cssColor(theme.dialog.background)));
    // In a window 1200 pixels wide the dialog gets at most 480. The width is read once, so
    // resizing the window later does not change the limit; without a context none is set.
    if (QWidget *window = context ? context->window() : nullptr)
        setMaximumWidth(int(window->width() * 0.4));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    const ConfirmationTexts &texts = m_confirmation->texts();
    m_message = new QLabel(widgets::messageDialogHtml(texts.message), this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::RichText);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    m_choices = new QButtonGroup(this);
    m_createNew = new QRadioButton(texts.createNewLabel, this);
    m_createNew->setObjectName(QStringLiteral("createNew"));
    m_changeDate = new QRadioButton(texts.changeDateLabel, this);
    m_changeDate->setObjectName(QStringLiteral("changeDate"));
    // The ids are the enum's own values (createNew 0, changeDate 1), which lets the click handler
    // below cast an id straight back to a ConfirmationChoice.
    m_choices->addButton(m_createNew, int(ConfirmationChoice::createNew));
    m_choices->addButton(m_changeDate, int(ConfirmationChoice::changeDate));
    column->addWidget(m_createNew);
    column->addWidget(m_changeDate);
    // idClicked comes from the user's clicks and not from setChecked(), so the setChecked() calls
    // in refresh() do not lead back into choose().
    connect(m_choices, &QButtonGroup::idClicked, this,
            [this](int id) { m_confirmation->choose(ConfirmationChoice(id)); });

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(2);
    m_buttonRow->addStretch(1);
    column->addLayout(m_buttonRow);

    connect(m_confirmation.get(), &InspectionDateConfirmation::changed, this,
            &ConditionInspectionConfirmationDialog::refresh);
    // Done: the route goes, and with it the dialog.
    connect(m_confirmation.get(), &InspectionDateConfirmation::done, this, [this] { deleteLater(); });
    refresh();
}

ConditionInspectionConfirmationDialog::~ConditionInspectionConfirmationDialog() = default;

// Brings the widgets in line with the confirmation's state. Both buttons are replaced on each
// call, the first of which comes from the constructor, so a plain pointer to a button goes stale
// at the next change.
void ConditionInspectionConfirmationDialog::refresh()
{
    const bool busy = m_confirmation->busy();
    m_createNew->setChecked(m_confirmation->choice() == ConfirmationChoice::createNew);
    m_changeDate->setChecked(m_confirmation->choice() == ConfirmationChoice::changeDate);
    m_createNew->setEnabled(!busy);
    m_changeDate->setEnabled(!busy);
    // A button without a callback shows and acts disabled. The old ones may be reporting
    // their press right now.
    for (QWidget *old : {m_cancel.data(), m_ok.data()}) {
        if (!old)
            continue;
        // Deletion waits for the event loop, so the old button leaves the layout and is hidden at
        // once; otherwise it would show beside its replacement.
        m_buttonRow->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    widgets::Callback cancel;
    widgets::Callback ok;
    if (!busy) {
        // The callbacks hold the confirmation rather than the dialog, so it outlives a dialog that
        // closes first. The task of ok() starts at once and runs on without being awaited.
        cancel = [confirmation = m_confirmation] { confirmation->cancel(); };
        ok = [confirmation = m_confirmation] { InspectionDateConfirmation::ok(confirmation); };
    }
    m_cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), std::move(cancel), this);
    m_ok = new widgets::PrimaryButton(QStringLiteral("Ok"), std::move(ok), this);
    m_buttonRow->addWidget(m_cancel);
    m_buttonRow->addWidget(m_ok);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Built outside the coroutine: GCC mishandles brace-initialised lists inside coroutine bodies.
widgets::MessageDialogOptions noThenYes(std::shared_ptr<bool> yes)
{
    widgets::MessageDialogOptions options;
    // "No" carries no callback and leaves the flag at false.
    options.actions = {{QStringLiteral("No"), {}}, {QStringLiteral("Yes"), [yes] { *yes = true; }}};
    options.barrierDismissible = false;
    return options;
}

QCoro::Task<bool> askEarlier(QPointer<QWidget> context, QString question)
{
    // The button's callback and this coroutine share the flag, which is read once the wait for the
    // dialog has ended. A context that has gone counts as "No".
    auto yes = std::make_shared<bool>(false);
    if (!context)
        co_return false;
    co_await widgets::displayOptions(context, std::move(question), noThenYes(yes));
    co_return bool(*yes);
}

QCoro::Task<void> showConfirmation(QPointer<QWidget> context, std::shared_ptr<InspectionDateConfirmation> confirmation)
{
    if (!context)
        co_return;
    auto *dialog = new ConditionInspectionConfirmationDialog(confirmation, context);
    widgets::Navigator *navigator = widgets::Navigator::of(context);
    co_await navigator->push(dialog, {.dialog = true, .barrierDismissible = confirmation->dismissible()});
}

} // namespace

InspectionDateDialogs inspectionDateDialogs(QWidget *context)
{
    // The returned functions may be called after a wait, when the widget could be gone; the
    // pointer then reads null and both helpers return without showing a dialog.
    QPointer<QWidget> guard(context);
    return {.askEarlier = [guard](QString question) { return askEarlier(guard, std::move(question)); },
            .confirm = [guard](std::shared_ptr<InspectionDateConfirmation> confirmation) {
                return showConfirmation(guard, std::move(confirmation));
            }};
}

ConditionInspectionField::ConditionInspectionField(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("ConditionInspectionField"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto form = fieldState.field().formAttribute();
    // Worked out once, at construction. An asset on a form other than "inspection_form" gives
    // true; a defect on API 4.4.3 or newer gives false whatever the form. A missing form attribute
    // counts as an empty form id.
    m_picksDropped =
        inspectionDatePicksDropped(fieldState.record().recordKey().objectKey().objecttype(),
                                   form ? form->formId() : std::string(), api::equalOrNewerThanApiVersion("4.4.3"));
    if (m_picksDropped)
        fieldState.setForcedReadOnly(true);
    m_input = new form::DateTimeInput(
        fieldState, [this](const form::LocalDateTime &value) { picked(value); }, this);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
}

// Starts the handler without waiting for it. The handler may outlast this widget, so the widget
// goes along as the guard that is checked after a wait, before the field state is used again.
void ConditionInspectionField::picked(const form::LocalDateTime &value)
{
    handleInspectionDatePick(m_fieldState, QPointer<QObject>(this), value, inspectionDateDialogs(this));
}

} // namespace custom_fields

#include "moc_condition_inspection_date_field.cpp"
