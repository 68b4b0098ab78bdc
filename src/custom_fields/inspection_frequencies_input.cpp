// The inspection frequencies of a standard inspection by asset priority: a table of the
// priority nodes whose "Every" and "UOM" write the whole list back after every edit.
#include "custom_fields/inspection_frequencies_input.h"

#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/display_fields.h"
#include "form/enumeration_inputs.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/records/field_state.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/attribute_set.h"
#include "widgets/display/press_gesture.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/glyph_icon.h"

#include "miravolt_software/api_v4/enumeration.pb.h"

#include <QApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace custom_fields {

using namespace miravolt_api;
using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

// Ties this input to a single attribute, the frequency list of a standard inspection.
Configuration stdInspectionAssetPriorityFrequenciesInput()
{
    return {.id = "std_inspection_asset_frequencies_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardInspection, "StdInspectionFrequencyList")}};
}

// Any failure, including a successful result without a model, ends as none;
// InspectionFrequencies::load() then stops and the progress circle stays.
InspectionFrequencies::AttributeSetLoader assetAttributeSetLoader()
{
    return []() -> QCoro::Task<std::optional<record::AttributeSetModel>> {
        const meta::Result<record::AttributeSetModel> loaded = co_await record::AttributeSetService::loadAttributeSetModel(
            record::AttributeSetKey(ObjectType_Asset, meta::objectKeyFor(ObjectType_AttributeSet, {.id = 0})));
        if (loaded.isFailure() || !loaded.value()) {
            meta::consolePrint("the asset attribute set of the priorities could not be read");
            co_return std::nullopt;
        }
        co_return *loaded.value();
    };
}

// The root is taken by value, so the coroutine keeps its own copy while it waits for the store. No
// store, a failed load and an empty tree all give none.
InspectionFrequencies::HierarchyLoader hierarchyStoreLoader()
{
    return [](ObjectKey root) -> QCoro::Task<std::optional<std::vector<ObjectHeader>>> {
        const std::shared_ptr<form::HierarchyStore> store = form::hierarchyStore();
        if (!store)
            co_return std::nullopt;
        const meta::Result<bool> loaded = co_await store->load(root, root);
        if (loaded.isFailure())
            co_return std::nullopt;
        std::vector<ObjectHeader> headers = store->loadedHeaders(root);
        // A store that keeps no nodes for the tree has not loaded it.
        if (headers.empty())
            co_return std::nullopt;
        co_return headers;
    };
}

namespace {

// A field counts as pending only when it has a change object whose type is not none; a null change
// means there is nothing pending.
bool frequencyFieldPending(const meta::FieldState &state)
{
    const meta::ChangePtr change = state.change();
    return change && change->type() != meta::ChangeType::none;
}

} // namespace

// Wires the field, the rules object and the table together. The rules reach the field only through
// the two callbacks given here, and their signals decide whether the whole table or one unit cell
// is made again. The column setting is read once, with fixed columns when it is not set, so one
// instance stays with one kind of table for its lifetime.
StdInspectionAssetPriorityFrequencies::StdInspectionAssetPriorityFrequencies(
    meta::FieldState &fieldState, InspectionFrequencies::AttributeSetLoader attributeSet,
    InspectionFrequencies::HierarchyLoader hierarchy, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState),
      m_resizable(meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("StdInspectionAssetPriorityFrequencies"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_frequencies = new InspectionFrequencies(
        [this] { return currentMessage<InspectionFrequencies::Message>(m_fieldState); },
        [this](std::shared_ptr<const InspectionFrequencies::Message> message) {
            writeMessage(m_fieldState, std::move(message));
        },
        this);
    m_progress = new widgets::ProgressCircle(24, 2, QColor(), this);
    m_layout->addWidget(m_progress, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(m_frequencies, &InspectionFrequencies::rowsChanged, this, &StdInspectionAssetPriorityFrequencies::showTable);
    connect(m_frequencies, &InspectionFrequencies::rowChanged, this, &StdInspectionAssetPriorityFrequencies::refreshRow);
    // Focus is cleared only when it lies inside this widget, so a change of this field does not
    // take the focus from another input of the form.
    connect(m_frequencies, &InspectionFrequencies::focusDropped, this, [this] {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
    });
    // The listener holds a bare this and the field is only referenced, so the field must outlive
    // the widget and the destructor must remove the listener.
    m_listener = m_fieldState.addListener([this] { m_frequencies->fieldChanged(frequencyFieldPending(m_fieldState)); });
    // Loading starts last: the coroutine runs at once up to its first real wait, so with loaders
    // that finish immediately rowsChanged can fire inside this call, and the connections must
    // already stand.
    m_frequencies->load(std::move(attributeSet), std::move(hierarchy));
}

StdInspectionAssetPriorityFrequencies::~StdInspectionAssetPriorityFrequencies()
{
    m_fieldState.removeListener(m_listener);
}

// Makes the three columns anew for each showTable(). The cell builders run later, when the table
// asks for a cell, so they capture the row index by value and read the row's data from the rules
// object at that time.
std::vector<TableColumnBuilder> StdInspectionAssetPriorityFrequencies::columns()
{
    const Qt::Alignment headerAlignment = (m_resizable ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    auto header = [&](const char *text) {
        TableCell cell(text);
        cell.alignment = headerAlignment;
        return cell;
    };
    std::vector<TableColumnBuilder> columns(3);
    columns[0].header = header("Asset Priority");
    // The column names are keys as well as labels: the stacked header in showTable() refers to
    // "Every" and "UOM" by the same text.
    columns[0].columnName = QStringLiteral("Priority");
    columns[0].columnWidth = 170;
    columns[0].minWidth = 120;
    columns[0].rawCell = true;
    columns[0].cellBuilder = [this](int item, bool) {
        TableCell cell;
        cell.widget = [this, item](QWidget *parent) { return priorityCell(std::size_t(item), parent); };
        return cell;
    };
    columns[1].header = header("Every");
    columns[1].columnName = QStringLiteral("Every");
    columns[1].columnWidth = 70;
    columns[1].minWidth = 60;
    columns[1].cellBuilder = [this](int item, bool) {
        TableCell cell;
        cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
        cell.widget = [this, item](QWidget *parent) { return everyCell(std::size_t(item), parent); };
        return cell;
    };
    columns[2].header = header("UOM");
    columns[2].columnName = QStringLiteral("UOM");
    columns[2].columnWidth = 130;
    columns[2].minWidth = 110;
    columns[2].cellBuilder = [this](int item, bool) {
        TableCell cell;
        cell.widget = [this, item](QWidget *parent) { return uomCell(std::size_t(item), parent); };
        return cell;
    };
    return columns;
}

// Runs on every rowsChanged: after loading, after a branch is toggled and after an outside change.
// The first call replaces the progress circle with the table; later calls hand new options to the
// existing table, so the pointers from grid() and plainTable() stay the same.
void StdInspectionAssetPriorityFrequencies::showTable()
{
    // The circle is hidden at once because deleteLater() only takes effect in the event loop. The
    // null pointer makes later calls skip this step.
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // Row numbers shift when a branch opens or closes, so old entries would name the wrong cells.
    // The map is emptied before the options are set, since uomCell() enters each new cell while
    // the table builds it.
    m_uomCells.clear();
    const int rowCount = int(m_frequencies->rows().size());
    if (m_resizable) {
        SFDataGridTableOptions options;
        options.columns = columns();
        options.rowCount = rowCount;
        options.rowHeight = rowHeight;
        options.totalRowHeight = rowHeight;
        options.shrinkToRows = true;
        options.lastColumnFill = true;
        options.leftAlignedHeaders = true;
        // One heading spans the "Every" and "UOM" columns; the priority column has no heading
        // above its own.
        options.stackedHeaderRows = {{{QStringLiteral("Inspection Frequency"), {QStringLiteral("Every"), QStringLiteral("UOM")}}}};
        if (m_grid)
            m_grid->setOptions(std::move(options));
        else
            m_layout->addWidget(m_grid = new SFDataGridTable(std::move(options), this));
        // The form lays the row out by this height before the grid first sizes itself; every
        // row shows, so the grid scrolls neither way.
        m_grid->setMinimumHeight(int(std::ceil(m_grid->totalHeight())));
        // The minimum height above already holds all the rows, so scroll bars would only take room
        // from the cells.
        if (lists::datatable::DataTableView *view = m_grid->grid()) {
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    } else {
        CustomDataTableOptions options;
        options.columns = columns();
        options.rowCount = rowCount;
        options.dataRowHeight = rowHeight;
        options.rightAlignedHeadings = true;
        if (m_plain)
            m_plain->setOptions(std::move(options));
        else
            m_layout->addWidget(m_plain = new CustomDataTable(std::move(options), this));
        // Every row shows: the heading, the rows and room for the horizontal scroll bar.
        m_plain->setMinimumHeight(m_plain->table()->options().headingRowHeight + rowCount * rowHeight + 16);
    }
}

// Updates only the unit cell after an edit. The "Every" cell is left alone, so the user's text and
// cursor survive while typing. A row whose cell was never built has no entry, and a cell the table
// has since deleted reads as null; both are skipped.
void StdInspectionAssetPriorityFrequencies::refreshRow(std::size_t row)
{
    const auto found = m_uomCells.find(row);
    if (found != m_uomCells.end() && found->second)
        fillUom(row, found->second);
}

// Builds the indented name of a node with an arrow when it has children. The arrow slot keeps its
// 24 pixels on leaves too, so names at the same depth line up.
QWidget *StdInspectionAssetPriorityFrequencies::priorityCell(std::size_t row, QWidget *parent)
{
    const FrequencyRow &shown = m_frequencies->rows().at(row);
    auto *cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("Priority_%1").arg(row));
    auto *layout = new QHBoxLayout(cell);
    // Depths 0 and 1 start at the left edge and each further level adds 10 pixels: depth 3 gives
    // (3 - 1) * 10 = 20.
    layout->setContentsMargins(indentAt(shown.node.depth()), 0, 4, 0);
    layout->setSpacing(0);
    auto *slot = new QWidget(cell);
    slot->setObjectName(QStringLiteral("arrowSlot"));
    slot->setFixedWidth(arrowSlot);
    if (shown.hasChildren) {
        auto *arrowLayout = new QHBoxLayout(slot);
        arrowLayout->setContentsMargins(0, 0, 0, 0);
        // Material "arrow_drop_down" and "arrow_right".
        arrowLayout->addWidget(new widgets::GlyphIcon(
            widgets::Glyph{widgets::IconFont::Material, char32_t(shown.expanded ? 0xe5c5 : 0xe5df)}, 24, QColor(), slot));
        // Only nodes with children get the hand cursor and react to a tap.
        cell->setCursor(Qt::PointingHandCursor);
        auto *gesture = new widgets::PressGesture(cell);
        connect(gesture, &widgets::PressGesture::tapped, this, [this, row] {
            // The table is made anew by the toggle: not under the cell's own press.
            QMetaObject::invokeMethod(this, [this, row] { m_frequencies->toggle(row); }, Qt::QueuedConnection);
        });
    }
    layout->addWidget(slot);
    auto *name = new QLabel(QString::fromStdString(shown.node.objectname()), cell);
    name->setObjectName(QStringLiteral("priorityName"));
    layout->addWidget(name, 1);
    return cell;
}

// Shows the cycle number as it stands when the cell is built; later edits do not come back to this
// cell unless the whole table is made again.
QWidget *StdInspectionAssetPriorityFrequencies::everyCell(std::size_t row, QWidget *parent)
{
    const FrequencyRow &shown = m_frequencies->rows().at(row);
    // Presence decides, not the value: a cycle of 0 shows "0", while a row without a frequency or
    // without a cycle shows an empty field.
    const QString text = shown.frequency && shown.frequency->has_inspectioncycle()
                             ? QString::number(shown.frequency->inspectioncycle().value())
                             : QString();
    form::TextFieldCellOptions options;
    options.isRightAlign = true;
    options.inputFormatters = {form::DecimalTextInputFormatter(2)};
    // The callback belongs to the cell, so it checks through a guarded pointer that this widget
    // still exists before passing the text on.
    QPointer<StdInspectionAssetPriorityFrequencies> self(this);
    auto *cell = new form::BuildTextFieldCell(
        form::KeyboardType::Number,
        [self, row](const QString &typed, const form::TextFieldCellModel::Setter &) {
            if (self)
                self->m_frequencies->editEvery(row, typed);
        },
        {}, text, options, nullptr, {}, parent);
    cell->setObjectName(QStringLiteral("Every_%1").arg(row));
    return cell;
}

// The cell is an empty holder that stays in place while fillUom() adds or deletes the dropdown in
// it. It is remembered by row so that refreshRow() can find it.
QWidget *StdInspectionAssetPriorityFrequencies::uomCell(std::size_t row, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    m_uomCells[row] = cell;
    fillUom(row, cell);
    return cell;
}

// Makes the dropdown match the row: it exists exactly when the row has a cycle number. Typing "6"
// into an empty "Every" therefore brings up the dropdown, and clearing the text deletes it.
void StdInspectionAssetPriorityFrequencies::fillUom(std::size_t row, QWidget *cell)
{
    const FrequencyRow &shown = m_frequencies->rows().at(row);
    const bool withCycle = shown.frequency && shown.frequency->has_inspectioncycle();
    auto *current = cell->findChild<form::ApiEnumerationDropdown *>(QString(), Qt::FindDirectChildrenOnly);
    if (!withCycle) {
        delete current;
        return;
    }
    // An existing dropdown is kept. Choosing a unit leads back here through rowChanged while the
    // dropdown's own callback is still running, so replacing it would destroy the caller.
    if (current)
        return;
    // The unit is copied because the row it comes from can be rebuilt while the dropdown still
    // uses its match function.
    const int unit = int(shown.frequency->inspectioncycleunits());
    QPointer<StdInspectionAssetPriorityFrequencies> self(this);
    form::ApiEnumerationDropdownOptions options;
    options.inlineStyle = true;
    auto *dropdown = new form::ApiEnumerationDropdown(
        EnumerationType_InspectionCycleUnits, [unit](const EnumerationItem &item) { return item.value() == unit; },
        [self, row](std::optional<EnumerationItem> item) {
            if (self)
                self->m_frequencies->chooseUnit(row, item);
        },
        options, cell);
    dropdown->setObjectName(QStringLiteral("UOM_%1").arg(row));
    cell->layout()->addWidget(dropdown);
}

} // namespace custom_fields

#include "moc_inspection_frequencies_input.cpp"
