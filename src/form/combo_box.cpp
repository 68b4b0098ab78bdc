/*
 * Paints the closed box and runs its popup menu, in which a list view shows a filter proxy over a
 * standard item model. setRows rebuilds the rules in m_model and the entries together, and
 * openMenu clears the filter, then sizes, places and shows the popup. Clicks, activations and
 * Enter in the filter box end in choose, which closes the menu and may emit itemChosen. A choice
 * does not change the shown value here; that takes another setRows call with the new value.
 */
#include "form/combo_box.h"

#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace form {

namespace {

// The text the filter box matches, kept apart from the displayed text because a caller may draw an
// entry differently.
constexpr int filterTextRole = Qt::UserRole + 1;
// The item's index, or -1 for an entry that stands for no item. It travels with the entry because
// filtering shifts the rows in the list.
constexpr int rowRole = Qt::UserRole + 2;
constexpr int inset = 8;

} // namespace

// Keeps the entries whose filter text holds the filter box's text, ignoring case.
class ComboBoxFilterProxy final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Compares in lower case, so changing "ab" to "AB" does not filter the rows again.
    void setFilterText(const QString &text)
    {
        const QString lowered = text.toLower();
        if (lowered == m_filter)
            return;
        // Stored before the rows are invalidated, because filterAcceptsRow reads it during the new
        // pass.
        m_filter = lowered;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &parent) const override
    {
        if (m_filter.isEmpty())
            return true;
        const QString text = sourceModel()->index(sourceRow, 0, parent).data(filterTextRole).toString();
        return text.toLower().contains(m_filter);
    }

private:
    QString m_filter;
};

// The model starts without items, value or change handler, so the menu stays empty until setRows
// runs. applyState comes last because it uses m_filter, which must exist by then.
ComboBoxBase::ComboBoxBase(ComboBoxOptions options, QWidget *parent)
    : QWidget(parent), m_model(options, {}, std::nullopt, std::nullopt, false)
{
    setObjectName(QStringLiteral("ComboBox"));
    setAttribute(Qt::WA_Hover);
    // As a popup the frame is a window of its own that closes on a press outside it, while its
    // parent still owns it.
    m_menu = new QFrame(this, Qt::Popup);
    m_menu->setObjectName(QStringLiteral("comboBoxMenu"));
    m_menu->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(m_menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The menu is as high as it is told, however short that leaves the list.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_filter = new QLineEdit(m_menu);
    m_filter->setObjectName(QStringLiteral("comboBoxFilter"));
    m_filter->setPlaceholderText(ComboBoxModel::filterHint());
    m_filter->setFixedHeight(ComboBoxModel::filterBoxHeight);
    m_filter->setClearButtonEnabled(false);
    column->addWidget(m_filter);
    m_list = new QListView(m_menu);
    m_list->setObjectName(QStringLiteral("comboBoxList"));
    // Wrapped entries can differ in height, so the list must measure each one.
    m_list->setUniformItemSizes(false);
    // Lets the layout squeeze the list when the menu's height is capped.
    m_list->setMinimumHeight(1);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->verticalScrollBar()->setFixedWidth(ComboBoxModel::scrollBarThickness);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    // The focused entry has a light highlight.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Highlight, QColor(0xe3, 0xf2, 0xfd));
    // Selected text keeps the normal text colour, since the palette's own highlighted text colour
    // may not be readable on this pale background.
    listPalette.setColor(QPalette::HighlightedText, listPalette.color(QPalette::Text));
    m_list->setPalette(listPalette);
    column->addWidget(m_list);
    m_entries = new QStandardItemModel(this);
    m_proxy = new ComboBoxFilterProxy(this);
    m_proxy->setSourceModel(m_entries);
    // The view sees only the proxy, so indexes taken from the list are proxy indexes; rows of
    // m_entries must be mapped before they are used with it.
    m_list->setModel(m_proxy);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterText(text);
        // The first remaining entry becomes current after each edit, so Enter in the filter box
        // takes the top match.
        if (m_proxy->rowCount() > 0)
            m_list->setCurrentIndex(m_proxy->index(0, 0));
    });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] {
        if (m_list->currentIndex().isValid())
            choose(m_list->currentIndex());
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index); });
    // The workstation layout decides the icon, the focus policy and the menu size, so a switch
    // refreshes the box at once.
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] { applyState(); });
    applyState();
}

ComboBoxBase::~ComboBoxBase() = default;

bool ComboBoxBase::wideLayout() const { return widgets::workstationMode().value(); }

