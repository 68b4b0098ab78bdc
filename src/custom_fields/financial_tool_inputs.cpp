// The inputs of the financial tool forms. Each keeps a working copy in its rules object and
// writes the whole message back after every edit; the field's value stays the only store.
#include "custom_fields/financial_tool_inputs.h"

#include "custom_fields/financial_tool_rules.h"
#include "custom_fields/message_field.h"
#include "custom_fields/rule_reading.h"

#include "api/financial_utilities_service_client.h"
#include "api/profile_service_client.h"
#include "api/signin/current_api_client.h"
#include "form/combo_box.h"
#include "form/enumeration_rules.h"
#include "form/local_date_time.h"
#include "form/record_form.h"
#include "lists/user_preferences_store.h"
#include "meta/future/future_value.h"
#include "meta/log/console.h"
#include "meta/records/field_state.h"
#include "meta/values/date_value.h"

#include "miravolt_software/api_v4/profile.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// One entry of a slot's drop-down: shown by its Display, filtered by its text form.
struct SummaryChoice {
    // Position in the definitions list. It alone decides equality, so a choice from a freshly
    // built list matches the earlier one at the same position.
    std::size_t index = 0;
    QString display;
    QString filter;

    QString toString() const { return filter; }
    friend bool operator==(const SummaryChoice &a, const SummaryChoice &b) { return a.index == b.index; }
};

// A change object of type `none` counts as no change, just like a missing one.
bool pendingChange(const meta::FieldState &state)
{
    const meta::ChangePtr change = state.change();
    return change && change->type() != meta::ChangeType::none;
}

// The day is stored as midnight UTC, so the local time zone does not enter into it. If that gives
// no timestamp, the date value is built with a null one.
meta::ValuePtr dateValue(const QDate &day)
{
    std::shared_ptr<const google::protobuf::Timestamp> timestamp;
    if (const auto held = form::LocalDateTime::utcMidnight(day).timestamp())
        timestamp = std::make_shared<const google::protobuf::Timestamp>(*held);
    return std::make_shared<const meta::DateValue>(timestamp);
}

QCoro::Task<meta::Result<SummaryViewFieldsData>> loadDefinitions()
{
    co_return co_await api::currentApiClient().call([](const api::Api &api) {
        return api.financialUtilities().loadSummaryViewFields(google::protobuf::Empty());
    });
}

GetUserPreferencesQuery postValParametersQuery()
{
    GetUserPreferencesQuery query;
    query.add_keys("PostValParameters");
    return query;
}

// A failed call, an answer without a value and an empty list all come out as none; callers do not
// tell them apart. Further preferences after the first are ignored.
std::optional<std::string> firstValue(const meta::Result<GetUserPreferencesResult> &answer)
{
    if (answer.isFailure() || !answer.value() || answer.value()->preferences().empty())
        return std::nullopt;
    return answer.value()->preferences(0).value();
}

// The value of the first stored "PostValParameters"; none when the read fails or finds none.
QCoro::Task<std::optional<std::string>> loadPostValParameters()
{
    // The call is given the query by reference, as the other calls of the client are: GCC
    // destroys a coroutine's lambda temporaries that own a message twice.
    const GetUserPreferencesQuery query = postValParametersQuery();
    const meta::Result<GetUserPreferencesResult> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.profile().getUserPreferences(query); });
    std::optional<std::string> value = firstValue(answer);
    co_return value;
}

} // namespace

// ---- summary fields ----

