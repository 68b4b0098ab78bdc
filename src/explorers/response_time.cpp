// The response-time grid of a standard defect: the priorities down the first column, one
// column per severity, a table of text cells and unit drop-downs that write the whole severity
// list back into the record after every edit.
#include "explorers/response_time.h"

#include "form/combo_box.h"
#include "form/text_field_cell.h"
#include "form/growing_text_edit.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record_controller.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/object_value.h"
#include "pages/dedicated_views.h"
#include "pages/object_page_dependencies.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/clock_animation.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/widget_hooks.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace explorers {

using namespace miravolt_api;
using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::DataTableView;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

namespace {

// Used both for the typed accessor and to find the form item by name, so the two routes reach the
// same field.
constexpr const char *fieldName = "DefectSeverities";
// Screen pixels between press and release that count as a pull: pressed at 300, a release at 380
// refreshes and one at 379 does not.
constexpr int pullDistance = 80;

// The record's field "DefectSeverities", found once the form is loaded: through the typed
// accessor while the field holds a list, else through the plain field state of the form item
// of that name (a standard defect without severities).
struct SeveritiesField {
    std::shared_ptr<meta::RecordController> controller;
    std::unique_ptr<meta::ObjectFieldAccessor<DefectSeverityList>> accessor;
    std::unique_ptr<meta::FieldState> state;

    // Finds the field on first use and keeps the route it found, so later reads and writes go the
    // same way. When neither route works it returns false and stores nothing, so the next call
    // tries again, for example after the form has loaded.
    bool resolve()
    {
        if (accessor || state)
            return true;
        // The accessor's constructor throws when it cannot serve the field as a severity list.
        // That is an expected case here, not an error, and leads on to the search by name.
        try {
            accessor = std::make_unique<meta::ObjectFieldAccessor<DefectSeverityList>>(controller, fieldName);
            return true;
        } catch (const std::invalid_argument &) {
        }
        if (const auto items = controller->formItems())
            for (const meta::FormFieldData &item : *items)
                if (item.name == fieldName) {
                    // Once this state is stored, the early return at the top keeps the typed
                    // accessor from being tried again.
                    state = std::make_unique<meta::FieldState>(item.field, controller);
                    return true;
                }
        return false;
    }

    // Returns null when the field is not found, holds no value, or holds something other than a
    // severity list. Callers cannot tell these cases apart.
    std::shared_ptr<const DefectSeverityList> read()
    {
        if (!resolve())
            return nullptr;
        if (accessor)
            return accessor->value();
        const meta::ValuePtr value = state->getCurrentValue();
        if (!value)
            return nullptr;
        // Kept in a local because get_if returns a pointer into it; a temporary would be gone
        // before the cast.
        const meta::LooseValue payload = value->loosePayload();
        const auto *message = std::get_if<meta::WireMessage>(&payload);
        return message ? std::dynamic_pointer_cast<const DefectSeverityList>(*message) : nullptr;
    }

    // False means only that there is no field to write to, which the view reports to the user.
    // True means the update was handed on.
    bool write(std::shared_ptr<const DefectSeverityList> list)
    {
        if (!resolve())
            return false;
        if (accessor)
            accessor->update(std::move(list));
        else
            state->performUpdate(meta::makeUpdate(meta::ObjectValue::of<DefectSeverityList>(std::move(list))));
        return true;
    }
};

QColor buttonIconColor()
{
    return widgets::workstationMode().value() ? QColor(Qt::black) : QColor(Qt::white);
}

form::TextFormatters digitCellFormatters(const QString &pattern)
{
    // Digits only; a number beyond the field's range is refused and the cell keeps its text.
    return {form::allowListFormatter(QRegularExpression(pattern)),
            [](const form::EditedText &oldValue, const form::EditedText &newValue) {
                // The check looks at the whole text after the edit, not at the typed character, so
                // a pasted number that is too large is refused as one step.
                return cellNumber(newValue.text) ? newValue : oldValue;
            }};
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: #BDBDBD;"));
    return line;
}

} // namespace

// The arrow.