// The vectors in rows run parallel: position i in itemTexts, filterTexts and looks describes the
// same item.
void ComboBoxBase::setRows(Rows rows)
{
    m_rows = std::move(rows);
    // The model gets copies of the texts, so m_rows stays whole for closedText and paintEvent. The
    // options are copied out of the old model before it is replaced and so survive each update.
    m_model = ComboBoxModel(m_model.options(), m_rows.itemTexts, m_rows.valueText, m_rows.valueRow, m_rows.hasOnChanged);
    m_entries->clear();
    const std::vector<QString> &menu = m_model.menuTexts();
    QList<QStandardItem *> column;
    column.reserve(qsizetype(menu.size()));
    bool wraps = false;
    for (std::size_t row = 0; row < menu.size(); ++row) {
        auto *entry = new QStandardItem(menu[row]);
        // None for the single entry that shows the value when there is no change handler. That
        // entry takes its filter text from valueFilterText and gets -1 as its row.
        const std::optional<std::size_t> item = m_model.itemOfMenuRow(row);
        const QString filter = item ? (*item < m_rows.filterTexts.size() ? m_rows.filterTexts[*item] : menu[row])
                                    : m_rows.valueFilterText.value_or(menu[row]);
        entry->setData(filter, filterTextRole);
        entry->setData(item ? int(*item) : -1, rowRole);
        if (item && *item < m_rows.looks.size()) {
            const ComboBoxItemLook &look = m_rows.looks[*item];
            if (look.text.isValid())
                entry->setForeground(look.text);
            // The default look has a transparent background; leaving the brush unset then lets the
            // list's own background show.
            if (look.background.alpha() > 0)
                entry->setBackground(look.background);
            // Wrapping is a setting of the whole list, so one wrapping entry turns it on for all
            // of them.
            wraps = wraps || look.wrap;
        }
        entry->setEditable(false);
        column.append(entry);
    }
    // The model takes ownership of the new entries here.
    m_entries->appendColumn(column);
    m_list->setWordWrap(wraps);
    applyState();
}

// Brings the widget's flags in line with the model's options and the layout. It must run after
// each change to either.
void ComboBoxBase::applyState()
{
    const bool shown = m_model.shown();
    // Recomputed on each call, so a setEnabled from outside lasts only until the next setRows or
    // layout switch.
    setEnabled(shown && m_model.enabled());
    setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(shown && m_model.takesFocus(wideLayout()) ? Qt::StrongFocus : Qt::NoFocus);
    m_filter->setVisible(m_model.options().allowFilter);
    update();
}

// The hint wins over the caller's closed text, which in turn wins over the value's own text. An
// unavailable box has no text.
QString ComboBoxBase::closedText() const
{
    if (!m_model.shown())
        return {};
    if (m_model.showsHint())
        return m_model.closedText();
    if (m_rows.closedText)
        return *m_rows.closedText;
    return m_model.closedText();
}

QStringList ComboBoxBase::shownTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        texts << m_proxy->index(row, 0).data().toString();
    return texts;
}

