// The user-field grid's table and cells.
#include "explorers/build_user_field_form.h"

#include "form/combo_box.h"
#include "form/growing_text_edit.h"
#include "form/number_input_field.h"
#include "form/text_editing_controller.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/datatable/table_columns.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace explorers {

using namespace miravolt_api;
using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;
using user_fields::UserFieldColumn;

namespace {

// The rounded frame of the grid's drop-downs: grey with edit permission, the lighter grey
// (shade 400) without.
QFrame *userFieldComboFrame(QWidget *combo, bool canEdit, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("userFieldComboFrame"));
    frame->setProperty("lighterBorder", !canEdit);
    // The selector names this frame by its object name, because a rule for plain QFrame would also
    // draw the border on frames nested inside the combo box.
    frame->setStyleSheet(QStringLiteral("QFrame#userFieldComboFrame { border: 1px solid %1; border-radius: 4px; }")
                             .arg(canEdit ? QStringLiteral("#9E9E9E") : QStringLiteral("#BDBDBD")));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    combo->setParent(frame);
    layout->addWidget(combo);
    return frame;
}

// Makes the combo box that the three kinds of code list share; the value type and the label
// function are what differs between them.
template <typename T>
form::ComboBox<T> *userFieldCombo(std::vector<T> items, std::optional<T> value, bool canEdit,
                                  std::function<void(const T &)> onChoice, QString (*label)(const T &))
{
    form::ComboBoxOptions options;
    options.hint = QString();
    options.inlineStyle = true;
    options.isReadOnly = !canEdit;
    typename form::ComboBox<T>::Drawing drawing;
    drawing.itemText = label;
    // A cleared choice arrives as an empty optional and is dropped, so the state hears of real
    // values alone. onChoice may be empty too, as the callers leave it without edit permission.
    auto onChanged = [onChoice = std::move(onChoice)](std::optional<T> chosen) {
        if (chosen && onChoice)
            onChoice(*chosen);
    };
    return new form::ComboBox<T>(std::move(items), std::move(onChanged), std::move(value), options, drawing);
}

QString listValueLabel(const AttributeSet_ListValue &value)
{
    return QString::fromStdString(value.codelistdescription());
}

QString weightedValueLabel(const AttributeSet_WeightedValue &value)
{
    return QString::fromStdString(value.codelistdescription());
}

QString dimensionValueLabel(const AttributeSet_DimensionValue &value)
{
    return QString::fromStdString(value.codedescription());
}

} // namespace

BuildUserFieldForm::BuildUserFieldForm(BuildUserFieldFormState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this)), m_box(new QWidget)
{
    setObjectName(QStringLiteral("BuildUserFieldForm"));
    // The form takes ownership of the state it is given, so the caller must not delete it. As a
    // child it is destroyed in the QWidget base destructor, after the destructor body has removed
    // the cells that use it.
    m_state->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // rebuild() makes the scroll area as tall as the whole table, so there is nothing to scroll
    // vertically here.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_box);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &BuildUserFieldFormState::changed, this, &BuildUserFieldForm::redraw);
    rebuild();
}

BuildUserFieldForm::~BuildUserFieldForm()
{
    // The cells go with the table while the map they leave is still here.
    delete m_scroll;
}

BuildUserFieldForm *BuildUserFieldForm::forField(const record::Section &section, meta::FieldState &fieldState,
                                                 QWidget *parent)
{
    // The state is created without a parent; the form's constructor adopts it.
    auto *state = new BuildUserFieldFormState(section, BuildUserFieldFormState::bindingFor(fieldState),
                                              BuildUserFieldFormState::defaultCodeListLoader(),
                                              BuildUserFieldFormState::currentOptions());
    return new BuildUserFieldForm(state, parent);
}

QWidget *BuildUserFieldForm::table() const
{
    // rebuild() creates one of the two tables, depending on whether the columns can be resized;
    // the resizable one is preferred here if it exists.
    return m_grid ? static_cast<QWidget *>(m_grid) : static_cast<QWidget *>(m_plain);
}

