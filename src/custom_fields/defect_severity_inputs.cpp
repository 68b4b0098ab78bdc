// The severity fields of defects and the default severity of standard defects.
#include "custom_fields/defect_severity_inputs.h"

#include "custom_fields/defect_severity_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "meta/future/future_value_store.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/values/integer_value.h"
#include "widgets/display/loadable_text_field.h"

#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Shares its hidden rule with the score and the response date, so the three appear and disappear
// together.
Configuration newDefectSeverityInput()
{
    return {.id = "defect_severity",
        .hidden = defectSeverityFieldsHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Defect, "SeverityID")}};
}

Configuration newDefectSeverityScoreInput()
{
    return {.id = "defect_severity_score",
        .hidden = defectSeverityFieldsHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Defect, "SeverityScore")}};
}

Configuration newDefectResponseDateField()
{
    return {.id = "defect_response_date",
        .hidden = defectSeverityFieldsHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Defect, "ResponseDate")}};
}

// Has no hidden rule, unlike the three defect fields: this one belongs to the standard defect
// itself, which has no asset priority to wait for.
Configuration newDefectSeveritySelectionForStdDefectInput()
{
    return {.id = "defect_severity_for_std_defect_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardDefect, "DefaultSeverityID")}};
}

namespace {

QWidget *dimmedText(const QString &text, bool dimmed, bool loading, QWidget *parent)
{
    widgets::LoadableTextFieldState state;
    state.text = text;
    state.unset = dimmed;
    state.loading = loading;
    return new widgets::LoadableTextField(state, {}, false, parent);
}

// Writes through the field state as an update, so the state's listeners, these inputs among them,
// get to see the new value.
void writeInt32(meta::FieldState &state, std::int64_t value)
{
    state.performUpdate(meta::makeUpdate(std::make_shared<const meta::IntegerValue>(value)));
}

// What a defect input shows depends only on these: the record's values and the cache's state
// (a new state of the key is another object).
std::string signatureOf(const DefectParameters &p, const void *state)
{
    // The commas keep neighbouring ids apart: 1 and 23 give "1,23", while 12 and 3 give "12,3".
    return std::to_string(p.defectId) + "," + std::to_string(p.stdDefectId) + "," + std::to_string(p.assetPriority) +
           "," + std::to_string(p.severityId) + "," + std::to_string(reinterpret_cast<std::uintptr_t>(state));
}

} // namespace

DefectSeverityFieldBase::DefectSeverityFieldBase(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The listener captures `this` and must go before the object does; -1 means start() never
// registered one. The connection to the store needs no such step, since Qt drops it with its
// receiver.
DefectSeverityFieldBase::~DefectSeverityFieldBase()
{
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
    delete m_shown;
}

// Must be called from the constructor of the concrete class, not of this base: refresh() calls the
// pure virtual build(), which is not yet overridden while the base is being constructed.
void DefectSeverityFieldBase::start()
{
    m_listener = m_fieldState.addListener([this] { queueRefresh(); });
    // The store's signal is not tied to one key, so a change of an unrelated value also queues a
    // refresh; unchanged() then stops the rebuild.
    connect(&meta::FutureValueStore::instance(), &meta::StoreBase::changed, this,
            &DefectSeverityFieldBase::queueRefresh);
    refresh();
}

void DefectSeverityFieldBase::queueRefresh()
{
    // Several notifications before the event loop runs again collapse into one refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // With `this` as context object, a call still queued when the widget is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh(), so that a notification raised while build() runs, for
            // example by its load(), can queue another pass instead of being lost.
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

bool DefectSeverityFieldBase::unchanged(const std::string &signature, std::shared_ptr<const void> state)
{
    // Without a shown widget the answer is false even for an equal signature, so the first build()
    // produces a widget.
    if (m_shown && signature == m_signature)
        return true;
    // Stored before the new widget exists, so a caller that gets false must go on to build one;
    // returning null after that would leave the old widget on screen under the new signature.
    m_signature = signature;
    // Held, so that no later state takes its address.
    m_state = std::move(state);
    return false;
}

void DefectSeverityFieldBase::refresh()
{
    QWidget *next = build();
    if (!next)
        return;
    if (m_shown) {
        layout()->replaceWidget(m_shown, next);
        // Deletion waits for the event loop, so the old widget is hidden at once to keep it from
        // showing beside its replacement.
        m_shown->hide();
        m_shown->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_shown = next;
}

DefectSeverityInput::DefectSeverityInput(meta::FieldState &fieldState, QWidget *parent)
    : DefectSeverityFieldBase(fieldState, parent)
{
    setObjectName(QStringLiteral("DefectSeverityInput"));
    start();
}

// Requests the value, compares the resulting state with the one shown, and only then builds. A
// pick changes SeverityID, which changes the signature, so the listener leads back here and the
// drop-down is rebuilt with the new selection.
QWidget *DefectSeverityInput::build()
{
    const DefectParameters parameters = defectParameters(&fieldState().record());
    // The suffix gives this input a cache key of its own, apart from the score field's
    // "-severity-score", although both run the same query.
    const meta::FutureValue<StandardDefectSeverities> value =
        standardDefectSeverities(parameters.stdDefectId, "-severity");
    value.load();
    const auto state = value.currentState();
    if (unchanged(signatureOf(parameters, state.get()), state))
        return nullptr;
    const bool loading = state->status() == meta::FutureValueStatus::loading;
    // A failure shows "Not set" even when the state still holds a value. The loading look is
    // limited to the time before a value is there, so a reload over an empty list doesn't flicker.
    if (!state->value() || state->value()->empty() || state->failure())
        return dimmedText(QStringLiteral("Not set"), true, loading && !state->value(), this);
    StandardDefectSeverities items = sortedByOrder(*state->value());
    // Looked up before `items` is moved into the drop-down; afterwards the list could no longer be
    // searched. An id that is not in the list leaves nothing selected.
    std::optional<StandardDefectSeverity> selected = severityWithId(items, parameters.severityId);
    form::ComboBox<StandardDefectSeverity>::Drawing drawing;
    drawing.itemText = [](const StandardDefectSeverity &item) { return QString::fromStdString(item.severity()); };
    // The callback holds the field state rather than this widget. A cleared pick writes 0, the
    // same number an unset severity reads as.
    meta::FieldState *field = &fieldState();
    auto *box = new form::ComboBox<StandardDefectSeverity>(
        std::move(items),
        [field](std::optional<StandardDefectSeverity> picked) { writeInt32(*field, picked ? picked->severityid() : 0); },
        std::move(selected), {.hint = QStringLiteral("Tap to select"), .inlineStyle = true}, std::move(drawing), this);
    box->setObjectName(QStringLiteral("DefectSeverityComboBox"));
    return box;
}

DefectSeverityScoreField::DefectSeverityScoreField(meta::FieldState &fieldState, QWidget *parent)
    : DefectSeverityFieldBase(fieldState, parent)
{
    setObjectName(QStringLiteral("DefectSeverityScoreField"));
    start();
}

QWidget *DefectSeverityScoreField::build()
{
    const DefectParameters parameters = defectParameters(&fieldState().record());
    const meta::FutureValue<StandardDefectSeverities> value =
        standardDefectSeverities(parameters.stdDefectId, "-severity-score");
    value.load();
    const auto state = value.currentState();
    if (unchanged(signatureOf(parameters, state.get()), state))
        return nullptr;
    // While no value is there the list is empty, so the text is the dimmed "No severity set", the
    // same as for a severity without a response for this priority.
    const StandardDefectSeverities loaded = state->value().value_or(StandardDefectSeverities{});
    const DefectSeverityScoreText shown =
        severityScoreText(selectResponse(loaded, parameters.assetPriority, parameters.severityId));
    return dimmedText(shown.text, shown.dimmed, false, this);
}

DefectResponseDateField::DefectResponseDateField(meta::FieldState &fieldState, QWidget *parent)
    : DefectSeverityFieldBase(fieldState, parent)
{
    setObjectName(QStringLiteral("DefectResponseDateField"));
    start();
}

QWidget *DefectResponseDateField::build()
{
    const DefectParameters parameters = defectParameters(&fieldState().record());
    // Keyed by defect and severity, so a newly picked severity asks for another value instead of
    // showing the previous severity's date.
    const meta::FutureValue<CalculateDefectResponseDateResult> value =
        defectResponseDate(parameters.defectId, parameters.severityId);
    value.load();
    const auto state = value.currentState();
    if (unchanged(signatureOf(parameters, state.get()), state))
        return nullptr;
    // Stays a default message unless the read has ended well with a value, so a date from a state
    // that is loading or failed is not shown.
    TimestampValue date;
    if (state->status() == meta::FutureValueStatus::ok && !state->failure() && state->value())
        date = state->value()->responsedate();
    // The change callback does nothing because the date is calculated by the server and never
    // written back from here.
    auto *input = new form::SimpleDateInput(form::LocalDateTime::fromTimestampValue(date), [](const form::LocalDateTime &) {},
                                            {.readOnly = true}, this);
    input->setEnabled(false);
    input->setObjectName(QStringLiteral("DefectResponseDateInput"));
    return input;
}

struct StandardDefectSeverityList::Private {
    form::ComboBox<DefectSeverity> *box = nullptr;
    // Kept beside the drop-down because the pick callback searches them again to decide what to
    // show.
    std::vector<DefectSeverity> items;
};

// Reads the record once and registers no listener, so later edits of the severities or of the
// field from elsewhere do not reach this drop-down.
StandardDefectSeverityList::StandardDefectSeverityList(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), d(new Private)
{
    setObjectName(QStringLiteral("StandardDefectSeverityList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const meta::Record &record = fieldState.record();
    const meta::LooseValue severities = record["DefectSeverities"];
    // Points into the message that `severities` holds, so that local has to stay alive until
    // defaultSeverityItems() has copied the entries. It stays null when the value is no such
    // message, which leaves "<Empty>" as the sole entry.
    const DefectSeverityList *list = nullptr;
    if (const auto *message = std::get_if<meta::WireMessage>(&severities))
        list = dynamic_cast<const DefectSeverityList *>(message->get());
    d->items = defaultSeverityItems(list);
    std::optional<std::int64_t> current;
    // An unreadable current value is logged and treated as no selection, so the form still gets
    // its drop-down.
    try {
        current = currentInteger(&record, fieldState.field().name());
    } catch (...) {
        logRuleFailure(std::current_exception());
    }
    form::ComboBox<DefectSeverity>::Drawing drawing;
    drawing.itemText = [](const DefectSeverity &item) { return QString::fromStdString(item.severityname()); };
    meta::FieldState *field = &fieldState;
    d->box = new form::ComboBox<DefectSeverity>(
        d->items,
        [this, field](std::optional<DefectSeverity> picked) {
            // Picking "<Empty>" and clearing both end up as 0. The box is then set again from that
            // id, which turns "<Empty>" into no selection; a pick of id 4 shows entry 4.
            const std::int64_t id = picked ? picked->severityid() : 0;
            writeInt32(*field, id);
            d->box->setValue(shownDefaultSeverity(d->items, id));
        },
        shownDefaultSeverity(d->items, current), {.hint = QString()}, std::move(drawing), this);
    d->box->setObjectName(QStringLiteral("DefaultSeverityComboBox"));
    layout->addWidget(d->box);
}

// Frees only the struct; the drop-down is a child widget and goes with the QWidget base.
StandardDefectSeverityList::~StandardDefectSeverityList() { delete d; }

QWidget *StandardDefectSeverityList::comboBox() const { return d->box; }

} // namespace custom_fields

#include "moc_defect_severity_inputs.cpp"