ExpanderIconForTree::ExpanderIconForTree(bool expanded, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)),
      m_arrow(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("arrow_forward_ios")), 17,
                                     QColor(0x40, 0xC4, 0xFF), this)),
      m_turn(new widgets::ClockAnimation(this))
{
    setObjectName(QStringLiteral("ExpanderIconForTree"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(ResponseTime::leafSpace, ResponseTime::leafSpace);
    // There is no layout, so the 17 pixel glyph is centred by hand inside the fixed square.
    m_arrow->setGeometry((width() - 17) / 2, (height() - 17) / 2, 17, 17);
    // The first angle is set without a turn. The signal is connected only afterwards, so the
    // rotation is copied to the glyph by hand in the next step.
    m_turn->jumpTo(expanded ? 90 : 0);
    m_arrow->setRotation(m_turn->value());
    connect(m_turn, &widgets::ClockAnimation::valueChanged, m_arrow, &widgets::GlyphIcon::setRotation);
}

qreal ExpanderIconForTree::angle() const
{
    return m_turn->value();
}

bool ExpanderIconForTree::turning() const
{
    return m_turn->running();
}

void ExpanderIconForTree::setExpanded(bool expanded)
{
    // Turns at an even pace to 90 degrees for open or 0 for closed. Only the drawing changes; the
    // tree itself is opened or closed through the tap callback.
    m_turn->animateTo(expanded ? 90 : 0, std::chrono::milliseconds(turnMilliseconds), QEasingCurve::Linear);
}

void ExpanderIconForTree::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and only inside the square, so pressing and then dragging off the
    // arrow cancels it. The callback must not delete the arrow directly, because the base handler
    // still runs after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// The column heading.

ResponseTimeRowHeader::ResponseTimeRowHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResponseTimeRowHeader"));
    // The heading lies on top of the table's real header. Letting the mouse through keeps the
    // header's own handling, such as dragging a column edge, working beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    // The same left margin of 8 as in ResponseTimeRow, so that captions and cells start at the
    // same place.
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    // Each caption gets a third of the width through the equal stretch, and left moves the text
    // inside its third.
    const auto heading = [this, layout](const char *text, int left) {
        auto *box = new QWidget(this);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(left, 0, 0, 0);
        auto *label = new QLabel(QString::fromUtf8(text), box);
        QFont font = label->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        inner->addWidget(label);
        layout->addWidget(box, 1);
    };
    heading("Respond In", 0);
    heading("UOM", 10);
    heading("Score", 40);
}

// The cells of one priority and severity.

ResponseTimeRow::ResponseTimeRow(ResponseTimeDataModel &model, std::int32_t priorityId, std::int32_t severityId,
                                 QWidget *parent)
    : QWidget(parent), m_model(model), m_priorityId(priorityId), m_severityId(severityId)
{
    // ResponseTime::responseTimeRow finds the row by this name, so both patterns must change
    // together. Priority 3 and severity 7 give ResponseTimeRow_3_7.
    setObjectName(QStringLiteral("ResponseTimeRow_%1_%2").arg(priorityId).arg(severityId));
    // Used only while the cells are built. showUnit and refresh ask the model again instead of
    // keeping the pointer, because an edit changes the model's data.
    const ResponseTimeData *data = m_model.getResponseTimeData(priorityId, severityId);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);

    m_respondIn = numberCell(QStringLiteral("\\d+"), false, respondInText(data), &ResponseTimeData::set_respondin);
    m_respondIn->setObjectName(QStringLiteral("RespondIn"));
    m_respondIn->setFixedHeight(31);
    layout->addWidget(m_respondIn, 1);
    layout->addSpacing(20);
    layout->addWidget(divider(this));

    // An empty slot at first; showUnit puts the drop-down into it.
    m_uomSlot = new QWidget(this);
    m_uomSlot->setObjectName(QStringLiteral("UOM"));
    m_uomSlot->setMaximumWidth(280);
    auto *slotLayout = new QHBoxLayout(m_uomSlot);
    slotLayout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_uomSlot, 1);
    layout->addWidget(divider(this));

    m_score = numberCell(QStringLiteral("[0-9]+"), true, scoreText(data), &ResponseTimeData::set_score);
    m_score->setObjectName(QStringLiteral("Score"));
    layout->addWidget(m_score, 1);
    // Must come after the slot has its layout, since the first call makes the drop-down and adds
    // it there.
    showUnit();
}