void ComboBoxBase::openMenu()
{
    if (!m_model.shown() || !isEnabled())
        return;
    {
        // Blocked so that clearing the box does not run the textChanged handler, which would make
        // the first entry current. The proxy is therefore reset by hand below.
        const QSignalBlocker blocker(m_filter);
        m_filter->clear();
    }
    m_proxy->setFilterText(QString());
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const ComboBoxMenuSize size = m_model.menuSize(available.size(), wideLayout());
    const int width = size.width.value_or(this->width());
    const int hinted = m_list->sizeHintForRow(0);
    // The list gives -1 when it has no rows; the font height plus 8 then stands in for a row.
    const int rowHeight = hinted > 0 ? hinted : fontMetrics().height() + 8;
    const int rows = qMax(1, m_proxy->rowCount());
    // The first row's height counts for all rows, and an empty menu still gets room for one. Ten
    // rows of 20 with a frame of 1 and the filter box need 200 + 2 + 4 + 45 = 251; a maxHeight of
    // 200 cuts that to 200 and the list scrolls.
    int height = rows * rowHeight + 2 * m_list->frameWidth() + 4 +
                 (m_model.options().allowFilter ? ComboBoxModel::filterBoxHeight : 0);
    if (size.maxHeight)
        height = qMin(height, *size.maxHeight);
    height = qMin(height, available.height());
    m_menu->setStyleSheet(size.whiteBackground ? QStringLiteral("#comboBoxMenu { background: white; }") : QString());
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    // Without room below, the menu goes above the box, but not past the top of the screen. With
    // the bottom at 799, a box from 700 to 735 and a menu 251 high, 735 + 251 is too far down, so
    // the menu starts at 700 - 251 = 449.
    if (at.y() + height > available.bottom())
        at.setY(qMax(available.top(), mapToGlobal(QPoint(0, 0)).y() - height));
    if (at.x() + width > available.right())
        at.setX(qMax(available.left(), available.right() - width));
    m_menu->setGeometry(QRect(at, QSize(width, height)));
    if (const std::optional<std::size_t> selected = m_model.selectedMenuRow()) {
        // The model counts unfiltered entries, so its row is mapped to the proxy. The filter was
        // cleared above, so no entry is hidden.
        const QModelIndex index = m_proxy->mapFromSource(m_entries->index(int(*selected), 0));
        m_list->setCurrentIndex(index);
        m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    m_menu->show();
    // Typing goes straight to the filter box when there is one; otherwise the list gets the arrow
    // keys.
    if (m_model.options().allowFilter)
        m_filter->setFocus(Qt::PopupFocusReason);
    else
        m_list->setFocus(Qt::PopupFocusReason);
}

void ComboBoxBase::closeMenu() { m_menu->hide(); }

bool ComboBoxBase::menuOpen() const { return m_menu->isVisible(); }

// Here row counts the entries left by the filter. A row out of range gives an invalid index, which
// choose ignores.
void ComboBoxBase::chooseShownRow(int row) { choose(m_proxy->index(row, 0)); }

void ComboBoxBase::choose(const QModelIndex &shown)
{
    if (!shown.isValid())
        return;
    // Read before the signal goes out, because a handler may call setItems, which clears the
    // entries that shown refers to.
    const int item = shown.data(rowRole).toInt();
    closeMenu();
    // Without a change handler the menu just closes.
    if (m_model.choiceCounts() && item >= 0)
        Q_EMIT itemChosen(std::size_t(item));
}

// An unavailable box asks for no space, so layouts can close up around it.
QSize ComboBoxBase::sizeHint() const
{
    if (!m_model.shown())
        return {0, 0};
    return {160, ComboBoxModel::boxHeight};
}

QSize ComboBoxBase::minimumSizeHint() const
{
    if (!m_model.shown())
        return {0, 0};
    // Room for the icon and an inset on each side: 24 + 2 * 8 = 40 wide.
    return {ComboBoxModel::iconSize + 2 * inset, ComboBoxModel::boxHeight};
}

void ComboBoxBase::paintEvent(QPaintEvent *)
{
    if (!m_model.shown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect();
    if (m_model.drawsDefaultBorder()) {
        painter.fillRect(box, Qt::white);
        painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), QColor(0, 0, 0, 31));
    }
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    const int iconSize = ComboBoxModel::iconSize;
    const int left = m_model.options().inlineStyle ? 4 : inset;
    // In a box of 160 by 35 the icon starts at x = 159 - 24 - 4 = 131 and y = 17 - 12 + 1 = 6. The
    // text then runs from 8 for 131 - 8 - 4 = 119 pixels, which leaves a gap of 4 before the icon.
    const QRect iconRect(box.right() - iconSize - 4, box.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    const QRect textRect(box.left() + left, box.top(), iconRect.left() - left - 4, box.height());
    const bool hint = m_model.showsHint();
    QColor textColour = hint ? QColor(0x9e, 0x9e, 0x9e) : palette().color(QPalette::Text);
    // The caller's colour applies to a value but not to the hint, and the disabled colour below
    // overrides both.
    if (!hint && m_rows.closedTextColor.isValid())
        textColour = m_rows.closedTextColor;
    if (!isEnabled())
        textColour = theme.disabledColor();
    painter.setPen(textColour);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(closedText(), Qt::ElideRight, textRect.width()));
    QColor iconColour = isEnabled() ? QColor(0x61, 0x61, 0x61) : theme.disabledColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(iconColour);
    const QPointF c = QRectF(iconRect).center();
    if (m_model.icon(wideLayout()) == ComboBoxIcon::Triangle) {
        QPainterPath triangle;
        triangle.moveTo(c.x() - 5, c.y() - 2.5);
        triangle.lineTo(c.x() + 5, c.y() - 2.5);
        triangle.lineTo(c.x(), c.y() + 2.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        QPen pen(iconColour, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(c.x() - 6, c.y() - 3), QPointF(c.x(), c.y() + 3),
                                        QPointF(c.x() + 6, c.y() - 3)}));
    }
}

void ComboBoxBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_model.shown()) {
        openMenu();
        // Accepted even if openMenu returns early, so the press does not reach the parent.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ComboBoxBase::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        openMenu();
        // Accepted so that Return does not go on to a parent, such as a dialog with a default
        // button.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ComboBoxBase::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ComboBoxBase::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ComboBoxBase::changeEvent(QEvent *event)
{
    // The text and icon colours depend on isEnabled, which can also change through a parent.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace form

#include "moc_combo_box.cpp"
