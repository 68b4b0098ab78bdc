/*
 * Builds the folding search box and its results panel, and wires both to a presenter that holds
 * the state. Typing, selecting, hovering and pressing the button go to the presenter, and its
 * changed() signal runs refresh(), which reads everything back: width, open state, icon and rows.
 * The width reaches the box through an animation, so refresh() sets only a target and each
 * animation step resizes the box. updateLayoutInputs() feeds the presenter the desktop setting,
 * the width class and the window width, at construction, on each show and when the device width
 * changes.
 */
#include "map/search/views/location_search_bar.h"

#include "map/search/location_search_bar_presenter.h"
#include "map/search/location_search_model.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/display/clock_animation.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace map {

namespace {

// Room for the box's shadow, which a widget would otherwise clip: a blur of 12 plus the downward
// offset of 2 reaches 14 pixels below the box, just inside these 15.
constexpr int kMargin = 15;
constexpr int kIconSize = 23;
const QColor kDarkGrey = QColor::fromRgb(0x61, 0x61, 0x61);

// One result row: a location pin and the address on one line; a click chooses it.
class ResultRow final : public QFrame {
public:
    // `textWidth` is used twice, to shorten the address and to fix the label's width, so the
    // shortened text fits its label. The text is cut once, with the font the label has here; a row
    // is not cut again later but replaced by rebuildPanel().
    ResultRow(const LocationSearchResult &result, int textWidth, std::function<void()> chosen, QWidget *parent)
        : QFrame(parent), m_chosen(std::move(chosen))
    {
        setObjectName(QStringLiteral("locationSearchResult"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kLocationSearchBarHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("location_pin")), 20, kDarkGrey, this));
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("locationSearchResultText"));
        const QString text = QString::fromStdString(result.text);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, textWidth));
        // The tooltip keeps the full address, since the label may show only its beginning.
        label->setToolTip(text);
        label->setFixedWidth(textWidth);
        row->addWidget(label, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The check on the rectangle therefore lets the user cancel by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_chosen();
    }

private:
    std::function<void()> m_chosen;
};

} // namespace