// Builds either number cell. The member pointer says which field an edit writes, so Respond In and
// Score share the code: typing 24 into Respond In ends in set_respondin(24) on the data of this
// priority and severity.
form::BuildTextFieldCell *ResponseTimeRow::numberCell(const QString &pattern, bool tabularFigures, const QString &text,
                                                      void (ResponseTimeData::*set)(std::int32_t))
{
    form::TextFieldCellOptions options;
    options.isRightAlign = true;
    options.useTabularFigure = tabularFigures;
    options.inputFormatters = digitCellFormatters(pattern);
    QPointer<ResponseTimeRow> self(this);
    return new form::BuildTextFieldCell(
        form::KeyboardType::Number,
        [self, set](const QString &typed, const form::TextFieldCellModel::Setter &) {
            if (!self)
                return;
            // Text that does not give a number is stored as 0.
            const std::int32_t value = cellNumber(typed).value_or(0);
            self->m_model.updateResponseTime(self->m_priorityId, self->m_severityId,
                                             [set, value](ResponseTimeData &d) { (d.*set)(value); });
            // Respond In decides whether a unit can be chosen and shows.
            self->showUnit();
        },
        {}, text, options, nullptr, {}, this);
}

// Brings the unit drop-down in line with the model. The first call creates it; later calls only
// set its value and whether it is enabled, so the widget survives edits of the other cells.
void ResponseTimeRow::showUnit()
{
    const ResponseTimeData *data = m_model.getResponseTimeData(m_priorityId, m_severityId);
    const std::optional<CalendarDurationUnit> unit = selectedUnit(data);
    std::vector<CalendarDurationUnit> units;
    for (const ResponseTimeUnit &known : responseTimeUnits())
        units.push_back(known.unit);
    using Box = form::ComboBox<CalendarDurationUnit>;
    if (!m_uom) {
        QPointer<ResponseTimeRow> self(this);
        form::ComboBoxOptions options;
        options.inlineStyle = true;
        Box::Drawing drawing;
        drawing.itemText = [](const CalendarDurationUnit &u) { return getDisplayName(u); };
        auto *box = new Box(
            units,
            [self](std::optional<CalendarDurationUnit> chosen) {
                // An empty choice is ignored, so the drop-down can change the unit but not remove
                // it.
                if (!self || !chosen)
                    return;
                const CalendarDurationUnit value = *chosen;
                self->m_model.updateResponseTime(self->m_priorityId, self->m_severityId,
                                                 [value](ResponseTimeData &d) { d.set_durationunit(value); });
                self->showUnit();
            },
            unit, options, drawing, m_uomSlot);
        box->setObjectName(QStringLiteral("UomComboBox"));
        box->setFixedWidth(125);
        m_uomSlot->layout()->addWidget(box);
        m_uom = box;
    } else {
        // m_uom is kept under a wider type, so this cast is right only while the branch above is
        // the sole place that sets it.
        static_cast<Box *>(m_uom)->setValue(unit);
    }
    // Worked out on each call, because an edit of Respond In can change the answer without
    // touching the unit.
    m_uom->setEnabled(unitEnabled(data));
}

// Loads the model's present values into the existing widgets instead of making the row anew.
void ResponseTimeRow::refresh()
{
    const ResponseTimeData *data = m_model.getResponseTimeData(m_priorityId, m_severityId);
    m_respondIn->setInitialText(respondInText(data));
    m_score->setInitialText(scoreText(data));
    showUnit();
}

// The severity's name and buttons.