SummaryFieldsWidget::SummaryFieldsWidget(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("SummaryFieldsWidget"));
    m_slots = new SummaryFieldSlots(
        [this](std::shared_ptr<const SummaryViewFieldsData> value) {
            // performing the write can notify the field's listeners. The flag makes fieldChanged
            // skip the widget's own write, which would otherwise feed the slots their own result.
            m_writing = true;
            writeMessage(m_fieldState, std::move(value));
            m_writing = false;
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Slots count from 1 and the arrays from 0: slot 3 has its row, level box and drop-down at
    // index 2.
    for (int slot = 1; slot <= SummaryFieldSlots::slotCount; ++slot) {
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *level = new QLineEdit(row);
        level->setObjectName(QStringLiteral("summaryLevel%1").arg(slot));
        level->setFixedSize(60, 50);
        level->setAlignment(Qt::AlignCenter);
        // Allows an optional minus and digits, so "-12" can be typed and "1a" cannot. An empty
        // text and a lone "-" also pass, which lets the user clear the box or begin a negative
        // level; the slots object receives such texts too.
        level->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), level));
        // Only the user's typing counts: a text set from code writes nothing.
        connect(level, &QLineEdit::textEdited, this, [this, slot](const QString &text) { m_slots->editLevel(slot, text); });
        // The slot's drop-down goes in front and takes the rest of the row.
        rowLayout->addWidget(level);
        m_rows[std::size_t(slot - 1)] = row;
        m_levelBoxes[std::size_t(slot - 1)] = level;
        layout->addWidget(row);
    }
    connect(m_slots, &SummaryFieldSlots::changed, this, &SummaryFieldsWidget::showSlots);
    // Has to come after the loop, since showSlots uses the rows and level boxes made there. It
    // also creates the drop-downs, so they are on screen before the definitions have arrived.
    showSlots();
    m_listener = m_fieldState.addListener([this] { fieldChanged(); });
    // Not awaited: the constructor returns while the reads are under way, and the answers reach
    // the display later.
    open();
}

SummaryFieldsWidget::~SummaryFieldsWidget()
{
    // The listener captures `this`, and the field state may outlive the widget.
    m_fieldState.removeListener(m_listener);
}

// Reads the definitions first and the stored parameters second, because the stored pairs are
// applied to slots that need the definitions to choose from. The widget can be closed during
// either wait, so the guard is tested after both before a member is touched.
QCoro::Task<void> SummaryFieldsWidget::open()
{
    const QPointer<SummaryFieldsWidget> guard(this);
    const meta::Result<SummaryViewFieldsData> listed = co_await loadDefinitions();
    if (!guard)
        co_return;
    if (listed.isFailure() || !listed.value()) {
        // No entries and no message; the stored parameters are not applied to an empty list.
        meta::consolePrint("the summary fields of the posting could not be read");
        co_return;
    }
    m_slots->setDefinitions(*listed.value());
    const std::optional<std::string> stored = co_await loadPostValParameters();
    if (!guard || !stored)
        co_return;
    const PostValParameters parameters = PostValParameters::parse(*stored);
    // Stored parameters without pairs may still carry dates; in that case the slots are left as
    // they are.
    if (!parameters.pairs.empty())
        m_slots->applyPairs(parameters.pairs);
    // Both dates go into one map and so into one update of the record. A date that is not stored
    // gets no entry, which leaves that field alone, and with neither stored no update is made.
    meta::ChangeMap dates;
    if (parameters.opening)
        dates.set("OpeningTransactionDate", meta::makeUpdate(dateValue(*parameters.opening)));
    if (parameters.closing)
        dates.set("ClosingTransactionDate", meta::makeUpdate(dateValue(*parameters.closing)));
    if (!dates.empty())
        m_fieldState.performUpdates(dates);
}

