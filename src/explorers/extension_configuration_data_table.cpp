// The extension grids' tables and cells.
#include "explorers/extension_configuration_data_table.h"

#include "form/combo_box.h"
#include "form/growing_text_edit.h"
#include "form/hierarchy_inputs.h"
#include "form/text_field_cell.h"
#include "form/text_formatters.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/datatable/table_columns.h"
#include "lists/row_colors.h"
#include "meta/metadata/object_type_names.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/glyph_icon.h"

#include <QApplication>

#include <algorithm>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace explorers {

using namespace miravolt_api;
using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::SFDataGridTable;
using lists::datatable::SFDataGridTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;
using State = BuildExtensionConfigurationDataTableState;

namespace {

QLabel *title(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A drop-down over the indexes 0..labels-1, hint "Select".
form::ComboBox<int> *indexCombo(QStringList labels, std::optional<int> value, std::function<void(int)> onChoice,
                                QWidget *parent)
{
    form::ComboBoxOptions options;
    options.hint = QStringLiteral("Select");
    options.inlineStyle = true;
    form::ComboBox<int>::Drawing drawing;
    // value() gives an empty string for an index outside the labels, where operator[] would not be
    // allowed.
    drawing.itemText = [labels](const int &index) { return labels.value(index); };
    std::vector<int> items;
    for (int i = 0; i < labels.size(); ++i)
        items.push_back(i);
    return new form::ComboBox<int>(
        std::move(items),
        [onChoice = std::move(onChoice)](std::optional<int> chosen) {
            // An emptied choice is not passed on, so a value once set can be replaced from here
            // but not removed.
            if (chosen)
                onChoice(*chosen);
        },
        value, options, drawing, parent);
}

// Makes a column whose cells translate the table's row number into an entry index through `rows`.
// With rows {0, 3}, item 1 shows entry 3 and item 2 gets a cell without a widget. The list is
// copied into the builder, so a column keeps the mapping it was made with and must be made again
// when the entries change.
TableColumnBuilder column(const QString &caption, std::optional<double> width, std::optional<double> minWidth,
                          std::function<QWidget *(int entry, QWidget *parent)> cell, const std::vector<int> &rows)
{
    TableColumnBuilder builder;
    builder.header = TableCell(caption);
    // The caption is also the column's name, and place() lists columns by that name; a caption
    // changed here must be changed there too.
    builder.columnName = caption;
    builder.columnWidth = width;
    builder.minWidth = minWidth;
    builder.rawCell = true;
    // Every column gets an empty footer cell, which lets the two "Hook Name" columns put their
    // button into it without a test.
    builder.footer = TableCell(QString());
    builder.cellBuilder = [cell, rows](int item, bool) {
        TableCell made;
        if (item >= 0 && item < int(rows.size())) {
            const int entry = rows[std::size_t(item)];
            made.widget = [cell, entry](QWidget *parent) { return cell(entry, parent); };
        }
        return made;
    };
    return builder;
}

} // namespace

BuildExtensionConfigurationDataTable::BuildExtensionConfigurationDataTable(State *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("BuildExtensionConfigurationDataTable"));
    // The table takes ownership of the state passed in, so the state dies with it and must not be
    // deleted by the caller.
    m_state->setParent(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
    // The arrays of boxes and tables are indexed by this flag: false, the client side, is 0 and
    // true, the server side, is 1. The boxes are made once here and rebuild() only fills them, so
    // this loop has to run before the first rebuild().
    for (const bool server : {false, true}) {
        if (server)
            m_layout->addSpacing(20);
        m_layout->addWidget(title(server ? QStringLiteral("Server Side Extensions") : QStringLiteral("Client Side Extensions"), this));
        m_boxes[server] = new QWidget(this);
        m_boxes[server]->setObjectName(server ? QStringLiteral("serverExtensions") : QStringLiteral("clientExtensions"));
        auto *box = new QVBoxLayout(m_boxes[server]);
        box->setContentsMargins(0, 0, 0, 0);
        m_layout->addWidget(m_boxes[server]);
    }
    connect(m_state, &State::changed, this, [this] {
        // A text being typed keeps its editor: the tables follow once it loses the focus.
        if (editingText()) {
            // However many changes arrive during the typing, they leave one flag and so lead to
            // one rebuild.
            m_pending = true;
            return;
        }
        rebuild();
    });
    // Sent for every focus move in the application. Going from one text cell of this widget to
    // another still counts as editing, so the rebuild waits until the focus is in neither.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) {
        if (m_pending && !editingText()) {
            // Cleared before rebuild(), because replacing cells can move the focus and enter this
            // slot again, which must then find nothing to do.
            m_pending = false;
            rebuild();
        }
    });
    rebuild();
}