SeverityLabel::SeverityLabel(ResponseTimeDataModel &model, std::int32_t severityId, QWidget *parent)
    : QWidget(parent), m_model(model), m_severityId(severityId)
{
    // ResponseTime::severityLabel searches for this name, and addSeverity relies on that to focus
    // a new column.
    setObjectName(QStringLiteral("SeverityLabel_%1").arg(severityId));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("Severity Name:"), this);
    caption->setObjectName(QStringLiteral("severityNameCaption"));
    QFont captionFont = caption->font();
    captionFont.setPixelSize(14);
    captionFont.setWeight(QFont::Medium);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(caption);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("severityNameBox"));
    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(10, 3, 4, 0);
    form::TextFieldCellOptions options;
    options.hintText = QStringLiteral("Enter severity name");
    options.maxLines = 1;
    QPointer<SeverityLabel> self(this);
    m_name = new form::BuildTextFieldCell(
        form::KeyboardType::Text,
        [self](const QString &text, const form::TextFieldCellModel::Setter &) {
            if (self)
                self->m_model.updateSeverityName(self->m_severityId, text.toStdString());
        },
        [self] {
            if (self)
                self->focusName();
        },
        QString::fromStdString(m_model.getSeverityNameForId(severityId)), options, nullptr, {}, m_box);
    m_name->setObjectName(QStringLiteral("severityName"));
    boxLayout->addWidget(m_name);
    layout->addWidget(m_box, 1);
    // The filter has two jobs: a press anywhere in the box moves the focus to the name, and focus
    // changes of the inner editor repaint the border, which this widget draws and not the editor.
    m_box->installEventFilter(this);
    if (m_name->editor())
        m_name->editor()->installEventFilter(this);

    // Black icons in the workstation layout, white otherwise; no inner spacing.
    const QColor iconColor = buttonIconColor();
    // The outer lambda captures by reference and is used only within the constructor. The inner
    // one outlives it, so it copies the guarded pointer and the member pointer.
    const auto button = [&](const char *glyph, const QString &toolTip, const char *name,
                            void (SeverityLabel::*press)()) {
        auto *made = new widgets::IconButton(widgets::materialIcon(QString::fromLatin1(glyph)), iconColor, toolTip,
                                             [self, press] {
                                                 if (self)
                                                     (self.data()->*press)();
                                             },
                                             18, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setPadding(0);
        layout->addWidget(made);
        return made;
    };
    // A button that could not move the column is left out rather than disabled. Of three
    // severities the first gets only Demote, the last only Promote and the middle one both.
    if (!m_model.isFirstSeverity(severityId))
        m_promote = button("arrow_back", QStringLiteral("Promote"), "promoteButton", &SeverityLabel::promote);
    if (!m_model.isLastSeverity(severityId))
        m_demote = button("arrow_forward", QStringLiteral("Demote"), "demoteButton", &SeverityLabel::demote);
    m_delete = button("delete", QString(), "deleteButton", &SeverityLabel::askToDelete);
}

void SeverityLabel::promote()
{
    m_model.moveSeverityLeft(m_severityId);
}

void SeverityLabel::demote()
{
    m_model.moveSeverityRight(m_severityId);
}

void SeverityLabel::askToDelete()
{
    // The buttons take a plain void method, while confirmDeletion returns a task. The task is not
    // awaited, so the press returns while the dialog is still open.
    confirmDeletion();
}

void SeverityLabel::focusName()
{
    // Does nothing when the cell has no editor or the editor is disabled.
    if (QWidget *editor = m_name->editor(); editor && editor->isEnabled())
        editor->setFocus(Qt::OtherFocusReason);
}

bool SeverityLabel::eventFilter(QObject *watched, QEvent *event)
{
    // The press is only observed: the base class's result is returned below, so the box still
    // receives it.
    if (watched == m_box && event->type() == QEvent::MouseButtonPress)
        focusName();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        // Repaints only when the state really changes, as focus events can arrive from both
        // watched widgets.
        if (focused != m_hasFocus) {
            m_hasFocus = focused;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SeverityLabel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The name's white box: a black border 2 wide while it has the focus, else a thin one.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on the label itself, behind the child widgets. The inset of at least 1 keeps the 2
    // wide border, half of which lies outside the outline, within the box: a box of 100 by 30
    // gives an outline of 93 by 28 starting at 6, 1.
    const QRectF box = QRectF(m_box->geometry()).adjusted(6, 1, -1, -1);
    painter.setBrush(Qt::white);
    painter.setPen(m_hasFocus ? QPen(Qt::black, 2) : QPen(QColor::fromRgbF(0, 0, 0, 0.54), 1));
    painter.drawRoundedRect(box, 4, 4);
}

QCoro::Task<void> SeverityLabel::confirmDeletion()
{
    QPointer<SeverityLabel> self(this);
    // The model and the id are taken before the wait, because the label may be gone when the
    // dialog closes. After the wait only these locals are used, and the model only if its guard is
    // still set.
    ResponseTimeDataModel *model = &m_model;
    QPointer<QObject> modelGuard(model);
    const std::int32_t id = m_severityId;
    // Shared with the Confirm action, which sets it while this coroutine waits. Cancel has no
    // callback, and any other way of closing the dialog also leaves it false.
    auto confirmed = std::make_shared<bool>(false);
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Confirm"), [confirmed] { *confirmed = true; }},
                       {QStringLiteral("Cancel"), {}}};
    co_await widgets::displayOptions(this, QStringLiteral("Please confirm the deletion of this Severity"),
                                     std::move(options));
    // The label itself goes with its column.
    if (*confirmed && modelGuard)
        model->deleteSeverity(id);
}