UserFieldCell *BuildUserFieldForm::cell(int row, UserFieldColumn column) const
{
    // Holds the cells that exist as widgets at the moment, so a row or column without one gives
    // null.
    const auto found = m_cells.find({row, column});
    return found == m_cells.end() ? nullptr : found->second;
}

std::vector<TableColumnBuilder> BuildUserFieldForm::columns()
{
    std::vector<TableColumnBuilder> builders;
    for (const user_fields::UserFieldColumnSpec &spec : m_state->columns()) {
        TableColumnBuilder builder;
        builder.header = TableCell(spec.caption);
        builder.columnName = spec.caption;
        builder.columnWidth = spec.width;
        // Equal minimum and maximum pin the column to the width of its spec.
        builder.minWidth = spec.width;
        builder.maxWidth = spec.width;
        builder.rawCell = true;
        // The builders run after this loop has ended, so the spec is captured by value. The raw
        // form pointer holds because the form's destructor deletes the table before anything else.
        builder.cellBuilder = [this, spec](int row, bool) {
            TableCell cell;
            cell.widget = [this, spec, row](QWidget *parent) -> QWidget * {
                return new UserFieldCell(*this, row, spec, parent);
            };
            return cell;
        };
        builders.push_back(std::move(builder));
    }
    return builders;
}

void BuildUserFieldForm::rebuild()
{
    std::vector<UserFieldColumn> shown;
    for (const auto &spec : m_state->columns())
        shown.push_back(spec.column);
    // Remembers which columns the table was built with; redraw() compares against this to choose
    // between a rebuild and a refresh in place.
    m_shownColumns = shown;
    const int width = user_fields::columnSetWidth(m_state->columns());
    const int height = user_fields::tableHeight(m_state->rowCount());
    // Both functions ask the state when they are called, so a changed selection needs no new table
    // options.
    const auto isSelected = [this](int row) { return m_state->isRowSelected(row); };
    const auto onSelected = [this](int row) { m_state->changeSelectedRow(row); };
    if (m_state->showResizableColumns()) {
        SFDataGridTableOptions options;
        options.columns = columns();
        options.rowCount = m_state->rowCount();
        options.isRowSelected = isSelected;
        options.onRowSelected = onSelected;
        options.allowColumnsResizing = true;
        options.fixedRowHeight = true;
        options.rowHeight = dataRowHeight;
        // Without edit permission the rows neither react to the pointer nor get a background of
        // their own.
        options.disableHover = !m_state->canEdit();
        if (!m_state->canEdit())
            options.rowStyle = [](int) { return lists::datatable::RowStyle{Qt::transparent}; };
        // An existing table gets new options and is not created again, so the layout of the box
        // does not collect a second one.
        if (m_grid)
            m_grid->setOptions(std::move(options));
        else
            m_box->layout()->addWidget(m_grid = new SFDataGridTable(std::move(options), m_box));
    } else {
        CustomDataTableOptions options;
        options.columns = columns();
        options.rowCount = m_state->rowCount();
        options.isRowSelected = isSelected;
        options.onRowSelected = onSelected;
        options.dataRowHeight = dataRowHeight;
        if (m_plain)
            m_plain->setOptions(std::move(options));
        else
            m_box->layout()->addWidget(m_plain = new CustomDataTable(std::move(options), m_box));
    }
    // Every column keeps the width of its set (the plain table would size them by their texts).
    if (lists::datatable::DataTableView *view = m_grid ? m_grid->grid() : m_plain->table()) {
        QHeaderView *header = view->horizontalHeader();
        const auto &specs = m_state->columns();
        // Stops at the shorter of the two counts, since the view's header may hold fewer sections
        // than there are specs.
        for (int column = 0; column < int(specs.size()) && column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, specs[std::size_t(column)].width);
        }
    }
    // The box keeps its full size, so on a narrower page the scroll area moves it sideways and
    // does not squeeze the columns. For a height of 300 and a scroll bar hint of 15 the area
    // becomes 315 tall, as it is set to have no frame.
    m_box->setFixedSize(width, height);
    // The whole height of the table shows, with room below for the horizontal scroll bar that
    // takes in the columns wider than the page (a scroll area's own height would stop at about
    // 24 lines, hiding rows and the bar).
    m_scroll->setFixedHeight(height + m_scroll->horizontalScrollBar()->sizeHint().height() + 2 * m_scroll->frameWidth());
    m_shownColumnWidth = width;
}