// Brings the rows in line with the slots object. It runs once from the constructor and again on
// every `changed`, so it must be repeatable: the drop-downs are created on the first run and given
// new items on later ones.
void SummaryFieldsWidget::showSlots()
{
    const std::vector<SummaryFieldDefinition> &definitions = m_slots->definitions();
    std::vector<SummaryChoice> choices;
    choices.reserve(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i)
        choices.push_back({i, QString::fromStdString(definitions[i].field.display()), definitions[i].text()});
    const bool readOnly = m_fieldState.readOnly();
    for (int slot = 1; slot <= SummaryFieldSlots::slotCount; ++slot) {
        const auto at = std::size_t(slot - 1);
        std::optional<SummaryChoice> value;
        // The held number is an index into the same definitions the choices were just built from;
        // `at` throws if it lies outside them.
        if (const std::optional<std::size_t> held = m_slots->slotDefinition(slot))
            value = choices.at(*held);
        if (!m_boxes[at]) {
            form::ComboBox<SummaryChoice>::Drawing drawing;
            drawing.itemText = [](const SummaryChoice &choice) { return choice.display; };
            auto *box = new form::ComboBox<SummaryChoice>(
                choices,
                [this, slot](std::optional<SummaryChoice> chosen) {
                    // Passes on the position rather than the text, so entries with equal display
                    // texts stay distinct. An empty choice is passed on as none.
                    m_slots->choose(slot, chosen ? std::optional(chosen->index) : std::nullopt);
                },
                value, {.hint = SummaryFieldSlots::hint(slot)}, std::move(drawing), m_rows[at]);
            box->setObjectName(QStringLiteral("summaryField%1").arg(slot));
            // Inserted at position 0 with stretch 1, in front of the level box that the
            // constructor already added; the box keeps its fixed width.
            static_cast<QHBoxLayout *>(m_rows[at]->layout())->insertWidget(0, box, 1);
            m_boxes[at] = box;
        } else {
            // The cast relies on the branch above, which stores exactly this type of combo box in
            // `m_boxes`.
            static_cast<form::ComboBox<SummaryChoice> *>(m_boxes[at])->setItems(choices, value);
        }
        // Two conditions lock a row: the whole field being read-only, or the slots object locking
        // this slot. The level box below has its own slot condition, so one half of a row can be
        // open while the other is locked.
        m_boxes[at]->setEnabled(!readOnly && !m_slots->slotReadOnly(slot));
        QLineEdit *level = m_levelBoxes[at];
        // setText moves the cursor to the end. Skipping equal texts keeps the cursor where it is
        // while the user types in the middle of a level.
        if (level->text() != m_slots->levelText(slot))
            level->setText(m_slots->levelText(slot));
        level->setReadOnly(readOnly || m_slots->levelReadOnly(slot));
    }
}

void SummaryFieldsWidget::fieldChanged()
{
    // An undo or a reload puts the field's own value back: the slots follow it.
    if (m_writing || pendingChange(m_fieldState))
        return;
    const std::shared_ptr<const SummaryViewFieldsData> held = currentMessage<SummaryViewFieldsData>(m_fieldState);
    // A summary field without a level is read as level 0, so id 7 without one gives the pair (7,
    // 0), the same as an explicit 0. With no message in the field the pairs stay empty, and that
    // empty list is passed on as well.
    std::vector<std::pair<int, int>> pairs;
    if (held)
        for (const SummaryField &field : held->summaryfields())
            pairs.emplace_back(field.fieldid(), field.has_level() ? field.level().value() : 0);
    m_slots->showHeld(pairs);
}

// ---- check lists ----

FinancialOptionCheckList::FinancialOptionCheckList(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
}

FinancialOptionCheckList::~FinancialOptionCheckList() = default;

// Separate from the constructor because load ends in virtual calls. A derived class calls it at
// the end of its own constructor, when its selection object exists and its overrides are in force.
void FinancialOptionCheckList::start()
{
    load();
}

QCoro::Task<void> FinancialOptionCheckList::load()
{
    const QPointer<FinancialOptionCheckList> guard(this);
    const auto attribute = m_fieldState.field().objectAttribute();
    // The attribute's metadata names the enumeration whose members become the boxes. No attribute,
    // no parameter, an empty one and an unknown name all end in the console message and an empty
    // list.
    const std::optional<std::string> parameter = attribute ? attribute->metadata().parameter : std::nullopt;
    const std::optional<EnumerationType> type =
        parameter && !parameter->empty() ? form::enumerationTypeFromString(*parameter) : std::nullopt;
    if (!type) {
        meta::consolePrint("the field " + m_fieldState.field().name() + " names no enumeration");
        co_return;
    }
    // Shared by every input of the enumeration and loaded again after an hour.
    const meta::FutureValue<Enumeration> description(
        EnumerationType_Name(*type),
        [type = *type](std::optional<Enumeration>) { return form::getEnumerationDescription(type); },
        form::enumerationMaxAge);
    const meta::FutureValueStatePtr<Enumeration> state = co_await description.stateWithValue();
    // The list may have been destroyed during the wait; the lines below use its members and
    // virtual methods.
    if (!guard)
        co_return;
    const auto &result = state->result();
    // When the description could not be read, the list stays without boxes and the field is not
    // changed.
    if (!result || result->isFailure() || !result->value())
        co_return;
    const Enumeration &loaded = *result->value();
    // The items are copied out of the shared description, which other inputs use too. They must be
    // handed over before showBoxes, which asks the derived class for the count and texts.
    membersLoaded(std::vector<EnumerationItem>(loaded.values().begin(), loaded.values().end()));
    showBoxes();
}

