/*
 * Builds the widgets of the valuation fields and joins each to its field state: an edit goes from
 * the inner input to a rule object or a valuation flow, which decides what is written to the
 * record. Flows that may ask the user something run as coroutines, show their own failures and
 * outlive the callback that started them. Views with a listener remove it when they are destroyed,
 * and a write or rebuild that answers a notification or a focus change waits until that has ended.
 * The views keep a reference or pointer to the field state, which must therefore outlive them.
 * installValuationInputs has to run before a form can get these widgets through the registry.
 */
#include "custom_fields/valuation_inputs.h"

#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "custom_fields/rule_reading.h"
#include "custom_fields/valuation_input_rules.h"

#include "api/session/version_gates.h"
#include "commands/field_command_dependencies.h"
#include "form/boolean_inputs.h"
#include "form/date_inputs.h"
#include "form/hierarchy_inputs.h"
#include "form/record_form.h"
#include "form/text_input.h"
#include "lists/object_list_page.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/records/valuation_rules.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_value.h"
#include "query/context_query.h"
#include "widgets/dialogs/common_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace custom_fields {

namespace {

// The valuation dialogs over `context`, kept alive while a flow awaits them.
std::shared_ptr<meta::ValuationDialogs> dialogsOver(QObject *context)
{
    return commands::FieldCommandDependencies::current().valuationDialogs(context);
}

// Null, unset and non-boolean values all read as false, so a caller can't tell "off" from "no
// value".
bool flagOf(const meta::ValuePtr &value)
{
    // The payload is kept in a local because get_if answers a pointer into it, which has to stay
    // valid for the return.
    const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
    const auto *flag = std::get_if<bool>(&payload);
    return flag && *flag;
}

// Installs the layout on `owner`, so it can be called once for a widget. Without margins or
// spacing the inner input fills the view exactly.
QVBoxLayout *column(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A write the record refused (a field the form does not hold) shown where the user acted.
QCoro::Task<void> showFailure(QPointer<QWidget> view, std::exception_ptr failure)
{
    // The view may have been closed while a dialog was open; the failure is then dropped, as there
    // is no place left to show it.
    if (view)
        co_await widgets::showError(view, std::make_shared<const meta::Err>(meta::Err::coerce(failure)));
}

// The pointers are taken by value because the coroutine goes on after the input's callback has
// returned. `state` is only a reference and must live until the flow ends.
QCoro::Task<void> switchValuationAsset(QPointer<ValuationAssetSwitch> rules, QPointer<QWidget> view,
                                       meta::FieldState &state, bool value)
{
    // This local keeps the dialogs alive across every suspension of the change below, which
    // receives them by plain reference.
    const std::shared_ptr<meta::ValuationDialogs> dialogs = dialogsOver(view.data());
    std::exception_ptr failure;
    try {
        co_await rules->change(state, *dialogs, value);
    } catch (...) {
        // The exception is stored first because C++ allows no co_await inside a catch block; the
        // message is awaited after it. The caller drops the task, so an exception let out of here
        // would reach nobody.
        failure = std::current_exception();
    }
    if (failure)
        co_await showFailure(view, failure);
}

// A date of the asset's creation or expiry: a valuation asset's expiry through its transaction,
// every other date through the standard-life question.
QCoro::Task<void> changeAssetDate(QPointer<QWidget> view, meta::FieldState &state, form::LocalDateTime value)
{
    const std::shared_ptr<meta::ValuationDialogs> dialogs = dialogsOver(view.data());
    // An emptied input becomes "no date", which the branches below treat as a change of its own.
    const std::optional<QDateTime> date = value.hasValue() ? value.utc() : std::nullopt;
    std::exception_ptr failure;
    try {
        // The expiry of a valuation asset is tested first so that clearing it goes through its
        // transaction too, with no date passed. For the other dates a filled value goes to the
        // question, while a cleared one, such as an emptied YearCreated, is written at once as an
        // empty date without asking.
        if (state.field().name() == "Expiry" && meta::valuation::isValuationAsset(state))
            co_await meta::valuation::changeExpiry(state, *dialogs, date);
        else if (date)
            co_await meta::valuation::onChangedDateInput(state, *dialogs, *date);
        else
            state.performUpdate(meta::makeUpdate(std::make_shared<const meta::DateValue>()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await showFailure(view, failure);
}

// The key is copied into the coroutine, since the reference the input passes to its callback need
// not last beyond the first suspension.
QCoro::Task<void> changeFunction(QPointer<QWidget> view, meta::FieldState &state, miravolt_api::ObjectKey key)
{
    const std::shared_ptr<meta::ValuationDialogs> dialogs = dialogsOver(view.data());
    std::exception_ptr failure;
    try {
        co_await meta::valuation::onChangedFunctionIDInput(state, *dialogs, std::move(key));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await showFailure(view, failure);
}

} // namespace

// ---------------------------------------------------------------------------------------------

AssetValuationView::AssetValuationView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_switch(new ValuationAssetSwitch(fieldState, this))
{
    setObjectName(QStringLiteral("AssetValuationView"));
    m_input = new form::BooleanInput(
        fieldState,
        [this](const meta::ValuePtr &value) {
            // The task is dropped on purpose: the flow runs on by itself. Both pointers become
            // null when the view is destroyed, because the switch is its child.
            static_cast<void>(switchValuationAsset(m_switch, this, m_fieldState, flagOf(value)));
        },
        this);
    column(this)->addWidget(m_input);
    setFocusProxy(m_input);
}

// ---------------------------------------------------------------------------------------------

ModifyResidualByView::ModifyResidualByView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_rules(std::make_unique<ResidualValueRecalculation>())
{
    setObjectName(QStringLiteral("ModifyResidualByView"));
    // No dialog is involved here, so the rule runs directly in the callback. The rule object lives
    // as long as the view because it remembers the modification it last calculated for.
    m_input = new form::BooleanInput(
        fieldState, [this](const meta::ValuePtr &value) { m_rules->change(m_fieldState, flagOf(value)); }, this);
    column(this)->addWidget(m_input);
    setFocusProxy(m_input);
}

// Defined here because the header only forward-declares the rule class, and unique_ptr needs the
// complete type to delete it. The other views that own their rules this way depend on the same.
ModifyResidualByView::~ModifyResidualByView() = default;

// ---------------------------------------------------------------------------------------------

AssetDateCreatedOrFunctionView::AssetDateCreatedOrFunctionView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("AssetDateCreatedOrFunctionView"));
    const std::string name = fieldState.field().name();
    const QPointer<QWidget> self(this);
    // Before 4.3.4 all three fields get the ordinary input, so neither the valuation flows nor
    // their dialogs are reached.
    if (!api::equalOrNewerThanApiVersion("4.3.4")) {
        m_input = form::buildOrdinaryRecordInput(fieldState, this);
    } else if (name == "FunctionID") {
        m_input = new form::HierarchyInput(
            fieldState,
            [this, self](const miravolt_api::ObjectKey &key) { static_cast<void>(changeFunction(self, m_fieldState, key)); },
            this);
    } else {
        m_input = new form::DateInput(
            fieldState,
            [this, self](const form::LocalDateTime &value) { static_cast<void>(changeAssetDate(self, m_fieldState, value)); },
            this);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_input, 1);
    setFocusProxy(m_input);
    // Expiry and FunctionID stop here with m_estimate null and m_listener at -1. The estimate box
    // below does not depend on the API version.
    if (name != "YearCreated")
        return;
    auto *label = new QLabel(QStringLiteral("Estimate"), this);
    label->setObjectName(QStringLiteral("estimateLabel"));
    m_estimate = new QCheckBox(this);
    m_estimate->setObjectName(QStringLiteral("estimateBox"));
    row->addWidget(label);
    row->addWidget(m_estimate);
    // Uses clicked rather than toggled: setChecked in refreshEstimate does not emit it, so showing
    // the record's value can't be taken for a user's edit and written back.
    connect(m_estimate, &QCheckBox::clicked, this, [this](bool checked) {
        m_fieldState.performUpdates(
            meta::ChangeMap{{"ActualAge", meta::makeUpdate(std::make_shared<const meta::BooleanValue>(checked))}});
        // Reads the flag back, so the box shows what the record holds after the write rather than
        // what was clicked.
        refreshEstimate();
    });
    m_listener = fieldState.addListener([this] { refreshEstimate(); });
    refreshEstimate();
}

AssetDateCreatedOrFunctionView::~AssetDateCreatedOrFunctionView()
{
    // -1 means that no listener was added. A registered one captures this view and must not be
    // left behind.
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

// Needs the box to exist, so it may be called only for YearCreated.
void AssetDateCreatedOrFunctionView::refreshEstimate()
{
    const QSignalBlocker blocker(m_estimate);
    m_estimate->setChecked(currentTrue(&m_fieldState.record(), "ActualAge"));
    // The box follows the read-only state of YearCreated, the field this view belongs to, although
    // its value comes from ActualAge.
    m_estimate->setEnabled(!m_fieldState.readOnly());
}

// ---------------------------------------------------------------------------------------------

ValuationItemView::ValuationItemView(meta::FieldState &fieldState, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ValuationItemView"));
    meta::FieldState *state = &fieldState;
    // The changes go to performUpdates as one map: unticking the box passes ValItem and the
    // cleared DepItem together, not as two separate writes.
    m_input = new form::BooleanInput(
        fieldState, [state](const meta::ValuePtr &value) { state->performUpdates(valuationItemChanges(flagOf(value))); },
        this);
    column(this)->addWidget(m_input);
    setFocusProxy(m_input);
}

// ---------------------------------------------------------------------------------------------

PercentageValueView::PercentageValueView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_rules(std::make_unique<PercentageValue>(fieldState))
{
    setObjectName(QStringLiteral("PercentageValueView"));
    m_input = new form::TextInput(
        fieldState, std::nullopt,
        [this](const meta::ValuePtr &value) {
            // For example, 120 is refused the first time: nothing is written and the range error
            // appears. If 120 comes again straight after, change accepts it and no error is shown.
            if (m_rules->change(m_fieldState, value))
                return;
            static_cast<void>(widgets::showError(
                this, std::make_shared<const meta::Err>(meta::validationFailed(PercentageValue::rangeError))));
        },
        this);
    column(this)->addWidget(m_input);
    setFocusProxy(m_input);
    // Only the rate depends on a depreciation method; StandRes needs no listener and leaves
    // m_listener at -1.
    if (fieldState.field().name() != "DepRate")
        return;
    m_listener = fieldState.addListener([this] {
        // This call also updates what the rule last saw, so it belongs here once per notification
        // and is no mere query.
        if (!m_rules->holdsRateWithoutMethod(m_fieldState))
            return;
        meta::afterFrame(this, [this] {
            // The zero is coerced through the field's initial value instead of being written as a
            // bare double.
            m_fieldState.performUpdates(
                meta::ChangeMap{{"DepRate", meta::makeUpdate(m_fieldState.initialValue()->coerceOrNull(0.0))}});
        });
    });
}

PercentageValueView::~PercentageValueView()
{
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

// ---------------------------------------------------------------------------------------------

ValuationMeasurementView::ValuationMeasurementView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_layout(column(this))
{
    setObjectName(QStringLiteral("ValuationMeasurementView"));
    // Comes before the listener is added, because it sets m_shownReadOnly, which the listener
    // compares with.
    rebuild();
    m_listener = fieldState.addListener([this] {
        // The suffix follows the read-only state; the input is made again after the notification.
        if (m_fieldState.readOnly() != m_shownReadOnly)
            meta::afterFrame(this, [this] { rebuild(); });
    });
    const std::optional<std::int64_t> type = currentId(&fieldState.record(), "TypeID");
    // An editable field or an asset without a type starts no request. m_unit then stays empty, and
    // a later turn to read-only shows no unit.
    if (!fieldState.readOnly() || !type)
        return;
    const QPointer<ValuationMeasurementView> self(this);
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine, whereas captures would vanish with the temporary lambda at the end of this
    // statement.
    [](QPointer<ValuationMeasurementView> view, std::int32_t typeId) -> QCoro::Task<void> {
        const std::optional<std::string> unit = co_await loadValuationUnit(typeId);
        // The view may have closed during the calls, or no unit was found; in both cases the input
        // stays as it is.
        if (!view || !unit)
            co_return;
        view->m_unit = QString::fromStdString(*unit);
        // The suffix is given when the input is made, so showing the unit takes a new input. If
        // the field has become editable meanwhile, the rebuild leaves the suffix empty and m_unit
        // keeps the unit for later.
        view->rebuild();
        // Emitted after the rebuild, so a receiver that calls input() gets the new one.
        Q_EMIT view->unitShown();
    }(self, std::int32_t(*type));
}

ValuationMeasurementView::~ValuationMeasurementView()
{
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

void ValuationMeasurementView::rebuild()
{
    m_shownReadOnly = m_fieldState.readOnly();
    // Deletes at once, which also takes the old input out of the layout; that is why the listener
    // defers its call. A pointer got from input() is not valid beyond a rebuild.
    if (m_input)
        delete m_input.data();
    // An empty suffix, not the dimension unit the text input would otherwise show.
    m_input = new form::TextInput(m_fieldState, m_shownReadOnly ? m_unit : QString(), {}, this);
    m_layout->addWidget(m_input);
    // Has to be set each time, since the former proxy was destroyed with the old input.
    setFocusProxy(m_input);
}

// ---------------------------------------------------------------------------------------------

AssetValuationTransactionsList::AssetValuationTransactionsList(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AssetValuationTransactions"));
    query::ContextQuery::ContextOptions options;
    // The key is read once, at construction, and limits the list to this asset.
    options.parameterObjectKey = fieldState.record().recordKey().objectKey();
    query::ContextQuery transactions = query::ContextQuery::forContext("ValuationTransactionsForAsset", std::move(options));
    lists::ObjectListPageOptions page;
    page.refresh = true;
    // Must be read before the query is moved into the page below.
    page.userViewContext = transactions.context();
    page.buildSimpleListView = true;
    m_page = new lists::ObjectListPage(std::move(transactions), "Transactions", std::move(page), this);
    setMinimumHeight(minimumListHeight);
    setMaximumHeight(maximumListHeight);
    // The list takes spare height up to its maximum: with 700 available it grows to 555 and no
    // further.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column(this)->addWidget(m_page);
}

// ---------------------------------------------------------------------------------------------

DisposalValuationActionCompletionView::DisposalValuationActionCompletionView(meta::FieldState &fieldState,
                                                                             QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_rules(std::make_unique<DisposalValuation>())
{
    setObjectName(QStringLiteral("DisposalValuationActionCompletionView"));
    // The value the form opened with counts as handled: leaving the field unchanged computes nothing.
    m_rules->focusLeft(fieldState.currentValue());
    m_input = form::buildOrdinaryRecordInput(fieldState, this);
    column(this)->addWidget(m_input);
    setFocusProxy(m_input);
    // Listens to the whole application because the focus sits in some child of the ordinary input,
    // whose focus events don't reach this view. Every such view hears every focus move and picks
    // out its own below.
    connect(qApp, &QApplication::focusChanged, this, &DisposalValuationActionCompletionView::focusChanged);
}

DisposalValuationActionCompletionView::~DisposalValuationActionCompletionView() = default;

void DisposalValuationActionCompletionView::focusChanged(QWidget *old, QWidget *now)
{
    // Either pointer can be null, for example when the application itself loses the focus, which
    // counts as leaving. A move between two children of this view does not.
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (!wasInside || isInside)
        return;
    const meta::ValuePtr value = m_fieldState.currentValue();
    // focusLeft both compares and remembers, so it is asked only after a real leave. Opened with
    // 100, leaving at 100 does nothing; leaving at 80 calculates, and leaving at 80 again does
    // not.
    if (!m_rules->focusLeft(value))
        return;
    // The value is captured now, so the calculation uses the one just marked as handled, together
    // with the record as it stands by then. When calculate answers none, the record is left
    // untouched.
    meta::afterFrame(this, [this, value] {
        if (const auto changes = DisposalValuation::calculate(m_fieldState.record(), m_fieldState.field().name(), value))
            m_fieldState.performUpdates(*changes);
    });
}

// ---------------------------------------------------------------------------------------------

void installValuationInputs()
{
    // The address of the configuration function is the key, so it must be the same function that
    // the configuration comes from. The view is made without a parent, and ownership passes to
    // whoever called the builder.
    setInputBuilder(&assetValuationValueInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new AssetValuationView(state);
    });
    setInputBuilder(&assetManuallySetValueInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new ModifyResidualByView(state);
    });
    // One builder serves the date and the function configurations; the view tells them apart by
    // the field's name.
    const auto dateOrFunction = [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new AssetDateCreatedOrFunctionView(state);
    };
    setInputBuilder(&assetDateCreatedOrExpiryDateValueInput, dateOrFunction);
    setInputBuilder(&assetFunctionValueInput, dateOrFunction);
    setInputBuilder(&valuationItem, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new ValuationItemView(state);
    });
    // Shared by both percentages; the view adds the rate's listener itself when the field is
    // DepRate.
    const auto percentage = [](meta::FieldState &state, QWidget *) -> QWidget * { return new PercentageValueView(state); };
    setInputBuilder(&standardResidualItemField, percentage);
    setInputBuilder(&depreciationRateField, percentage);
    setInputBuilder(&valuationMeasurementInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new ValuationMeasurementView(state);
    });
    setInputBuilder(&assetValuationTransactions, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new AssetValuationTransactionsList(state);
    });
    setInputBuilder(&disposalValuationCompletionInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new DisposalValuationActionCompletionView(state);
    });
}

} // namespace custom_fields

#include "moc_valuation_inputs.cpp"