LocationSearchBar::LocationSearchBar(LocationSearchModel &model, QWidget *parent)
    : QWidget(parent), m_presenter(new LocationSearchBarPresenter(model, this)), m_box(new QFrame(this)),
      m_field(new QLineEdit(m_box)), m_button(new QToolButton(m_box)), m_panel(new QFrame(this)),
      m_width(new widgets::ClockAnimation(this))
{
    setObjectName(QStringLiteral("locationSearchBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(0);

    m_box->setObjectName(QStringLiteral("locationSearchToggle"));
    m_box->setToolTip(QString::fromLatin1(kLocationSearchTooltip));
    m_box->setFixedSize(kLocationSearchFoldedWidth, kLocationSearchBarHeight);
    m_box->setStyleSheet(QStringLiteral("#locationSearchToggle { background: #FAFAFA; border-radius: 25px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_box);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_box->setGraphicsEffect(shadow);
    // Hover is watched on the box rather than on the button. Moving onto a child does not send
    // Leave to its parent, so the box stays hovered while the pointer is over the field or the
    // button.
    m_box->installEventFilter(this);
    auto *inside = new QHBoxLayout(m_box);
    inside->setContentsMargins(18, 0, 4, 0);
    inside->setSpacing(0);
    m_field->setObjectName(QStringLiteral("locationSearchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QString::fromLatin1(kLocationSearchHint));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_field->installEventFilter(this);
    // A hidden widget takes no room in a layout, so the folded box has only the button to place.
    m_field->hide();
    inside->addWidget(m_field, 1);
    m_button->setObjectName(QStringLiteral("locationSearchButton"));
    m_button->setAutoRaise(true);
    m_button->setFixedSize(42, 42);
    m_button->setIconSize(QSize(kIconSize, kIconSize));
    m_button->setCursor(Qt::PointingHandCursor);
    inside->addWidget(m_button, 0, Qt::AlignRight);
    // Right alignment pins the right edge, so the box grows to the left while its width is
    // animated.
    column->addWidget(m_box, 0, Qt::AlignRight);

    m_panel->setObjectName(QStringLiteral("locationSearchResults"));
    m_panel->setStyleSheet(QStringLiteral("#locationSearchResults { background: white; border: 1px solid #BDBDBD;"
                                          " border-top: none; border-bottom-left-radius: 15px;"
                                          " border-bottom-right-radius: 15px; }"));
    m_rows = new QVBoxLayout(m_panel);
    m_rows->setContentsMargins(0, 0, 0, 6);
    m_rows->setSpacing(0);
    m_panel->hide();
    // The stretch pushes the panel to the right and the spacing ends it 25 pixels before the box's
    // right edge. That equals the box's corner radius, so on this side the panel hangs from the
    // straight part of the lower edge.
    auto *under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    under->addStretch();
    under->addWidget(m_panel);
    under->addSpacing(25);
    column->addLayout(under);
    column->addStretch();

    // Every change of the field's text or selection searches its current text.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_presenter->fieldChanged(m_field->text()); });
    // Replacing selected text can raise both signals, so fieldChanged() must cope with the same
    // text twice in a row.
    connect(m_field, &QLineEdit::selectionChanged, this, [this] { m_presenter->fieldChanged(m_field->text()); });
    // When toggle() answers true the whole text is selected, so typing replaces the previous
    // address. Selecting existing text also raises selectionChanged, which searches for it again
    // without a keystroke.
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_presenter->toggle())
            m_field->selectAll();
    });
    // The fraction is dropped, so a step at 199.9 gives a box 199 pixels wide.
    connect(m_width, &widgets::ClockAnimation::valueChanged, this, [this](qreal width) { m_box->setFixedWidth(int(width)); });
    connect(m_presenter, &LocationSearchBarPresenter::changed, this, &LocationSearchBar::refresh);
    // The device width is shared and can outlive this bar; passing `this` as the context ends the
    // connection with the bar.
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this, &LocationSearchBar::updateLayoutInputs);
    // Gives the animation its starting value before the first refresh() compares target() with the
    // wanted width.
    m_width->jumpTo(kLocationSearchFoldedWidth);
    // Comes last because the presenter may answer with changed(), and refresh() then needs the
    // connections, the animation and `m_rows` in place.
    updateLayoutInputs();
}

LocationSearchBar::~LocationSearchBar() = default;

// An unset desktop setting counts as false, and only Narrow maps to the narrow class. The width is
// that of the enclosing window, or the bar's own when it is itself the window.
void LocationSearchBar::updateLayoutInputs()
{
    const bool desktop = meta::getSetting(meta::enableDesktopLayout).value_or(false);
    const SearchBarWidthClass widthClass =
        widgets::deviceWidth().value() == widgets::DeviceWidth::Narrow ? SearchBarWidthClass::narrow : SearchBarWidthClass::other;
    const QWidget *top = window();
    m_presenter->setLayout(desktop, widthClass, top && top != this ? top->width() : width());
}

void LocationSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The bar may have been built before it was put into its final window, so the width measured
    // in the constructor can be that of another widget.
    updateLayoutInputs();
}

bool LocationSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::Enter)
            m_presenter->setHovered(true);
        else if (event->type() == QEvent::Leave)
            m_presenter->setHovered(false);
    } else if (watched == m_field && event->type() == QEvent::MouseButtonDblClick) {
        // Returning true keeps the event from QLineEdit, whose own double click would select just
        // one word.
        m_field->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LocationSearchBar::refresh()
{
    const bool expanded = m_presenter->expanded();
    const int target = m_presenter->barWidth();
    // changed() can arrive while the box is still moving. Comparing targets lets a running
    // animation finish instead of starting it again.
    if (m_width->target() != target)
        m_width->animateTo(target, kLocationSearchBarAnimation, QEasingCurve::OutCubic);
    m_field->setVisible(expanded);
    // Focus is taken only on the step from folded to open. Taking it on each refresh would pull it
    // back from wherever the user had moved it.
    if (expanded && !m_wasExpanded)
        m_field->setFocus(Qt::OtherFocusReason);
    m_wasExpanded = expanded;

    const QColor theme = widgets::MiravoltTheme::of(this).theme().colorScheme.tertiaryOrSecondary();
    const QColor colour = m_presenter->hovered() ? theme : kDarkGrey;
    m_button->setIcon(QIcon(widgets::glyphPixmap(
        widgets::materialIcon(expanded ? QStringLiteral("close") : QStringLiteral("search")), kIconSize, colour)));
    rebuildPanel();
}

// Throws away the old rows and builds new ones from the presenter's current answer, so no row has
// to be kept in step with its result.
void LocationSearchBar::rebuildPanel()
{
    // takeAt() hands over the item without deleting it or its widget, so both are deleted here. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const LocationSearchPanel panel = m_presenter->panel();
    m_panel->setVisible(panel != LocationSearchPanel::nothing);
    if (panel == LocationSearchPanel::nothing)
        return;
    m_panel->setFixedWidth(m_presenter->panelWidth());
    if (panel == LocationSearchPanel::noAddresses) {
        auto *row = new QFrame(m_panel);
        row->setObjectName(QStringLiteral("locationSearchEmpty"));
        row->setFixedHeight(kLocationSearchBarHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        line->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("error")), 20, QColor(0xD3, 0x2F, 0x2F), row));
        line->addWidget(new QLabel(QString::fromLatin1(kNoAddressesFoundText), row), 1);
        m_rows->addWidget(row);
        return;
    }
    for (const LocationSearchResult &result : m_presenter->shownResults()) {
        // The callback holds its own copy of the result, so it does not depend on the list being
        // looped over. The QPointer turns null if the presenter is destroyed first, and the click
        // then does nothing.
        QPointer<LocationSearchBarPresenter> presenter(m_presenter);
        // A QCoro task starts at once and runs on after its handle is dropped, so the click
        // handler does not wait for the choice to complete.
        m_rows->addWidget(new ResultRow(result, m_presenter->rowTextWidth(), [presenter, result] {
            if (presenter)
                [[maybe_unused]] QCoro::Task<void> choosing = presenter->choose(result);
        }, m_panel));
    }
}

} // namespace map

#include "moc_location_search_bar.cpp"