void FinancialOptionCheckList::showBoxes()
{
    // Deleting a box also takes it out of the layout, so a second run starts from an empty column.
    for (QCheckBox *box : m_boxes)
        delete box;
    m_boxes.clear();
    for (std::size_t item = 0; item < memberCount(); ++item) {
        auto *box = new QCheckBox(memberText(item), this);
        QPalette palette = box->palette();
        // Black at alpha 115 of 255, about 45 percent, for the text of a disabled box. Both roles
        // are set because styles differ in which one they use for a check box label.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 0, 115));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 0, 0, 115));
        box->setPalette(palette);
        // Only the user's clicks count; the states set below are the rules'.
        connect(box, &QCheckBox::clicked, this, [this, item](bool checked) {
            // The selection is updated first and then every box is read again, since one toggle
            // may alter the checked or enabled state of other members.
            memberToggled(item, checked);
            refreshBoxes();
        });
        m_layout->addWidget(box);
        m_boxes.push_back(box);
    }
    refreshBoxes();
}

// Goes by the boxes present, not by the member count, so a call before the members have loaded
// does nothing.
void FinancialOptionCheckList::refreshBoxes()
{
    const bool readOnly = m_fieldState.readOnly();
    for (std::size_t item = 0; item < m_boxes.size(); ++item) {
        m_boxes[item]->setChecked(memberChecked(item));
        m_boxes[item]->setEnabled(!readOnly && memberEnabled(item));
    }
}

// The selection object writes to the field through the lambda, which holds the field state by
// reference; the state must therefore outlive this input.
PostTransactionsValuationInput::PostTransactionsValuationInput(meta::FieldState &fieldState, QWidget *parent)
    : FinancialOptionCheckList(fieldState, parent),
      m_selection(std::make_unique<ValueTransactionSelection>(
          [&fieldState](std::shared_ptr<const ValueTransactionTypes> value) { writeMessage(fieldState, std::move(value)); }))
{
    setObjectName(QStringLiteral("PostTransactionsValuationInput"));
    start();
}

PostTransactionsValuationInput::~PostTransactionsValuationInput() = default;

// The field's current message is passed along with the items, so the boxes can start from what the
// record holds.
void PostTransactionsValuationInput::membersLoaded(std::vector<EnumerationItem> items)
{
    m_selection->setItems(std::move(items), currentMessage<ValueTransactionTypes>(fieldState()));
}

std::size_t PostTransactionsValuationInput::memberCount() const { return m_selection->items().size(); }
QString PostTransactionsValuationInput::memberText(std::size_t item) const
{
    return enumerationItemText(m_selection->items().at(item));
}
bool PostTransactionsValuationInput::memberChecked(std::size_t item) const { return m_selection->checked(item); }
bool PostTransactionsValuationInput::memberEnabled(std::size_t item) const { return m_selection->enabled(item); }
// The user's click ends here: the selection applies its rules and hands any new message to the
// writer given in the constructor.
void PostTransactionsValuationInput::memberToggled(std::size_t item, bool checked) { m_selection->toggle(item, checked); }

BatchRevaluationOptionsInput::BatchRevaluationOptionsInput(meta::FieldState &fieldState, QWidget *parent)
    : FinancialOptionCheckList(fieldState, parent),
      m_selection(std::make_unique<BatchRevaluationSelection>(
          [&fieldState](std::shared_ptr<const BatchRevaluationOptionsValues> value) {
              writeMessage(fieldState, std::move(value));
          }))
{
    setObjectName(QStringLiteral("BatchRevaluationOptionsInput"));
    // Read before loading starts, so the selection knows the method by the time the members
    // arrive.
    readMethod();
    // The method may change while the form is open: the boxes it allows follow it.
    m_listener = fieldState.addListener([this] {
        readMethod();
        refreshBoxes();
    });
    // Comes last, after the selection, the method and the listener are in place, because the load
    // calls back into this class.
    start();
}