// The view.

ResponseTime::ResponseTime(std::shared_ptr<meta::RecordController> controller, ResponseTimeDataModel::Sources sources,
                           QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)),
      m_resizable(meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false))
{
    setObjectName(QStringLiteral("ResponseTime"));
    // Without focus the widget would get no key events, and F5 is handled in keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    // One object shared by the read and write callbacks, so the field is looked up once for both,
    // and it stays alive as long as either callback does.
    auto field = std::make_shared<SeveritiesField>();
    field->controller = m_controller;
    QPointer<ResponseTime> self(this);
    m_model = new ResponseTimeDataModel(
        [field] { return field->read(); },
        [field, self](std::shared_ptr<const DefectSeverityList> list) {
            // The error is shown only when the write found no field and the view still exists. A
            // successful write needs nothing more here.
            if (field->write(std::move(list)) || !self)
                return;
            meta::consolePrint("the response times have no field to be written to");
            widgets::presentError(self, std::make_shared<meta::Err>(meta::validationFailed(
                                            "The response times cannot be kept: the form has no field DefectSeverities.")));
        },
        std::move(sources), this);
    connect(m_model, &ResponseTimeDataModel::changed, this, &ResponseTime::rebuild);
    // The grid goes on without priorities; the user is told why they are missing.
    connect(m_model, &ResponseTimeDataModel::lookUpFailed, this,
            [this](const meta::FailurePtr &failure) { widgets::presentError(this, failure); });
    // A look-up that failed while the model was being constructed signalled before the connection
    // above existed, so it is picked up here.
    if (m_model->lookUpFailure())
        widgets::presentError(this, m_model->lookUpFailure());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    widgets::NotificationScopeOptions scope;
    scope.showRecordErrors = true;
    // Makes an empty body only. rebuild fills it through m_layout and returns at once while that
    // is null.
    scope.builder = [this](QWidget *scopeParent) {
        auto *body = new QWidget(scopeParent);
        body->setObjectName(QStringLiteral("responseTimeBody"));
        m_layout = new QVBoxLayout(body);
        m_layout->setContentsMargins(0, 0, 0, 0);
        return body;
    };
    outer->addWidget(new widgets::NotificationScope(std::move(scope), this));

    // A save, a refresh or discarded edits change the record under the grid.
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->m_model->fieldChanged();
    });
    // The first display is started by hand: a progress circle if the model is still loading, else
    // the grid. Later ones follow the model's changed signal.
    rebuild();
}

ResponseTime::~ResponseTime()
{
    // A negative id means that nothing was subscribed.
    if (m_subscription >= 0)
        m_controller->unsubscribe(m_subscription);
}

// Hides which of the two table kinds is in use. Null until the first build that finds the model
// loaded, so callers have to check.
DataTableView *ResponseTime::tableView() const
{
    if (m_grid)
        return m_grid->grid();
    if (m_plain)
        return m_plain->table();
    return nullptr;
}

SeverityLabel *ResponseTime::severityLabel(std::int32_t severityId) const
{
    // Looked up on each call and not cached, because cells are replaced when the grid is rebuilt.
    // Null when the cell has not been made.
    return findChild<SeverityLabel *>(QStringLiteral("SeverityLabel_%1").arg(severityId));
}

ResponseTimeRow *ResponseTime::responseTimeRow(std::int32_t priorityId, std::int32_t severityId) const
{
    return findChild<ResponseTimeRow *>(QStringLiteral("ResponseTimeRow_%1_%2").arg(priorityId).arg(severityId));
}

QWidget *ResponseTime::newSeverityButton() const
{
    return findChild<QWidget *>(QStringLiteral("newSeverityButton"));
}

