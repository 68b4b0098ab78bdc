/*
 * Builds the contents of the split, replace and retire dialogs for assets and registers functions
 * that open them. A registered function creates a body widget and passes it to showBody, which
 * wraps it in a dialog view and awaits it; pressing the primary button calls back into the body,
 * which hands the finished command to the request's callback. A body keeps its values in a
 * presenter object it owns as a Qt child: edits go to the presenter through signals, and the
 * presenter's own signals refresh the texts or highlights. Date inputs are thrown away and rebuilt
 * from the presenter after a pick, so the presenter must be updated before the rebuild.
 */
#include "actions/asset_lifecycle_dialogs.h"

#include "commands/asset_dialog_states.h"
#include "commands/asset_lifecycle_commands.h"
#include "commands/command_dependencies.h"
#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/local_date_time.h"
#include "record/header_service.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/observable_values.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace actions {

namespace {

// How a field whose value differs from where it started is highlighted.
void mark(QWidget *field, bool changed)
{
    // The style sheet is replaced as a whole, so a marked widget cannot carry another one of its
    // own. The rule has no selector and therefore reaches child widgets too, which lets a list
    // view or date input be marked through its outer widget. An empty string takes the highlight
    // away again.
    field->setProperty("changedMark", changed);
    field->setStyleSheet(changed ? QStringLiteral("background-color: #FFF1C1;") : QString());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    // The visible text doubles as the object name, so rewording a caption also changes what
    // findChild looks it up by.
    auto *label = new QLabel(text, parent);
    label->setObjectName(text);
    return label;
}

QLineEdit *textField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

// The field and its unit caption after it.
QWidget *withSuffix(QWidget *field, QLabel *suffix, QWidget *parent)
{
    // Both widgets are moved under the new row, which then owns them. The stretch of 1 gives the
    // field all spare width, while the suffix stays as wide as its text.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    field->setParent(row);
    suffix->setParent(row);
    layout->addWidget(field, 1);
    layout->addWidget(suffix);
    return row;
}

// Climbs from the context through its parents to the first widget, the context itself included. A
// null context, or a chain without widgets, falls back to the active window, which is itself null
// when no window of the application is active, so callers must handle null.
QWidget *dialogPlace(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return QApplication::activeWindow();
}

// The wire time of a date input's value; the epoch without one.
google::protobuf::Timestamp timestampOf(const form::LocalDateTime &value)
{
    return value.timestamp().value_or(google::protobuf::Timestamp());
}

// The place a date input is rebuilt in.
QWidget *datePlace(QWidget *parent)
{
    auto *place = new QWidget(parent);
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    return place;
}

// Puts `input` in `place` in the stead of the one before.
void replaceInput(QWidget *place, QWidget *input, const QString &name)
{
    // The place must already have a layout, as datePlace gives it, and holds one input at most.
    // takeAt hands over only the layout item, so the widget and the item are deleted separately;
    // on the first call there is no item and nothing is deleted. The old input dies at once, so
    // this must not run inside that input's own callback.
    if (QLayoutItem *old = place->layout()->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    input->setObjectName(name);
    // As wide as the column, however narrow the dialog.
    input->setSizePolicy(QSizePolicy::Ignored, input->sizePolicy().verticalPolicy());
    place->layout()->addWidget(input);
}

// A decimal input: digits and one decimal point only.
void decimalOnly(QLineEdit *field)
{
    // The pattern lets through "12.50" and ".5" but refuses a sign, a comma or a second point. An
    // empty text and a lone "." also match, so whoever receives the text cannot count on it being
    // a number. The field owns the validator.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), field));
}

// Shows `body` in a responsive dialog on the nearest navigator; `primary` runs when the primary
// button is pressed, just before the view closes.
QCoro::Task<void> showBody(QObject *context, QWidget *body, const QString &name, widgets::ResponsiveDialogOptions options,
                           std::function<void()> primary)
{
    // The body arrives without a parent, so when there is no widget to show it on it has to be
    // deleted here or it would leak. The task then finishes normally and the primary action does
    // not run.
    QWidget *place = dialogPlace(context);
    if (!place) {
        delete body;
        co_return;
    }
    // onClose needs the view, but has to be stored in the options before the view is built from
    // them. The shared holder bridges that gap: the callback keeps a copy of it, and the pointer
    // inside is filled in once the view exists. Being a QPointer, it turns null if the view is
    // destroyed, including by the primary action.
    auto guarded = std::make_shared<QPointer<widgets::ResponsiveDialogView>>();
    // Only an answer of true runs the primary action. False and no answer at all just close the
    // view.
    options.onClose = [guarded, primary](std::optional<bool> answer) {
        // The primary action reads the body, so it runs before the view closes.
        if (answer.value_or(false) && primary)
            primary();
        if (*guarded)
            widgets::handleCloseNavigation(*guarded);
    };
    options.buttonsInDialog = true;
    auto *view = new widgets::ResponsiveDialogView(body, std::move(options));
    view->setObjectName(name);
    // The column follows the dialog's width; it scrolls only downwards.
    if (auto *scroll = view->findChild<QScrollArea *>())
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    *guarded = view;
    QCoro::Task<void> shown = widgets::showResponsiveDialog(place, view, true);
    // The coroutine runs straight through to this point when called, so the temporary string bound
    // to name is still alive when it is used above. After this suspension the caller's statement
    // has ended, and name must no longer be read.
    co_await std::move(shown);
}

} // namespace

// Split.

SplitAssetView::SplitAssetView(commands::SplitAssetDialogRequest request, QWidget *parent)
    : QWidget(parent), m_request(std::move(request)),
      m_balance(new commands::SplitAssetBalance(m_request.command, m_request.currentMeasurement, this))
{
    // The balance is constructed from m_request, since the parameter has already been moved from.
    // m_request must therefore stay declared ahead of m_balance in the class.
    setObjectName(QStringLiteral("SplitAssetView"));
    auto *column = new QVBoxLayout(this);
    // Each label made here is also remembered in m_units, so that showUnit can fill all the
    // captions at once when the unit becomes known.
    const auto unitLabel = [this] {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("unit"));
        m_units.push_back(label);
        return label;
    };