BuildExtensionConfigurationDataTable *BuildExtensionConfigurationDataTable::forField(meta::FieldState &fieldState,
                                                                                     QWidget *parent)
{
    // The state is made without a parent here; the constructor adopts it.
    return new BuildExtensionConfigurationDataTable(
        new State(State::bindingFor(fieldState), State::defaultSources(), State::currentOptions()), parent);
}

QWidget *BuildExtensionConfigurationDataTable::table(bool server) const
{
    // The resizable grid is preferred when it exists, else the plain table is given. The casts are
    // there because the two branches need one common type.
    return m_grid[server] ? static_cast<QWidget *>(m_grid[server]) : static_cast<QWidget *>(m_plain[server]);
}

// The focus sits on a widget inside the cell, so the search climbs from it to the nearest text
// cell. A text cell outside this widget gives false and does not hold back its tables, and so does
// having no focus at all. Drop-downs and check boxes do not count, so their changes rebuild at
// once.
bool BuildExtensionConfigurationDataTable::editingText() const
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget())
        if (qobject_cast<form::BuildTextFieldCell *>(w))
            return isAncestorOf(focus);
    return false;
}

namespace {

// Builds a text cell that writes each typed text straight into the state through the member
// function `set`; the cell's own setter argument is not used. The entry index is fixed when the
// cell is made.
QWidget *textCell(State *state, int entry, const QString &hint, const std::string &text,
                  void (State::*set)(int, const QString &), bool oneLine)
{
    form::TextFieldCellOptions options;
    options.hintText = hint;
    options.isRightAlign = true;
    options.useTabularFigure = true;
    // In a regular expression "." matches any character except a newline.
    options.inputFormatters = {form::allowListFormatter(QRegularExpression(QStringLiteral(".")))};
    if (oneLine)
        options.maxLines = 1;
    auto *cell = new form::BuildTextFieldCell(
        form::KeyboardType::Text,
        [state, entry, set](const QString &typed, const form::TextFieldCellModel::Setter &) {
            (state->*set)(entry, typed);
        },
        {}, QString::fromStdString(text), options);
    // The hint doubles as the object name, so rewording a hint also renames the widget.
    cell->setObjectName(hint);
    if (!oneLine)
        return cell;
    // A one-line cell's text stands at the middle of its row, as its cut label and the row's
    // other cells do, over the row's colour.
    form::GrowingTextEdit *editor = cell->editor();
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->viewport()->setAutoFillBackground(false);
    // The height of one line is the font's line spacing plus the document's margin above and
    // below; half of what the row has left goes above it. With a spacing of 16, a margin of 4 and
    // a row of 48, the line takes 24 and the top margin is 12. A line taller than the row gives 0,
    // not a negative margin.
    const int line = editor->fontMetrics().lineSpacing() + int(2 * editor->document()->documentMargin());
    editor->setInnerMargins(QMargins(cell->model().leftPadding(), std::max(0, (lists::datatable::defaultGridRowHeight - line) / 2), 0, 0));
    return cell;
}

// The click deletes by the entry index held since the button was made. It is right only while the
// entries keep their places, which is why the cells are made anew after a change.
QWidget *deleteButton(State *state, int entry, QWidget *parent)
{
    auto *button = new widgets::IconButton(widgets::materialIcon(QStringLiteral("delete_forever")), Qt::black,
                                           QStringLiteral("Delete Extension"),
                                           [state, entry] { state->deleteEntry(entry); }, 18, parent);
    button->setObjectName(QStringLiteral("deleteExtension"));
    return button;
}

QWidget *newExtensionButton(State *state, bool server, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("New Extension"), parent);
    button->setObjectName(QStringLiteral("newExtensionButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    auto *plus = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("add")), 15, QColor(0x19, 0x76, 0xD2), button);
    // The plus lies on top of the button as a child widget; without this it would take the clicks
    // that land on it.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    plus->move(4, 8);
    // The plus starts at 4 and is 15 wide, so it ends at 19, and the padding of 22 leaves 3 pixels
    // before the text. Changing its size or place means changing the padding too.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 22px; border: none; background: transparent; }"));
    // The button is also the connection's context, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, button, [state, server] { state->createNewExtension(server); });
    return button;
}

} // namespace

// Describes the client table for the entries as they are now. The cell functions hold the state
// pointer and read the entry only when a cell is made, so a cell does not follow later changes by
// itself; rebuild() asks for new columns each time.
std::vector<TableColumnBuilder> BuildExtensionConfigurationDataTable::clientColumns()
{
    State *state = m_state;
    // The resizable grid gets one-line text cells, the plain table gets cells that may grow.
    const bool oneLine = state->options().showResizableColumns;
    const std::vector<int> &rows = state->clientRows();
    std::vector<TableColumnBuilder> columns;
    columns.push_back(column(QStringLiteral(" "), 50, {}, [state](int e, QWidget *p) { return deleteButton(state, e, p); }, rows));
    TableColumnBuilder name = column(QStringLiteral("Hook Name"), 300, {}, [state, oneLine](int e, QWidget *) {
        return textCell(state, e, QStringLiteral("Enter hook name"), state->entry(e).hookname(), &State::setHookName, oneLine);
    }, rows);
    // False stands for the client side: the button adds an entry to this table's side.
    name.footer->widget = [state](QWidget *parent) { return newExtensionButton(state, false, parent); };
    columns.push_back(std::move(name));
    columns.push_back(column(QStringLiteral("Hook Description"), 300, {}, [state, oneLine](int e, QWidget *) {
        return textCell(state, e, QStringLiteral("Enter hook description"), state->entry(e).hookdescription(),
                        &State::setHookDescription, oneLine);
    }, rows));
    columns.push_back(column(QStringLiteral("Hook Type"), 180, 180, [state](int e, QWidget *p) -> QWidget * {
        QStringList labels;
        // Stays empty when the entry's type is not in the list, and the drop-down then shows its
        // hint.
        std::optional<int> value;
        const auto &types = State::hookTypeList();
        for (std::size_t i = 0; i < types.size(); ++i) {
            labels << hookTypeDisplayName(types[i]);
            if (types[i] == state->entry(e).hooktype())
                value = int(i);
        }
        // The index is looked up in the same list that gave the labels, so labels and list must
        // keep the same order.
        return indexCombo(labels, value, [state, e](int i) { state->setHookType(e, State::hookTypeList()[std::size_t(i)]); }, p);
    }, rows));
    columns.push_back(column(QStringLiteral("Object Type"), 150, 150, [state](int e, QWidget *p) -> QWidget * {
        QStringList labels;
        std::optional<int> value;
        const auto &types = State::objectTypeList();
        for (std::size_t i = 0; i < types.size(); ++i) {
            labels << QString::fromStdString(meta::objectTypeName(types[i], {.sentenceCase = true}));
            if (types[i] == state->entry(e).objecttype())
                value = int(i);
        }
        // Here the choice goes back by its label and not by its index, so objectTypeFromName has
        // to understand the sentence-case names made above.
        return indexCombo(labels, value, [state, e, labels](int i) { state->setObjectType(e, objectTypeFromName(labels[i])); }, p);
    }, rows));
    columns.push_back(column(QStringLiteral("Field"), 270, {}, [state](int e, QWidget *p) -> QWidget * {
        const std::vector<ViewField> fields = state->fieldsFor(e);
        // Without fields to choose from, the cell has no widget, so there is no empty drop-down.
        if (fields.empty())
            return nullptr;
        QStringList labels;
        std::optional<int> value;
        const std::optional<ViewField> current = state->currentField(e);
        // A field is the current one only if both its path and its id agree; two fields that share
        // a path are told apart by the id.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            labels << QString::fromStdString(fields[i].objectattribute().caption());
            if (current && fields[i].objectattribute().path() == current->objectattribute().path()
                && fields[i].fieldid() == current->fieldid())
                value = int(i);
        }
        // The function keeps its own copy of the fields, so index i still means the field shown
        // even if fieldsFor() would by now give another list.
        return indexCombo(labels, value, [state, e, fields](int i) { state->setField(e, fields[std::size_t(i)]); }, p);
    }, rows));
    columns.push_back(column(QStringLiteral("Apply To"), {}, {}, [state](int e, QWidget *p) -> QWidget * {
        const ApplyTo apply = state->applyToFor(e);
        // No hierarchy type means there is nothing to apply to, and the cell stays without a
        // widget.
        if (apply.hierarchyType == ObjectType_None)
            return nullptr;
        form::SimpleHierarchyInput::Options options;
        options.caption = apply.caption;
        auto *input = new form::SimpleHierarchyInput([state, e](const ObjectKey &key) { state->chooseApplyTo(e, key); },
                                                     apply.root, apply.value, options, p);
        input->setObjectName(QStringLiteral("applyTo"));
        return input;
    }, rows));
    columns.push_back(column(QStringLiteral("Copy Down"), 200, {}, [state](int e, QWidget *p) -> QWidget * {
        auto *box = new QCheckBox(p);
        box->setObjectName(QStringLiteral("copyDown"));
        // Set before the signal is connected. The other way round, filling in an entry that is
        // already ticked would call setCopyDown while the table is being built.
        box->setChecked(state->entry(e).copydown());
        QObject::connect(box, &QCheckBox::toggled, box, [state, e](bool on) { state->setCopyDown(e, on); });
        return box;
    }, rows));
    columns.push_back(column(QStringLiteral("Hook URL"), {}, {}, [state, oneLine](int e, QWidget *) {
        return textCell(state, e, QStringLiteral("Enter hook url"), state->entry(e).hookurl(), &State::setHookUrl, oneLine);
    }, rows));
    return columns;
}

