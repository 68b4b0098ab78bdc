/*
 * Lists the link templates in a table where a tap on a row opens its form, a footer button starts
 * a new template and a button in each row deletes it. The state object holds the list and runs the
 * calls; its change signal makes the page rebuild the table if the list differs and then update
 * the veil and the spinner. m_shown is the copy the table was built from, and the cell, tap and
 * width callbacks index into it, so it must change together with the table's options. The list is
 * reloaded at the first show, after a form and by a pull down.
 */
#include "admin/link_template_management_page.h"

#include "admin/link_template_page_parts.h"
#include "admin/new_link_template_form.h"

#include "api/signin/session_roles.h"
#include "lists/datatable/custom_data_table.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/progress_circle.h"
#include "widgets/display/refresh_status.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin {

namespace {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::DataTableDataSource;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

constexpr char32_t addGlyph = 0xe145;
constexpr char32_t deleteForeverGlyph = 0xe92b;
constexpr int spinnerSize = 28;
constexpr int spinnerTop = 16;

widgets::Glyph materialGlyphOf(char32_t codePoint)
{
    return {widgets::IconFont::Material, codePoint};
}

// The cell text's font of the custom table (14 pixels).
QFont linkTemplateCellFont(const QWidget *table)
{
    // Text is measured with this font when it is shortened; if it differed from the font of the
    // cells, the cut would come at the wrong place.
    QFont font = table->font();
    font.setPixelSize(14);
    return font;
}

// Sizes the cells of one column: a long text 300 wide (plus the cell's padding), the footer
// cell as wide as its button, any other text a pixel wider than the table's own delegate
// makes it; all painting as that delegate.
class LinkTemplateCellSizer final : public QStyledItemDelegate {
public:
    using WidthOf = std::function<std::optional<int>(const QModelIndex &index)>;

    // The base delegate is only borrowed: it must live as long as this sizer, which forwards all
    // painting and the height to it.
    LinkTemplateCellSizer(QAbstractItemDelegate *base, WidthOf widthOf, QObject *parent)
        : QStyledItemDelegate(parent), m_base(base), m_widthOf(std::move(widthOf))
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_base->paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = m_base->sizeHint(option, index);
        if (const std::optional<int> width = m_widthOf(index))
            size.setWidth(*width);
        else
            // The table's width is the text's rounded advance, which may fall short of the
            // painted text by a fraction of a pixel and cut its last letter.
            size.setWidth(size.width() + 1);
        return size;
    }

private:
    QAbstractItemDelegate *m_base;
    WidthOf m_widthOf;
};

} // namespace