// Describes the table anew from the model's present severities. Row 0 holds the severity names and
// row n the priority with index n - 1, and the cell builders of both column kinds depend on that
// shift.
std::vector<TableColumnBuilder> ResponseTime::columns()
{
    std::vector<TableColumnBuilder> columns;
    TableColumnBuilder priority;
    TableCell heading(QStringLiteral("Asset Priority"));
    heading.alignment = Qt::AlignLeft | (m_resizable ? Qt::AlignTop : Qt::AlignBottom);
    priority.header = heading;
    priority.columnName = QStringLiteral("AssetPriority");
    priority.minWidth = 220;
    priority.columnWidth = 240;
    priority.rawCell = true;
    priority.cellBuilder = [this](int item, bool) {
        TableCell cell;
        // Row 0 stays empty in this column. Row 1 shows the priority with index 0.
        if (item > 0)
            cell.widget = [this, item](QWidget *parent) { return priorityCell(std::size_t(item - 1), parent); };
        return cell;
    };
    TableCell footer;
    footer.widget = [this](QWidget *parent) -> QWidget * {
        auto *button = new QPushButton(QStringLiteral("New Severity"), parent);
        button->setObjectName(QStringLiteral("newSeverityButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        auto *plus = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("add")), 15, QColor(0x19, 0x76, 0xD2),
                                            button);
        // The plus sign lies on the button, so clicks must pass through it. It runs from 4 to 19
        // pixels, and the left padding of 22 in the style below keeps the text clear of it.
        plus->setAttribute(Qt::WA_TransparentForMouseEvents);
        plus->move(4, 8);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 22px; border: none; }"));
        connect(button, &QPushButton::clicked, this, &ResponseTime::addSeverity);
        return button;
    };
    priority.footer = footer;
    columns.push_back(std::move(priority));

    for (const std::int32_t id : m_model->severityIds()) {
        TableColumnBuilder severity;
        // Left empty because placeHeaders lays a ResponseTimeRowHeader over this section.
        severity.header = TableCell(QString());
        severity.columnName = QStringLiteral("Severity_%1").arg(id);
        severity.minWidth = severityMinWidth;
        severity.columnWidth = severityMinWidth + 40;
        severity.rawCell = true;
        severity.noPadding = true;
        // The id is captured by value, so each builder keeps its own severity. The priority is
        // asked of the model only when the cell is made.
        severity.cellBuilder = [this, id](int item, bool) {
            TableCell cell;
            cell.widget = [this, id, item](QWidget *parent) -> QWidget * {
                if (item == 0)
                    return new SeverityLabel(*m_model, id, parent);
                return new ResponseTimeRow(*m_model, m_model->getPriorityForRow(std::size_t(item - 1)), id, parent);
            };
            return cell;
        };
        severity.footer = TableCell(QString());
        columns.push_back(std::move(severity));
    }
    return columns;
}

QWidget *ResponseTime::priorityCell(std::size_t index, QWidget *parent)
{
    const std::vector<ResponseTimePriority> &priorities = m_model->priorities();
    // A row beyond the priorities gets no widget.
    if (index >= priorities.size())
        return nullptr;
    const ResponseTimePriority &row = priorities[index];
    // A copy, because the arrow's callback carries the key into a later toggle, when the list it
    // came from may have been replaced.
    const ObjectKey key = row.header->objectkey();
    auto *cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("Priority_%1").arg(key.int32value()));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(indentAt(row.depth), 5, 5, 0);
    layout->setSpacing(2);
    if (!row.leaf) {
        QPointer<ResponseTime> self(this);
        const bool turning = m_turning == key.int32value();
        // After a tap the row already has its new state, but this arrow is a new widget. It
        // therefore starts in the opposite state and turns to the right one: a row just opened
        // starts at 0 degrees and setExpanded turns it to 90. Other arrows start in their final
        // position.
        auto *arrow = new ExpanderIconForTree(
            turning ? !row.expanded : row.expanded,
            [self, key] {
                // The grid is made anew by the toggle: not under the arrow's own release.
                if (self)
                    QMetaObject::invokeMethod(
                        self,
                        [self, key] {
                            if (!self)
                                return;
                            // Set before the toggle, because the rebuild that the toggle sets off
                            // reads it to choose which arrow turns.
                            self->m_turning = key.int32value();
                            self->m_model->toggle(key);
                        },
                        Qt::QueuedConnection);
            },
            cell);
        if (turning)
            arrow->setExpanded(row.expanded);
        layout->addWidget(arrow);
    } else {
        // As wide as the arrow, so that names at the same depth line up whether or not they have
        // children.
        layout->addSpacing(leafSpace);
    }
    icons::ObjectTypeIconInput icon;
    icon.objectType = key.objecttype();
    icon.size = 16;
    icon.objectKey = &key;
    icon.header = row.header.get();
    layout->addWidget(new icons::MiravoltIconForObjectType(icon, cell));
    auto *name = new QLabel(QString::fromStdString(row.header->objectname()), cell);
    name->setObjectName(QStringLiteral("priorityName"));
    layout->addWidget(name, 1);
    return cell;
}