    column->addWidget(caption(QStringLiteral("Current Measurement"), this));
    m_current = textField(QStringLiteral("currentMeasurement"), this);
    m_current->setReadOnly(true);
    m_current->setText(commands::twoDecimals(m_request.currentMeasurement));
    column->addWidget(withSuffix(m_current, unitLabel(), this));

    column->addWidget(caption(QStringLiteral("New Measurement for current Asset"), this));
    m_currentAsset = textField(QStringLiteral("newMeasurementForCurrentAsset"), this);
    column->addWidget(withSuffix(m_currentAsset, unitLabel(), this));
    // textEdited fires for typing but not for setText. That keeps showTexts, which writes into
    // both measurement fields, from feeding its own output back to the balance as a new edit;
    // textChanged here would loop back.
    connect(m_currentAsset, &QLineEdit::textEdited, m_balance, &commands::SplitAssetBalance::editCurrentAsset);

    column->addWidget(caption(QStringLiteral("New Measurement for new Asset"), this));
    m_newAsset = textField(QStringLiteral("newMeasurementForNewAsset"), this);
    column->addWidget(withSuffix(m_newAsset, unitLabel(), this));
    connect(m_newAsset, &QLineEdit::textEdited, m_balance, &commands::SplitAssetBalance::editNewAsset);

    column->addWidget(caption(QStringLiteral("Transaction Date"), this));
    m_datePlace = datePlace(this);
    column->addWidget(m_datePlace);
    buildDate();