BatchRevaluationOptionsInput::~BatchRevaluationOptionsInput()
{
    // The listener captures `this` and touches the boxes, so it must not stay registered after the
    // input is gone.
    fieldState().removeListener(m_listener);
}

// A value that cannot be read as an integer is logged and treated as no method. The selection is
// told in either case, so it does not keep applying the rules of the method before.
void BatchRevaluationOptionsInput::readMethod()
{
    std::optional<std::int64_t> method;
    try {
        method = currentInteger(&fieldState().record(), "BatchRevaluationMethod");
    } catch (const std::invalid_argument &) {
        logRuleFailure(std::current_exception());
    }
    m_selection->setMethod(method);
}

// The method was set earlier by readMethod; here the selection gets the members and the options
// the field already holds, and showBoxes then asks it for the states.
void BatchRevaluationOptionsInput::membersLoaded(std::vector<EnumerationItem> items)
{
    m_selection->setItems(std::move(items), currentMessage<BatchRevaluationOptionsValues>(fieldState()));
}

std::size_t BatchRevaluationOptionsInput::memberCount() const { return m_selection->items().size(); }
QString BatchRevaluationOptionsInput::memberText(std::size_t item) const
{
    return enumerationItemText(m_selection->items().at(item));
}
bool BatchRevaluationOptionsInput::memberChecked(std::size_t item) const { return m_selection->checked(item); }
bool BatchRevaluationOptionsInput::memberEnabled(std::size_t item) const { return m_selection->enabled(item); }
void BatchRevaluationOptionsInput::memberToggled(std::size_t item, bool checked) { m_selection->toggle(item, checked); }

// ---- filter ----

FilterObjectKeyCustomView::FilterObjectKeyCustomView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("FilterObjectKeyCustomView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The ordinary input of the field does the displaying and editing. This view adds just the
    // restoring of a stored filter, started below and not awaited, so the input can be used at
    // once.
    m_input = form::buildOrdinaryRecordInput(fieldState, this);
    layout->addWidget(m_input);
    setUserSelectedFilter();
}

QCoro::Task<void> FilterObjectKeyCustomView::setUserSelectedFilter()
{
    const QPointer<FilterObjectKeyCustomView> guard(this);
    // The type in the record's own key tells which tool the form belongs to. It decides the
    // preference to read and later goes into the filter's key.
    const ObjectType tool = m_fieldState.record().recordKey().objectKey().objecttype();
    const std::optional<std::string> name = filterPreferenceName(tool);
    if (!name)
        co_return;
    // A filter chosen before the stored one arrives, or one the form opened with, is kept.
    const meta::ChangePtr opened = m_fieldState.change();
    // An id of 0 or below counts as no filter, the same as a missing one.
    const auto held = [this] {
        const std::optional<std::int64_t> id = currentId(&m_fieldState.record(), m_fieldState.field().name());
        return id && *id > 0;
    };
    // With a filter already present the preferences are not read.
    if (held())
        co_return;
    const std::optional<lists::ProfileSession> stored = co_await lists::userPreferencesStore().read(*name);
    if (!guard || !stored)
        co_return;
    // Both tests are needed after the wait. A filter chosen meanwhile has an id above 0, but one
    // chosen and cleared again has none; there the changed pending change shows that the user has
    // been at the field.
    if (m_fieldState.change() != opened || held())
        co_return;
    // The preference supplies the filter's stored value and the tool completes it to a key. It is
    // written as a change of the field, so the ordinary input can show it like a filter picked by
    // hand.
    writeMessage(m_fieldState, std::make_shared<const ObjectKey>(storedFilterKey(tool, stored->value)));
}

} // namespace custom_fields

#include "moc_financial_tool_inputs.cpp"