// Brings the view in line with the model and runs on each of its changes. While the model loads it
// shows the progress circle; afterwards it removes the circle, makes the table or gives the
// existing one new options, and lays the headings over the header again.
void ResponseTime::rebuild()
{
    if (!m_layout)
        return;
    if (m_model->loading()) {
        // The check keeps repeated signals during one load from adding a second circle. A table
        // from an earlier build is left in place.
        if (!m_progress) {
            m_progress = new widgets::ProgressCircle(24, 2.5, QColor(), m_layout->parentWidget());
            m_progress->setObjectName(QStringLiteral("responseTimeProgress"));
            m_layout->addWidget(m_progress, 0, Qt::AlignCenter);
        }
        return;
    }
    if (m_progress) {
        // Hidden at once, because the actual deletion waits for the event loop. Clearing the
        // pointer lets a later load make a new circle.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // One row more than there are priorities, for the severity names: 5 priorities give 6 rows.
    const int rowCount = int(m_model->priorities().size()) + 1;
    // The setting is read in the constructor, so a view stays with one table kind and only one of
    // m_grid and m_plain is ever made.
    if (m_resizable) {
        SFDataGridTableOptions options;
        options.columns = columns();
        options.rowCount = rowCount;
        options.headerRowHeight = 35;
        options.rowHeight = rowHeight;
        options.disableHover = true;
        options.leftAlignedHeaders = true;
        options.allowColumnsResizing = true;
        if (m_grid)
            m_grid->setOptions(std::move(options));
        else
            m_layout->addWidget(m_grid = new SFDataGridTable(std::move(options), m_layout->parentWidget()));
    } else {
        CustomDataTableOptions options;
        options.columns = columns();
        options.rowCount = rowCount;
        options.headingRowHeight = 40;
        options.dataRowHeight = rowHeight;
        if (m_plain)
            m_plain->setOptions(std::move(options));
        else
            m_layout->addWidget(m_plain = new CustomDataTable(std::move(options), m_layout->parentWidget()));
    }
    if (DataTableView *view = tableView()) {
        QHeaderView *header = view->horizontalHeader();
        // rebuild comes here again with the same table. Unique connections keep placeHeaders from
        // running several times for one signal, and they need a member function as the slot, as a
        // lambda cannot be compared.
        connect(header, &QHeaderView::sectionResized, this, &ResponseTime::placeHeaders, Qt::UniqueConnection);
        connect(header, &QHeaderView::geometriesChanged, this, &ResponseTime::placeHeaders, Qt::UniqueConnection);
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ResponseTime::placeHeaders,
                Qt::UniqueConnection);
        view->updateVisibleRows();
        // Lets eventFilter see presses on the table for the pull gesture. Installing the same
        // filter again does not make it run twice.
        view->viewport()->installEventFilter(this);
    }
    // Cleared only after the rows were built, since priorityCell reads it. If it stayed set, the
    // next rebuild would turn the same arrow again without a tap.
    m_turning.reset();
    placeHeaders();
}