void BuildUserFieldForm::redraw()
{
    std::vector<UserFieldColumn> wanted;
    for (const auto &spec : m_state->columns())
        wanted.push_back(spec.column);
    // A changed set or order of columns needs a new table; any other change of the state is
    // handled by the cells themselves.
    if (wanted != m_shownColumns) {
        rebuild();
        return;
    }
    // Cells refresh in place, so an input being typed in keeps its focus.
    const auto cells = m_cells;
    for (const auto &[key, cell] : cells)
        cell->refresh();
}

UserFieldCell::UserFieldCell(BuildUserFieldForm &form, int row, const user_fields::UserFieldColumnSpec &column,
                             QWidget *parent)
    : QWidget(parent), m_form(form), m_row(row), m_column(column.column)
{
    setObjectName(QStringLiteral("UserFieldCell"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // Registers the cell under its row and column, replacing an earlier cell at that place, so
    // that redraw() and cell() find it. The layout must exist before refresh(), because
    // replaceContent() adds to it.
    m_form.m_cells[{row, m_column}] = this;
    refresh();
}

UserFieldCell::~UserFieldCell()
{
    const auto found = m_form.m_cells.find({m_row, m_column});
    // When the table makes a new cell for the same place before deleting the old one, the entry
    // already belongs to the new cell and has to stay.
    if (found != m_form.m_cells.end() && found->second == this)
        m_form.m_cells.erase(found);
}

void UserFieldCell::replaceContent(QWidget *content)
{
    // The old widget may be the very one whose signal led here, as with a click on the order
    // arrows, so it is deleted later from the event loop. Hiding it at once keeps it from taking
    // up room beside its successor until then.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Null is a valid content and leaves the cell blank; a later refresh() then finds nothing to
    // update and builds a new widget.
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
}

// Brings the cell in line with the state. It reads the attribute set anew and, depending on the
// column, updates the widget that is there, builds one, or removes it when the field has no such
// cell.
void UserFieldCell::refresh()
{
    BuildUserFieldFormState &state = m_form.state();
    const AttributeSet &set = state.attributeSet();
    const std::string name = state.fieldName(m_row);
    const bool canEdit = state.canEdit();
    const int row = m_row;
    // The callbacks below outlive this call, so they capture this pointer and the row by value.
    // The textCell helper may capture by reference because it runs within this call.
    BuildUserFieldFormState *statePtr = &state;

    const auto textCell = [&](const QString &text, int maxLength, bool centred,
                              void (BuildUserFieldFormState::*edit)(int, const QString &)) {
        // Writes into an existing editor when it has no focus and its text differs. Text being
        // typed is thus not overwritten by the refresh that the typing itself may cause.
        if (auto *cell = qobject_cast<form::BuildTextFieldCell *>(m_content)) {
            const bool editing = cell->editor() && cell->editor()->hasFocus();
            if (!editing && cell->textController().text() != text)
                cell->setInitialText(text);
            return;
        }
        form::TextFieldCellOptions options;
        options.isReadOnly = !canEdit;
        options.maxLength = maxLength;
        options.isCenterAlign = centred;
        options.showBorder = true;
        options.useTabularFigure = true;
        // The resizable table is built with a fixed row height, so a text of several lines would
        // not fit its row.
        if (state.showResizableColumns())
            options.maxLines = 1;
        replaceContent(new form::BuildTextFieldCell(
            form::KeyboardType::Text,
            [statePtr, row, edit](const QString &typed, const form::TextFieldCellModel::Setter &) {
                (statePtr->*edit)(row, typed);
            },
            [statePtr, row]() { statePtr->changeSelectedRow(row); }, text, options));
    };

    switch (m_column) {
    case UserFieldColumn::field:
        // The caption is set once, when the cell is built; later refreshes leave the label as it
        // is.
        if (!m_content) {
            auto *label = new QLabel(state.rowCaption(m_row));
            replaceContent(label);
        }
        return;
    case UserFieldColumn::label:
        // The exact section title decides what this column holds: a drop-down of list values for
        // this section, a text input for others.
        if (state.section().title == "User List Fields") {
            const auto value = user_fields::getListValue(set, name);
            // The combo box sits inside its frame, so it is looked up as a child of the content. A
            // class template cannot have its own Qt meta-object, hence the search by base class
            // followed by a dynamic_cast.
            if (auto *combo = dynamic_cast<form::ComboBox<AttributeSet_ListValue> *>(
                    m_content ? m_content->findChild<form::ComboBoxBase *>() : nullptr)) {
                // Hands over new items together with the value, so a list that changed after the
                // cell was built appears without replacing the widget.
                combo->setItems(state.listValues(), value);
                return;
            }
            // Stays empty without edit permission; userFieldCombo() checks for that before calling
            // it.
            std::function<void(const AttributeSet_ListValue &)> choose;
            if (canEdit)
                choose = [statePtr, row](const AttributeSet_ListValue &chosen) { statePtr->chooseList(row, chosen); };
            replaceContent(userFieldComboFrame(
                userFieldCombo(state.listValues(), value, canEdit, std::move(choose), &listValueLabel), canEdit,
                this));
            return;
        }
        textCell(QString::fromStdString(user_fields::getFieldvalue(set, name)), 50, false,
                 &BuildUserFieldFormState::setLabel);
        return;
    case UserFieldColumn::hintText:
        textCell(QString::fromStdString(user_fields::getNoteFieldValue(set, name)), -1, false,
                 &BuildUserFieldFormState::setHint);
        return;
    case UserFieldColumn::dimension:
        // Shows and edits the same field value as the text form of the label column, but centred.
        textCell(QString::fromStdString(user_fields::getFieldvalue(set, name)), 50, true,
                 &BuildUserFieldFormState::setLabel);
        return;
    case UserFieldColumn::weight:
        // A field that does not show caption cells gets a blank cell here. Once it does,
        // textCell() finds no content and builds the input.
        if (!user_fields::showsCaptionCells(set, name)) {
            replaceContent(nullptr);
            return;
        }
        // A missing weight is shown as an empty text.
        textCell(user_fields::getWeightValue(set, name).value_or(QString()), -1, true,
                 &BuildUserFieldFormState::setWeight);
        return;
    case UserFieldColumn::unitOfMeasure:
    // The two columns share a case because they are blank under the same condition and look up
    // their combo box the same way; they part on the value type.
    case UserFieldColumn::conditionList: {
        if (!user_fields::showsCaptionCells(set, name)) {
            replaceContent(nullptr);
            return;
        }
        form::ComboBoxBase *existing = m_content ? m_content->findChild<form::ComboBoxBase *>() : nullptr;
        if (m_column == UserFieldColumn::unitOfMeasure) {
            const auto value = user_fields::getDimensionListValue(set, name);
            // With no combo box there yet, the cast of the null pointer gives null and a new one
            // is built below.
            if (auto *combo = dynamic_cast<form::ComboBox<AttributeSet_DimensionValue> *>(existing)) {
                combo->setItems(state.dimensionValues(), value);
                return;
            }
            std::function<void(const AttributeSet_DimensionValue &)> choose;
            if (canEdit)
                choose = [statePtr, row](const AttributeSet_DimensionValue &c) { statePtr->chooseUnit(row, c); };
            replaceContent(userFieldComboFrame(
                userFieldCombo(state.dimensionValues(), value, canEdit, std::move(choose), &dimensionValueLabel),
                canEdit, this));
            return;
        }
        const auto value = user_fields::getConditionListValue(set, name);
        if (auto *combo = dynamic_cast<form::ComboBox<AttributeSet_WeightedValue> *>(existing)) {
            combo->setItems(state.weightedValues(), value);
            return;
        }
        // The value type is spelled out because the compiler cannot deduce it from a lambda passed
        // for a std::function parameter.
        replaceContent(userFieldComboFrame(
            userFieldCombo<AttributeSet_WeightedValue>(
                state.weightedValues(), value, canEdit,
                [statePtr, row](const AttributeSet_WeightedValue &c) { statePtr->chooseConditionList(row, c); },
                &weightedValueLabel),
            canEdit, this));
        return;
    }
    case UserFieldColumn::order: {
        if (!user_fields::showsOrderCells(set, name)) {
            replaceContent(nullptr);
            // Forgets the shown order together with the input, so the remembered number does not
            // outlive the widget that showed it.
            m_shownOrder = -2;
            return;
        }
        const int order = user_fields::getOrderValue(set, name);
        auto *input = qobject_cast<form::NumberInputField *>(m_content);
        const bool typing = input && input->cell()->editor() && input->cell()->editor()->hasFocus();
        // This input is replaced when the order changes, not updated, so a replacement while
        // typing would lose the focus. With 3 shown and 3 in the state nothing happens; with 4 a
        // new input is made unless the editor has the focus. m_shownOrder then stays 3, so a later
        // refresh still sees the difference.
        if (input && (order == m_shownOrder || typing))
            return;
        m_shownOrder = order;
        form::NumberInputModel::Callbacks callbacks;
        callbacks.onIncrement = [statePtr, row]() { statePtr->orderUp(row); };
        callbacks.onDecrement = [statePtr, row](bool emptied) {
            // An emptied input is passed on as an empty text through the typing path, not as one
            // step down.
            if (emptied)
                statePtr->orderTextChanged(row, QString());
            else
                statePtr->orderDown(row);
        };
        callbacks.onChanged = [statePtr, row](int typed) {
            // Typed numbers go to the state as text, 12 as "12", so the emptied and the filled
            // input share one method.
            statePtr->orderTextChanged(row, QString::number(typed));
        };
        replaceContent(new form::NumberInputField(std::move(callbacks), order, !canEdit));
        return;
    }
    case UserFieldColumn::required: {
        if (!user_fields::showsOrderCells(set, name)) {
            replaceContent(nullptr);
            return;
        }
        const bool checked = user_fields::getRequiredFieldValue(set, name);
        if (auto *box = qobject_cast<QCheckBox *>(m_content)) {
            // Without the blocker, setting the box from the state would emit toggled and send the
            // same value back through setRequired().
            const QSignalBlocker blocker(box);
            box->setChecked(checked);
            return;
        }
        auto *box = new QCheckBox;
        // Set before the connection is made, so the initial value does not count as a change by
        // the user.
        box->setChecked(checked);
        box->setEnabled(canEdit);
        box->setStyleSheet(QStringLiteral("QCheckBox:focus, QCheckBox:hover { background: transparent; }"));
        // Connected with edit permission alone; without it the box is disabled and has no path to
        // the state.
        if (canEdit)
            connect(box, &QCheckBox::toggled, this, [statePtr, row](bool flag) { statePtr->setRequired(row, flag); });
        replaceContent(box);
        return;
    }
    }
}

} // namespace explorers

#include "moc_build_user_field_form.cpp"