CustomHyperlinkTemplateManagementPage::CustomHyperlinkTemplateManagementPage(QWidget *parent)
    : QWidget(parent), m_state(new LinkTemplateManagementState(this))
{
    setObjectName(QStringLiteral("CustomHyperlinkTemplateManagementPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("linkTemplateBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    // Creates the table, so it must come before the table is added to the column. The veil and the
    // spinner are made later in the same parent and therefore stack above it.
    rebuildTable();
    column->addWidget(m_table);
    m_veil = new LinkTemplateVeil(m_body);
    m_spinner = new widgets::ProgressCircle(spinnerSize, 2.5,
                                            widgets::MiravoltTheme::of(this).theme().colorScheme.primary, m_body);
    m_spinner->setObjectName(QStringLiteral("refreshSpinner"));
    m_spinner->hide();
    // Installed after the spinner exists, because the filter places the spinner at each resize of
    // the body.
    m_body->installEventFilter(this);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold({.title = linkTemplateAppBarTitle(QStringLiteral("Link Templates")),
                                                .appBarColor = theme.newAppbarBackgroundColor(),
                                                .body = m_body},
                                               this);
    layout->addWidget(scaffold);
    connect(m_state, &LinkTemplateManagementState::changed, this, &CustomHyperlinkTemplateManagementPage::stateChanged);
}

QWidget *CustomHyperlinkTemplateManagementPage::spinner() const
{
    return m_spinner;
}

// Gives the text as the cell displays it, shortened with an ellipsis when a fixed width applies.
// Indexes outside the shown list or the text columns, the delete column included, give an empty
// string.
QString CustomHyperlinkTemplateManagementPage::shownCellText(int item, int column) const
{
    if (item < 0 || std::size_t(item) >= m_shown.size() || column < 0 || column >= linkTemplateTextColumns)
        return {};
    const QString text = linkTemplateCellTexts(m_shown[std::size_t(item)])[column];
    const std::optional<int> width = linkTemplateCellWidth(text);
    if (!width)
        return text;
    // This is the width of the text alone; the cell's padding is added by the column's sizer, not
    // here.
    return QFontMetrics(linkTemplateCellFont(m_table)).elidedText(text, Qt::ElideRight, *width);
}

// The first call creates the table with its delegates, tap connection and event filter; later
// calls only exchange the options and refresh. The delegates keep working after that because they
// read m_shown through the page at each call instead of holding a copy.
void CustomHyperlinkTemplateManagementPage::rebuildTable()
{
    // Taken before the options are made, since the row count and the cell callbacks refer to this
    // copy.
    m_shown = m_state->linkDefinitionList();
    CustomDataTableOptions options;
    const QStringList &headers = linkTemplateTableHeaders();
    for (int c = 0; c < linkTemplateTextColumns; ++c) {
        TableColumnBuilder builder;
        builder.header = TableCell(headers[c]);
        builder.columnName = headers[c];
        builder.cellBuilder = [this, c](int item, bool) { return TableCell(shownCellText(item, c)); };
        // Only the first column has a footer, which holds the button for a new template.
        if (c == 0) {
            TableCell footer;
            footer.widget = [this](QWidget *parent) { return newTemplateButton(parent); };
            builder.footer = footer;
        }
        options.columns.push_back(std::move(builder));
    }
    TableColumnBuilder remove;
    // The header list has one entry beyond the text columns, and that last one belongs to the
    // delete column.
    remove.header = TableCell(headers[linkTemplateTextColumns]);
    remove.visibleOnHoverOrSelected = true;
    remove.cellBuilder = [this](int item, bool) {
        TableCell cell;
        cell.widget = [this, item](QWidget *parent) { return deleteButton(item, parent); };
        return cell;
    };
    options.columns.push_back(std::move(remove));
    options.rowCount = int(m_shown.size());
    // No row is ever marked selected, and selecting one does nothing.
    options.isRowSelected = [](int) { return false; };
    options.headingRowHeight = linkTemplateHeadingRowHeight;

    if (m_table) {
        m_table->setOptions(std::move(options));
        m_table->refresh();
        return;
    }
    m_table = new CustomDataTable(std::move(options), m_body);
    lists::datatable::MiravoltDataTable *view = m_table->table();
    // Without selection the view still emits clicked, which is what opens a row's form.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < linkTemplateTextColumns; ++c) {
        auto widthOf = [this, c](const QModelIndex &index) -> std::optional<int> {
            const int padding = index.data(DataTableDataSource::PaddingRole).toInt();
            // The footer cell takes the button's own width plus the padding on both sides. In
            // other columns, or while the cell has no button, the base delegate's width is used.
            if (index.data(DataTableDataSource::FooterRole).toBool()) {
                QWidget *button = c == 0 ? m_table->table()->cellWidget(index.row(), 0) : nullptr;
                return button ? std::optional<int>(button->sizeHint().width() + 2 * padding) : std::nullopt;
            }
            const int item = index.data(DataTableDataSource::ItemRole).toInt();
            // The index is tested against the current list, since the view can ask for sizes of a
            // row that has no entry there.
            if (item < 0 || std::size_t(item) >= m_shown.size())
                return std::nullopt;
            const std::optional<int> width =
                linkTemplateCellWidth(linkTemplateCellTexts(m_shown[std::size_t(item)])[c]);
            // The padding counts once for each side: a text width of 300 with a padding of 8 makes
            // a cell of 316.
            return width ? std::optional<int>(*width + 2 * padding) : std::nullopt;
        };
        // A view does not take ownership of its delegates, so the sizer is made a child of the
        // view and is deleted with it.
        view->setItemDelegateForColumn(c, new LinkTemplateCellSizer(view->cellDelegate(), widthOf, view));
    }
    connect(view, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { cellTapped(index.row(), index.column()); });
    // A scroll area receives its mouse events at the viewport, so the pull has to be watched there
    // and not on the view itself.
    view->viewport()->installEventFilter(this);
}

void CustomHyperlinkTemplateManagementPage::stateChanged()
{
    const std::vector<LinkTemplate> &list = m_state->linkDefinitionList();
    // The sizes are compared first because std::equal is given no end for m_shown and would read
    // past it if the new list were longer.
    const bool same =
        list.size() == m_shown.size() && std::equal(list.begin(), list.end(), m_shown.begin(), sameLinkTemplate);
    if (!same)
        rebuildTable();
    m_veil->setUp(m_state->isFormLock());
    // A reload on a page that is not visible leaves the spinner hidden.
    m_spinner->setVisible(m_state->reloading() && isVisible());
    // Puts the spinner above the table and the veil, its siblings in the body.
    if (m_spinner->isVisible())
        m_spinner->raise();
}

void CustomHyperlinkTemplateManagementPage::cellTapped(int row, int column)
{
    // Taps in the delete column are left to its own button.
    if (column < 0 || column >= linkTemplateTextColumns)
        return;
    // The view's row is not an index into the list; the data source translates it, and a row
    // without a valid entry is ignored.
    const int item = m_table->dataSource()->itemOfRow(row);
    if (item < 0 || std::size_t(item) >= m_shown.size())
        return;
    shell::runDetached(navigateToLinkTemplateForm(m_shown[std::size_t(item)]));
}

// Takes the template by value, so the coroutine keeps its own copy while the form is open, even if
// the table is rebuilt in the meantime. Without a template the form starts a new one.
QCoro::Task<void> CustomHyperlinkTemplateManagementPage::navigateToLinkTemplateForm(std::optional<LinkTemplate> row)
{
    QPointer<CustomHyperlinkTemplateManagementPage> self(this);
    const QString name = linkTemplateRouteName(row ? &*row : nullptr);
    const bool tabs = shell::Routes::tabMode(this);
    // The builder holds copies and a guarded pointer, so it does not depend on the page still
    // existing when it runs.
    shell::PageBuilder builder = [self, row, tabs](QWidget *) -> QWidget * {
        auto *form = new NewCustomHyperlinkTemplateForm(row);
        // A desktop tab returns at once: the page reloads once more when the form's tab closes,
        // so that what was saved there shows.
        if (tabs && self)
            connect(form, &QObject::destroyed, self, [self] {
                if (self)
                    self->m_state->refresh();
            });
        return form;
    };
    QCoro::Task<void> shown = shell::Routes::show(this, name, std::move(builder), {.semanticLabel = name});
    co_await std::move(shown);
    // Outside tab mode this point is reached when the form has been closed, and the reload shows
    // what was saved. In tab mode it is reached at once, and the reload that matters then comes
    // from the form's destruction.
    if (!self)
        co_return;
    m_state->refresh();
}

void CustomHyperlinkTemplateManagementPage::newTemplatePressed()
{
    // The role is tested again at the press.
    if (!api::isOrganisationAdmin())
        return;
    shell::runDetached(navigateToLinkTemplateForm(std::nullopt));
}

// The button is never disabled, only greyed: without the role it changes its colour, its tooltip
// and its "greyed" property but still takes clicks, and newTemplatePressed is what turns them
// away.
QWidget *CustomHyperlinkTemplateManagementPage::newTemplateButton(QWidget *parent)
{
    const NewLinkTemplateButtonLook look = newLinkTemplateButtonLook(api::isOrganisationAdmin());
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("newLinkTemplateButton"));
    button->setText(QStringLiteral("New Link Template"));
    button->setToolTip(look.toolTip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const QColor colour =
        look.enabled ? widgets::MiravoltTheme::of(this).theme().colorScheme.primary : QColor::fromRgba(0xFF9E9E9E);
    button->setIcon(QIcon(widgets::glyphPixmap(materialGlyphOf(addGlyph), 15, colour)));
    button->setIconSize(QSize(15, 15));
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setProperty("greyed", !look.enabled);
    // A flat button without a press highlight.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 4px; }")
            .arg(colour.name(QColor::HexArgb)));
    connect(button, &QToolButton::clicked, this, &CustomHyperlinkTemplateManagementPage::newTemplatePressed);
    return button;
}