    column->addWidget(caption(QStringLiteral("Notes"), this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setMinimumHeight(150);
    column->addWidget(m_notes);
    // This signal carries no text, so the whole content is read again on each change.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_balance->setNotes(m_notes->toPlainText()); });
    column->addStretch();

    showTexts();
    connect(m_balance, &commands::SplitAssetBalance::textsChanged, this, &SplitAssetView::showTexts);
    // Without an asset type no unit is looked up and the captions stay empty. The signal is
    // connected before loading starts, so a load that completes immediately is still noticed; the
    // returned value is dropped because the caption arrives through the signal.
    if (m_request.assetType) {
        m_unit = new commands::SplitAssetViewState(*m_request.assetType, {}, this);
        connect(m_unit, &commands::SplitAssetViewState::unitDescriptionChanged, this, &SplitAssetView::showUnit);
        static_cast<void>(m_unit->loadAssetTypeData());
    }
}

SplitAssetView::~SplitAssetView() = default;

QString SplitAssetView::unitCaption() const
{
    return m_unit && m_unit->unitDescription() ? *m_unit->unitDescription() : QString();
}

void SplitAssetView::showTexts()
{
    // A field that already shows the right text is left alone, because setText would move the
    // cursor. Someone typing in the middle of "12.5" keeps their place as long as the balance
    // holds the same text; a field that really changes gets its cursor at the end.
    const auto show = [](QLineEdit *field, const QString &text) {
        if (field->text() != text) {
            field->setText(text);
            field->setCursorPosition(int(text.size()));
        }
    };
    show(m_currentAsset, m_balance->currentAssetText());
    show(m_newAsset, m_balance->newAssetText());
}

void SplitAssetView::showUnit()
{
    for (QLabel *label : m_units)
        label->setText(unitCaption());
}

void SplitAssetView::buildDate()
{
    // The input receives its date on construction, so showing another date means building another
    // input. The callback is stored in the input and holds the view weakly, doing nothing once the
    // view is gone.
    auto *input = new form::SimpleDateInput(
        form::LocalDateTime(m_balance->transactionDate()),
        [self = QPointer<SplitAssetView>(this)](const form::LocalDateTime &picked) {
            if (self)
                self->pickTransactionDate(timestampOf(picked));
        },
        m_datePlace);
    replaceInput(m_datePlace, input, QStringLiteral("transactionDate"));
}

void SplitAssetView::pickTransactionDate(const google::protobuf::Timestamp &date)
{
    // The new date must reach the balance first, since the queued buildDate reads it back from
    // there. The queued call is tied to this view and is dropped if the view is destroyed before
    // the event loop gets to it.
    m_balance->pickTransactionDate(date);
    // The input is rebuilt after its own callback has returned.
    QMetaObject::invokeMethod(this, [this] { buildDate(); }, Qt::QueuedConnection);
}

void SplitAssetView::split()
{
    // Settling has to come before command() is read, otherwise a pending balance would be missing
    // from what is confirmed. A request without a confirm callback is accepted and simply reports
    // nothing.
    m_balance->settle();
    if (m_request.confirm)
        m_request.confirm(m_balance->command());
}

// The candidate lists.

ObjectHeaderListView::ObjectHeaderListView(const miravolt_api::ObjectKey &asset, bool assets, bool readOnly,
                                           commands::ObjectHeaderListState::OnSelected onSelected, QWidget *parent)
    : QWidget(parent),
      m_state(new commands::ObjectHeaderListState(asset, assets, readOnly, std::move(onSelected), {}, this))
{
    setObjectName(assets ? QStringLiteral("assetsForReplacement") : QStringLiteral("typesForReplacement"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &commands::ObjectHeaderListState::changed, this, &ObjectHeaderListView::rebuild);
    // Draws whatever the state already holds. If the headers are not loaded yet this returns
    // early, and the changed signal brings the drop-down later.
    rebuild();
}

ObjectHeaderListView::~ObjectHeaderListView() = default;

void ObjectHeaderListView::rebuild()
{
    // Deleting the box also takes it out of the layout. The pointer is cleared straight away
    // because the early return below leaves the view without a box, and comboBox() must then give
    // null.
    delete m_box;
    m_box = nullptr;
    if (m_state->status() != commands::ObjectHeaderListState::Status::Loaded)
        return;
    const std::vector<miravolt_api::ObjectHeader> &headers = m_state->headers();
    // The menu may take up 40 % of the screen's height, for example 432 on a screen 1080 high. The
    // widget's own screen is preferred over the primary one, and with neither there is no limit.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    form::ComboBoxOptions options{.allowFilter = false,
                                  .hint = m_state->hint(),
                                  .isReadOnly = m_state->readOnly() || headers.empty(),
                                  .maxHeight = screen ? std::optional(int(screen->size().height() * 0.4)) : std::nullopt};
    form::ComboBox<miravolt_api::ObjectHeader>::Drawing drawing;
    drawing.itemText = [](const miravolt_api::ObjectHeader &header) {
        return QString::fromStdString(header.objectname());
    };
    drawing.closedText = [](const std::optional<miravolt_api::ObjectHeader> &header) {
        return header ? QStringLiteral(" ") + QString::fromStdString(header->objectname()) : QString();
    };
    // The state gives a pointer that is null when nothing is chosen, while the box takes an
    // optional, so the header is copied.
    std::optional<miravolt_api::ObjectHeader> selected;
    if (const miravolt_api::ObjectHeader *chosen = m_state->selected())
        selected = *chosen;
    QPointer<commands::ObjectHeaderListState> state(m_state);
    auto *box = new form::ComboBox<miravolt_api::ObjectHeader>(
        headers,
        [state](std::optional<miravolt_api::ObjectHeader> picked) {
            if (!state || !picked)
                return;
            // The box hands back a header, while pick wants a position, so the list is searched by
            // integer key. With keys 3, 7 and 9, picking the one with key 7 gives position 1. If a
            // key occurs twice the first one wins, and a key that is not found changes nothing.
            const auto &all = state->headers();
            for (std::size_t at = 0; at < all.size(); ++at)
                if (all[at].objectkey().int32value() == picked->objectkey().int32value()) {
                    // Later, so that the box is not rebuilt inside its own choice.
                    QMetaObject::invokeMethod(
                        state, [state, at] { if (state) state->pick(at); }, Qt::QueuedConnection);
                    return;
                }
        },
        selected, options, drawing, this);
    box->setObjectName(QStringLiteral("ComboBox"));
    box->setToolTip(m_state->closedText());
    // Relies on row n of the menu showing header n. The loop stops at the shorter of the two, so a
    // differing row count cannot index past the headers.
    if (QAbstractItemModel *entries = box->menuView()->model())
        for (int row = 0; row < entries->rowCount() && row < int(headers.size()); ++row)
            entries->setData(entries->index(row, 0), commands::ObjectHeaderListState::tooltipOf(headers[std::size_t(row)]),
                             Qt::ToolTipRole);
    m_box = box;
    layout()->addWidget(box);
}

// Replace.

ReplaceAssetView::ReplaceAssetView(commands::ReplaceAssetDialogRequest request, QWidget *parent)
    : QWidget(parent), m_request(std::move(request)), m_state(new commands::ReplaceAssetState(m_request.command, this))
{
    setObjectName(QStringLiteral("ReplaceAssetView"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(caption(QStringLiteral("Existing Asset"), this));
    auto *existing = textField(QStringLiteral("existingAsset"), this);
    existing->setReadOnly(true);
    existing->setText(m_request.existingAssetName);
    column->addWidget(existing);

    QFont bold = font();
    bold.setBold(true);
    auto *choices = new QButtonGroup(this);
    // Adds an indented block with its caption to the column and returns the empty inner layout
    // that buildLists fills later. The block lands at the column's current end, so each call must
    // directly follow the radio button it belongs to.
    const auto indented = [this, column](const QString &title) {
        auto *place = new QWidget(this);
        auto *layout = new QVBoxLayout(place);
        layout->setContentsMargins(35, 0, 0, 0);
        layout->addWidget(caption(title, place));
        auto *list = new QVBoxLayout;
        list->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(list);
        column->addWidget(place);
        return list;
    };
    m_reuse = new QRadioButton(QStringLiteral("Reuse Existing Asset"), this);
    m_reuse->setObjectName(QStringLiteral("reuseExistingAsset"));
    m_reuse->setFont(bold);
    // Checked before the toggled handlers are connected, so the initial choice does not trigger a
    // rebuild of the lists.
    m_reuse->setChecked(true);
    choices->addButton(m_reuse);
    column->addWidget(m_reuse);
    m_typesPlace = indented(QStringLiteral("Select New Asset Type"));
    m_newAsset = new QRadioButton(QStringLiteral("New Asset"), this);
    m_newAsset->setObjectName(QStringLiteral("newAsset"));
    m_newAsset->setFont(bold);
    choices->addButton(m_newAsset);
    column->addWidget(m_newAsset);
    m_assetsPlace = indented(QStringLiteral("Select New Asset"));
    // The state must change before buildLists, which reads it to decide which list is read-only. A
    // switch toggles both buttons, so the handlers below react only to the one turned on, and
    // choose runs once.
    const auto choose = [this](bool reuse) {
        if (reuse == m_state->reuse())
            return;
        m_state->setReuseAsset(reuse);
        buildLists();
    };
    connect(m_reuse, &QRadioButton::toggled, this, [choose](bool on) {
        if (on)
            choose(true);
    });
    connect(m_newAsset, &QRadioButton::toggled, this, [choose](bool on) {
        if (on)
            choose(false);
    });

    column->addSpacing(10);
    column->addWidget(caption(QStringLiteral("Disposal Proceeds / Residual Value"), this));
    m_proceeds = textField(QStringLiteral("proceeds"), this);
    // The starting texts of this field and the cost field are set from code, which textEdited does
    // not report, so they do not count as edits.
    m_proceeds->setText(commands::ReplaceAssetState::proceedsStart);
    decimalOnly(m_proceeds);
    column->addWidget(m_proceeds);
    connect(m_proceeds, &QLineEdit::textEdited, m_state, &commands::ReplaceAssetState::setProceedsText);
    column->addSpacing(10);
    column->addWidget(caption(QStringLiteral("Acquisition Cost"), this));
    m_cost = textField(QStringLiteral("acquisitionCost"), this);
    m_cost->setText(commands::ReplaceAssetState::costStart);
    decimalOnly(m_cost);
    column->addWidget(m_cost);
    connect(m_cost, &QLineEdit::textEdited, m_state, &commands::ReplaceAssetState::setCostText);
    column->addSpacing(10);
    column->addWidget(caption(QStringLiteral("Replacement Date"), this));
    m_datePlace = datePlace(this);
    column->addWidget(m_datePlace);
    column->addSpacing(10);
    column->addStretch();

    connect(m_state, &commands::ReplaceAssetState::changed, this, &ReplaceAssetView::showMarks);
    // The date input must exist before the marks are shown, as showMarks looks it up in the
    // layout.
    buildDate();
    buildLists();
    showMarks();
}

ReplaceAssetView::~ReplaceAssetView() = default;

void ReplaceAssetView::buildLists()
{
    // Both lists are rebuilt because the reuse choice is fixed in each at construction. With reuse
    // true the type list is open (readOnly is false) and the asset list is read-only; with reuse
    // false it is the other way round. m_request.command must be set, as it is dereferenced here.
    delete m_types;
    delete m_assets;
    const miravolt_api::ObjectKey &asset = m_request.command->originalassetobjectkey();
    // The lists and the state are both children of this view, so a list's callback could outlive
    // the state during teardown; the weak pointer covers that.
    QPointer<commands::ReplaceAssetState> state(m_state);
    const bool reuse = m_state->reuse();
    m_types = new ObjectHeaderListView(
        asset, false, !reuse,
        [state](const std::optional<miravolt_api::ObjectHeader> &header) {
            if (state)
                state->takeType(header);
        },
        this);
    m_assets = new ObjectHeaderListView(
        asset, true, reuse,
        [state](const std::optional<miravolt_api::ObjectHeader> &header) {
            if (state)
                state->takeAsset(header);
        },
        this);
    m_typesPlace->addWidget(m_types);
    m_assetsPlace->addWidget(m_assets);
    showMarks();
}

void ReplaceAssetView::buildDate()
{
    auto *input = new form::SimpleDateTimeInput(
        form::LocalDateTime(m_state->replacementDate()),
        [self = QPointer<ReplaceAssetView>(this)](const form::LocalDateTime &picked) {
            if (self)
                self->pickDate(timestampOf(picked));
        },
        false, m_datePlace);
    replaceInput(m_datePlace, input, QStringLiteral("replacementDate"));
}

void ReplaceAssetView::pickDate(const google::protobuf::Timestamp &date)
{
    m_state->pickDate(date);
    // Waits until the input's callback has returned, since buildDate deletes that input. The
    // replacement starts without a highlight, so the marks have to be applied again after it.
    QMetaObject::invokeMethod(this, [this] { buildDate(); showMarks(); }, Qt::QueuedConnection);
}

void ReplaceAssetView::showMarks()
{
    const commands::ReplaceAssetState::Marks &marks = m_state->marks();
    mark(m_proceeds, marks.proceeds);
    mark(m_cost, marks.cost);
    if (m_types)
        mark(m_types, marks.type);
    if (m_assets)
        mark(m_assets, marks.asset);
    // No member points to the date input because each pick replaces it, so the current one is
    // fetched from its place.
    if (QLayoutItem *date = m_datePlace->layout()->itemAt(0); date && date->widget())
        mark(date->widget(), marks.date);
}

void ReplaceAssetView::replace()
{
    if (m_request.confirm)
        m_request.confirm(m_state->command());
}

// Retire.

RetireAssetDialog::RetireAssetDialog(commands::RetireAssetDialogRequest request, QWidget *parent)
    : QWidget(parent), m_request(std::move(request)),
      m_state(new commands::RetireAssetState(*m_request.command, commands::asset_lifecycle::sessionUserName(), this))
{
    // The initializer dereferences m_request.command, so a request without a command must not get
    // here.
    setObjectName(QStringLiteral("RetireAssetDialog"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(caption(QStringLiteral("Retirement Date"), this));
    m_datePlace = datePlace(this);
    column->addWidget(m_datePlace);
    column->addWidget(caption(QStringLiteral("Retirement Reason"), this));
    m_reason = textField(QStringLiteral("retirementReason"), this);
    m_reason->setText(m_state->reason());
    column->addWidget(m_reason);
    column->addWidget(caption(QStringLiteral("Retired By"), this));
    m_retiredBy = textField(QStringLiteral("retiredBy"), this);
    m_retiredBy->setMinimumHeight(50);
    m_retiredBy->setText(m_state->retiredBy());
    column->addWidget(m_retiredBy);
    column->addStretch();
    // Connected after the starting texts are set, so those are not passed back as edits. Unlike
    // textEdited, textChanged also forwards later setText calls from code.
    connect(m_reason, &QLineEdit::textChanged, m_state, &commands::RetireAssetState::setReason);
    connect(m_retiredBy, &QLineEdit::textChanged, m_state, &commands::RetireAssetState::setRetiredBy);
    connect(m_state, &commands::RetireAssetState::changed, this, &RetireAssetDialog::showMarks);
    buildDate();
    showMarks();
}

RetireAssetDialog::~RetireAssetDialog() = default;

void RetireAssetDialog::buildDate()
{
    auto *input = new form::SimpleDateInput(
        form::LocalDateTime(m_state->date()),
        [self = QPointer<RetireAssetDialog>(this)](const form::LocalDateTime &picked) {
            if (self)
                self->pickDate(timestampOf(picked));
        },
        m_datePlace);
    replaceInput(m_datePlace, input, QStringLiteral("retirementDate"));
}

void RetireAssetDialog::pickDate(const google::protobuf::Timestamp &date)
{
    m_state->pickDate(date);
    QMetaObject::invokeMethod(this, [this] { buildDate(); showMarks(); }, Qt::QueuedConnection);
}

void RetireAssetDialog::showMarks()
{
    mark(m_reason, m_state->reasonMarked());
    mark(m_retiredBy, m_state->retiredByMarked());
    if (QLayoutItem *date = m_datePlace->layout()->itemAt(0); date && date->widget())
        mark(date->widget(), m_state->dateMarked());
}

void RetireAssetDialog::retire()
{
    // The state's written() is called only when there is a callback to receive its result.
    if (m_request.retire)
        m_request.retire(m_state->written());
}

void installAssetLifecycleDialogs()
{
    // install takes a complete set, so this starts from a copy of the current one and replaces
    // three members. The others keep what was installed before.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.splitAssetDialog = [](QObject *context, commands::SplitAssetDialogRequest request) -> QCoro::Task<void> {
        auto *body = new SplitAssetView(std::move(request));
        // The body belongs to showBody from here on and may be deleted before the primary action
        // is asked for, so the action holds it weakly.
        QPointer<SplitAssetView> guarded(body);
        QCoro::Task<void> shown =
            showBody(context, body, QStringLiteral("splitAssetDialog"),
                     {.title = QStringLiteral("Split Asset"), .secondaryCaption = QStringLiteral("Cancel"),
                      .primaryCaption = QStringLiteral("Split")},
                     [guarded] {
                         if (guarded)
                             guarded->split();
                     });
        co_await std::move(shown);
    };
    dependencies.replaceAssetDialog = [](QObject *context,
                                         commands::ReplaceAssetDialogRequest request) -> QCoro::Task<void> {
        auto *body = new ReplaceAssetView(std::move(request));
        QPointer<ReplaceAssetView> guarded(body);
        QCoro::Task<void> shown =
            showBody(context, body, QStringLiteral("replaceAssetDialog"),
                     {.title = QStringLiteral("Replace Asset"), .secondaryCaption = QStringLiteral("Cancel"),
                      .primaryCaption = QStringLiteral("Replace")},
                     [guarded] {
                         if (guarded)
                             guarded->replace();
                     });
        co_await std::move(shown);
    };
    dependencies.retireAssetDialog = [](QObject *context, commands::RetireAssetDialogRequest request) -> QCoro::Task<void> {
        const bool box = widgets::workstationMode().value();
        std::optional<miravolt_api::ObjectHeader> header;
        // The asset has to be read before the request is moved into the body below. Without an
        // asset the header stays empty, and boxTitle is given that empty value.
        if (request.asset)
            header = record::HeaderService::getHeader(*request.asset);
        // The width is taken from the whole window around the place, not from the place itself. A
        // window 1000 wide gives 360, and the fallback of 800 gives 288; fractions are cut off.
        const QWidget *place = dialogPlace(context);
        const QWidget *window = place ? place->window() : nullptr;
        widgets::ResponsiveDialogOptions options{
            .title = box ? commands::RetireAssetState::boxTitle(header) : commands::RetireAssetState::pageTitle,
            .secondaryCaption = QStringLiteral("Cancel"),
            .primaryCaption = QStringLiteral("Retire"),
            .dialogWidth = std::optional(int((window ? window->width() : 800) * retireDialogWidthFraction))};
        auto *body = new RetireAssetDialog(std::move(request));
        QPointer<RetireAssetDialog> guarded(body);
        QCoro::Task<void> shown = showBody(context, body, QStringLiteral("retireAssetDialog"), std::move(options),
                                           [guarded] {
                                               if (guarded)
                                                   guarded->retire();
                                           });
        co_await std::move(shown);
    };
    // Nothing takes effect until this call, which puts all three functions in place together.
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_asset_lifecycle_dialogs.cpp"