// The server table has fewer columns: the hook name is chosen from the state's list and not typed,
// and the hook type is a plain label that cannot be changed here.
std::vector<TableColumnBuilder> BuildExtensionConfigurationDataTable::serverColumns()
{
    State *state = m_state;
    const bool oneLine = state->options().showResizableColumns;
    const std::vector<int> &rows = state->serverRows();
    std::vector<TableColumnBuilder> columns;
    columns.push_back(column(QStringLiteral(" "), 50, {}, [state](int e, QWidget *p) { return deleteButton(state, e, p); }, rows));
    TableColumnBuilder name = column(QStringLiteral("Hook Name"), 300, {}, [state](int e, QWidget *p) -> QWidget * {
        const std::vector<std::string> &names = state->serverHookNames();
        // With no names known, the cell has no widget and the name cannot be changed.
        if (names.empty())
            return nullptr;
        QStringList labels;
        std::optional<int> value;
        for (std::size_t i = 0; i < names.size(); ++i) {
            labels << QString::fromStdString(names[i]);
            // An empty name is left out of the comparison, so an entry without a name shows
            // "Select" even if the list holds an empty string.
            if (!state->entry(e).hookname().empty() && names[i] == state->entry(e).hookname())
                value = int(i);
        }
        return indexCombo(labels, value, [state, e, labels](int i) { state->setHookName(e, labels[i]); }, p);
    }, rows);
    // True makes the button add a server-side entry.
    name.footer->widget = [state](QWidget *parent) { return newExtensionButton(state, true, parent); };
    columns.push_back(std::move(name));
    columns.push_back(column(QStringLiteral("Hook Type"), {}, {}, [state](int e, QWidget *p) -> QWidget * {
        auto *label = new QLabel(hookTypeDisplayName(state->entry(e).hooktype()), p);
        label->setObjectName(QStringLiteral("hookType"));
        label->setContentsMargins(5, 0, 0, 0);
        return label;
    }, rows));
    columns.push_back(column(QStringLiteral("Hook URL"), {}, {}, [state, oneLine](int e, QWidget *) {
        return textCell(state, e, QStringLiteral("Enter hook url"), state->entry(e).hookurl(), &State::setHookUrl, oneLine);
    }, rows));
    return columns;
}