// The button remembers its entry by position, so it is valid only for the list the table was built
// from. The page and the scope are held as guarded pointers because either may be gone by the time
// the button or the error display uses them.
QWidget *CustomHyperlinkTemplateManagementPage::deleteButton(int item, QWidget *parent)
{
    QPointer<CustomHyperlinkTemplateManagementPage> self(this);
    return new widgets::NotificationScope({.builder = [self, item](QWidget *scope) -> QWidget * {
                                              QPointer<QWidget> guardedScope(scope);
                                              auto *button = new widgets::TertiaryCommonButton(
                                                  {.toolTip = QStringLiteral("Delete Link Template"),
                                                   .icon = materialGlyphOf(deleteForeverGlyph),
                                                   .iconColor = widgets::MiravoltTheme::of(scope).blurredTextColor()},
                                                  [self, item, guardedScope] {
                                                      if (self)
                                                          self->deletePressed(item, guardedScope);
                                                  },
                                                  scope);
                                              button->setObjectName(QStringLiteral("deleteLinkTemplateButton"));
                                              return button;
                                          }},
                                          parent);
}

void CustomHyperlinkTemplateManagementPage::deletePressed(int item, QPointer<QWidget> scope)
{
    QPointer<CustomHyperlinkTemplateManagementPage> self(this);
    // The failure arrives after a wait. If the page and the scope are both gone by then, there is
    // no context left and the error is dropped.
    shell::runDetached(m_state->deleteItem(item, [self, scope](meta::FailurePtr failure) {
        // The button's scope, or the page when the row's button has gone with the hover.
        QWidget *context = scope ? scope.data() : self.data();
        if (context)
            showLinkTemplateError(context, std::move(failure));
    }));
}

void CustomHyperlinkTemplateManagementPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads the list; showing the page again later keeps what it has.
    if (m_everShown)
        return;
    m_everShown = true;
    m_state->refresh();
}

bool CustomHyperlinkTemplateManagementPage::eventFilter(QObject *watched, QEvent *event)
{
    // The spinner is in no layout, so it is centred by hand: in a body 400 wide its left edge is
    // at (400 - 28) / 2 = 186.
    if (watched == m_body && event->type() == QEvent::Resize) {
        m_spinner->setGeometry((m_body->width() - spinnerSize) / 2, spinnerTop, spinnerSize, spinnerSize);
    } else if (m_table && watched == m_table->table()->viewport()) {
        // A pull down from the top of the table, by touch or mouse, reloads.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A pull can start only while the table is scrolled to its top. Otherwise no start is
            // kept, and the release does nothing.
            if (mouse->button() == Qt::LeftButton && m_table->table()->verticalScrollBar()->value() == 0)
                m_pullStart = int(mouse->position().y());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Only the distance between press and release counts, not the path: a press at y = 20
            // reloads when the release is at 20 + pullDistance or further down.
            if (m_pullStart && int(mouse->position().y()) - *m_pullStart >= widgets::pullDistance)
                m_state->refresh();
            // Cleared at every release, so an old start cannot be measured against a later one.
            m_pullStart.reset();
        }
    }
    // The base class returns false, so the watched events go on to their widgets and taps and
    // scrolling work as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace admin

#include "moc_link_template_management_page.cpp"