// Keeps one heading over each severity's header section. It runs after each build and whenever a
// section is resized, the header changes its geometry or the table scrolls sideways, so it reuses
// the headings it has and just moves them.
void ResponseTime::placeHeaders()
{
    DataTableView *view = tableView();
    const int columns = view && view->model() ? view->model()->columnCount() : 0;
    QHeaderView *header = view ? view->horizontalHeader() : nullptr;
    // Heading i belongs to column i + 1, as column 0 has its own text. Going from 4 columns to 3
    // deletes heading 2, since 2 + 1 is no longer below 3, and keeps 0 and 1.
    for (std::size_t i = 0; i < m_headers.size(); ++i)
        if (m_headers[i] && int(i) + 1 >= columns) {
            // Needed because the resize below drops only the guarded pointers; the widgets belong
            // to the header's viewport and would stay visible.
            delete m_headers[i];
        }
    // Without a table the count is 0, and the lower bound keeps -1 from becoming a huge size.
    m_headers.resize(std::size_t(std::max(0, columns - 1)));
    if (!header)
        return;
    for (int column = 1; column < columns; ++column) {
        QPointer<ResponseTimeRowHeader> &heading = m_headers[std::size_t(column - 1)];
        if (!heading)
            heading = new ResponseTimeRowHeader(header->viewport());
        // The viewport position already takes the scrolling into account, so a heading moves along
        // with its column and can lie partly outside the visible part.
        heading->setGeometry(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
        heading->show();
    }
}

void ResponseTime::addSeverity()
{
    // The id is all that is kept of the new severity. Its widgets are made by the rebuild, so they
    // are looked up by id once they are needed.
    const std::int32_t id = m_model->addSeverity();
    // After the grid has shown the new column: scrolled to it, then its name takes the focus.
    QPointer<ResponseTime> self(this);
    meta::afterFrame(this, [self, id] {
        if (!self)
            return;
        // Row 0 is the one with the names, and the last column is scrolled into view so that the
        // name cell can be shown.
        if (DataTableView *view = self->tableView(); view && view->model())
            view->scrollTo(view->model()->index(0, view->model()->columnCount() - 1));
        // A short wait lets the scrolled cell come into being. The label is fetched only when the
        // timer fires, and if it does not exist by then, the focus stays where it is.
        self->m_focusTimer = meta::runAfter(std::chrono::milliseconds(100), self, [self, id] {
            if (SeverityLabel *label = self ? self->severityLabel(id) : nullptr)
                label->focusName();
        });
    });
}

// Shared by F5 and the pull gesture. A hidden view does not reload the record.
void ResponseTime::refreshRecord()
{
    // The record reads back through the controller; the grid follows when the field changed.
    if (isVisible())
        m_controller->refresh();
}

void ResponseTime::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        refreshRecord();
        // F5 is used up here and not passed on to the parent; other keys take the normal way.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Watches for a pull: a press stores where it began, and the release measures how far down it
// went. It serves the table's viewport as a filter and is also called directly by the view's own
// mouse handlers. Events are passed on either way.
bool ResponseTime::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const DataTableView *view = tableView();
        // Only a pull from the top of the table counts.
        if (!view || view->verticalScrollBar()->value() == 0)
            m_pullStart = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Screen coordinates, because the events come from different widgets, and a local position
        // would shift with the receiver.
        const int y = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
        // A release without a stored start, as after a press in a scrolled table, does nothing.
        // The refresh is queued, so it does not rebuild the table while the table is still
        // handling this release.
        if (m_pullStart && y - *m_pullStart >= pullDistance)
            QMetaObject::invokeMethod(this, &ResponseTime::refreshRecord, Qt::QueuedConnection);
        // Forgotten on each release, so an old start cannot pair with a later one.
        m_pullStart.reset();
    }
    return QWidget::eventFilter(watched, event);
}

void ResponseTime::mousePressEvent(QMouseEvent *event)
{
    // Feeds presses on the view itself, outside the table, into the same pull logic.
    // mouseReleaseEvent does this for the other half, and both are needed for the gesture to work
    // there.
    eventFilter(this, event);
    QWidget::mousePressEvent(event);
}

void ResponseTime::mouseReleaseEvent(QMouseEvent *event)
{
    eventFilter(this, event);
    QWidget::mouseReleaseEvent(event);
}

void installResponseTimeView()
{
    // Has to run before a page asks for this view by its key. The factory builds the shared
    // pointer from an empty owner plus the raw controller, so copies of it, including the one the
    // view keeps, never delete the controller.
    pages::registerDedicatedView(pages::dedicated_views::responseTime,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     // The page owns its controller and outlives the view.
                                     std::shared_ptr<meta::RecordController> controller(std::shared_ptr<void>(),
                                                                                         arguments.controller);
                                     return new ResponseTime(std::move(controller),
                                                             ResponseTimeDataModel::defaultSources(), parent);
                                 });
}

} // namespace explorers

#include "moc_response_time.cpp"