// Fills one side's box with the resizable grid or the plain table, as the options say. The table
// is made on the first call and given new options on later ones, so the widget stays the same
// across rebuilds. Either way the box gets a fixed height that follows the rows, which rebuild()
// needs for its own minimum height.
void BuildExtensionConfigurationDataTable::place(bool server, std::vector<TableColumnBuilder> columns, int rows)
{
    const auto rowStyle = [](int item) -> std::optional<lists::datatable::RowStyle> {
        // Rows 0, 2, 4 and so on get the colour; the odd ones have no style of their own.
        if (item % 2 == 0)
            return lists::datatable::RowStyle{lists::makeRowColor(ObjectType_None, 0)};
        return std::nullopt;
    };
    const auto notSelected = [](int) { return false; };
    const auto noTap = [](int) {};
    if (m_state->options().showResizableColumns) {
        SFDataGridTableOptions options;
        options.columns = std::move(columns);
        options.rowCount = rows;
        options.isRowSelected = notSelected;
        options.onRowSelected = noTap;
        options.rowStyle = rowStyle;
        options.lastColumnFill = true;
        options.leftAlignedHeaders = true;
        options.measureRowHeights = true;
        // These names must match the captions given to column(). The client's columns not listed
        // are "Hook Name" and "Hook Description", the server's only "Hook Name", so the wrapped
        // texts there decide the row heights.
        options.intrinsicHeightExcludedColumns = {QStringLiteral(" "), QStringLiteral("Hook Type"),
            QStringLiteral("Copy Down"), QStringLiteral("Apply To"), QStringLiteral("Object Type"),
            QStringLiteral("Field"), QStringLiteral("Hook URL")};
        // The footer row ("New Extension") stays under the rows the box scrolls; the grid
        // makes a footer row only when its first column has a footer, so that one is empty.
        if (!options.columns.empty() && !options.columns.front().footer)
            options.columns.front().footer = lists::datatable::TableCell{};
        options.freezeFooterRow = true;
        if (m_grid[server]) {
            m_grid[server]->setOptions(std::move(options));
            m_grid[server]->refresh();
        } else {
            m_boxes[server]->layout()->addWidget(m_grid[server] = new SFDataGridTable(std::move(options), m_boxes[server]));
        }
        // As high as its rows need, up to the box's 250: the rows scroll only when they do not
        // fit, and the scroll bar stays under the last row.
        m_boxes[server]->setFixedHeight(std::min(resizableBoxHeight, m_grid[server]->contentHeight()));
    } else {
        // The widths are copied first, because the columns are moved into the options and the
        // widths are needed again once the table stands.
        std::vector<std::optional<double>> widths;
        for (const TableColumnBuilder &each : columns)
            widths.push_back(each.columnWidth);
        CustomDataTableOptions options;
        options.columns = std::move(columns);
        options.rowCount = rows;
        options.isRowSelected = notSelected;
        options.onRowSelected = noTap;
        options.rowStyle = rowStyle;
        options.headingRowHeight = headingRowHeight;
        options.dataRowHeight = dataRowHeight;
        options.rightAlignedHeadings = true;
        if (m_plain[server]) {
            m_plain[server]->setOptions(std::move(options));
            m_plain[server]->refresh();
        } else {
            m_boxes[server]->layout()->addWidget(m_plain[server] = new CustomDataTable(std::move(options), m_boxes[server]));
        }
        // As many rows as the grid has, and its footer with "New Extension".
        m_boxes[server]->setFixedHeight(plainTableHeight(rows));
        // The columns keep their widths (the plain table would size them by their texts).
        if (lists::datatable::DataTableView *view = m_plain[server]->table()) {
            QHeaderView *header = view->horizontalHeader();
            // Stops at the shorter of the two lists, so a header with fewer sections than columns
            // is not addressed past its end.
            for (int i = 0; i < int(widths.size()) && i < header->count(); ++i)
                if (widths[std::size_t(i)]) {
                    // Only columns with a width are fixed. For the client these are 50, 300, 300,
                    // 180, 150, 270 and, for "Copy Down", 200; "Apply To" and "Hook URL" have none
                    // and keep the table's own sizing. On the server side only the first two are
                    // fixed.
                    header->setSectionResizeMode(i, QHeaderView::Fixed);
                    header->resizeSection(i, int(*widths[std::size_t(i)]));
                }
        }
    }
}

// Remakes both tables from the state and then passes the new height outwards. place() must come
// first for both sides, as it sets the box heights that the layout adds up below.
void BuildExtensionConfigurationDataTable::rebuild()
{
    place(false, clientColumns(), int(m_state->clientRows().size()));
    place(true, serverColumns(), int(m_state->serverRows().size()));
    // The form sizes its rows by what the grids need.
    m_layout->invalidate();
    // Works the layout out at once instead of at the next layout event, so that the minimum size
    // read on the next line already counts the new box heights.
    m_layout->activate();
    setMinimumHeight(m_layout->minimumSize().height());
    updateGeometry();
    // Every ancestor is told, up to the window, since a layout further up may have cached the old
    // height and would otherwise keep the form's row at it.
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        above->updateGeometry();
        if (above->layout())
            above->layout()->invalidate();
    }
}

} // namespace explorers

#include "moc_extension_configuration_data_table.cpp"
