/*
 * Shows the bar's conditions as rows in a floating panel and edits them through shared pointers,
 * so the bar and the popup work on one list. A change to that list or to a condition's field or
 * operator leads to `redraw`, which builds the whole content anew and ends in `place`, which sizes
 * the panel to it. The same `place` runs when the window or the bar moves or is resized. Closing
 * goes through the bar's `removePopup`, and the bar is held by a guarded pointer that is checked
 * before use.
 */
#include "lists/filter_conditions_popup.h"

#include "lists/filter_and_search_tool_bar.h"
#include "lists/filter_condition_parts.h"
#include "lists/filtered_widget_view.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "query/context_query.h"
#include "record/code_field_service.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/icons/icon_glyphs.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lists {

namespace {

// Share of the window's height the panel may take, computed once at construction: a window 900
// high gives a cap of 540 that a later resize does not change.
constexpr double maxHeightShare = 0.6;
constexpr QRgb clearRed = 0xFFD32F2F;

QLabel *emptyText(const QString &text, int pointSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// `window` must be an ancestor of `bar`, as `mapTo` requires. The point kept here is the bar's
// lower left corner, of which `place` reads just the y.
FilterConditionsPopup::FilterConditionsPopup(FilterAndSearchToolBar *bar, QWidget *window)
    : QWidget(window), m_bar(bar),
      m_context(query::ContextQuery::selectContextForObjectType(bar->dataSourceObjectType())),
      m_barBottomRight(bar->mapTo(window, QPoint(0, bar->height()))),
      m_maxHeight(int(window->height() * maxHeightShare)), m_panel(new QFrame(this)), m_scroll(new QScrollArea(m_panel))
{
    setObjectName(QStringLiteral("FilterConditionsPopup"));
    setFocusPolicy(Qt::StrongFocus);
    // The controls below find the code lists of the page the bar stands in.
    if (auto *codes = meta::find<record::CodeFieldService>(bar))
        meta::provide(this, codes);

    m_panel->setObjectName(QStringLiteral("filterConditionsPanel"));
    m_panel->setStyleSheet(QStringLiteral("#filterConditionsPanel{background:white;border-radius:8px;}"));
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_panel->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(12, 12, 12, 12);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    m_actions = new QWidget(m_panel);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 8, 0, 0);
    actions->addStretch(1);
    auto *clear = new widgets::SecondaryButton(QStringLiteral("Clear"), [this] {
        if (m_bar)
            m_bar->clearSearch();
    });
    clear->setObjectName(QStringLiteral("popupClear"));
    clear->setLabelColor(QColor::fromRgba(clearRed));
    auto *cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), [this] {
        if (m_bar)
            m_bar->removePopup();
    });
    cancel->setObjectName(QStringLiteral("popupCancel"));
    // A click handler cannot await, so the apply runs detached and has to cope with the popup
    // going away meanwhile.
    auto *applyButton = new widgets::PrimaryButton(QStringLiteral("Apply"), [this] { shell::runDetached(apply()); });
    applyButton->setObjectName(QStringLiteral("popupApply"));
    actions->addWidget(clear);
    actions->addWidget(cancel);
    actions->addWidget(applyButton);
    column->addWidget(m_actions);

    // Both filters feed `place`. Qt drops them by itself when the popup is destroyed.
    window->installEventFilter(this);
    bar->installEventFilter(this);
    // Comes last because `redraw` ends in `place`, which measures the scroll area and the row of
    // buttons made above.
    redraw();
}

void FilterConditionsPopup::requestRedraw()
{
    runOnceAfterFrame(this, m_redrawPending, [this] { redraw(); });
}

// Deletes the previous content at once, with its controls. Code running inside one of those
// controls must therefore use `requestRedraw`, or the control would be destroyed during its own
// signal.
void FilterConditionsPopup::redraw()
{
    if (!m_bar)
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("filterConditionsContent"));
    content->setStyleSheet(QStringLiteral("#filterConditionsContent{background:white;}"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const std::vector<SimpleConditionPtr> &conditions = m_bar->conditions();
    if (conditions.empty()) {
        column->addWidget(emptyText(QStringLiteral("No filter conditions applied"), 12, content));
        column->addWidget(emptyText(QStringLiteral("Start by adding conditions"), 10, content));
    }
    // Without a context a list that has conditions gives neither rows nor the empty texts, just
    // the add button.
    for (int i = 0; i < int(conditions.size()); ++i)
        if (m_context)
            column->addWidget(conditionRow(i));
    auto *add = new QToolButton(content);
    add->setObjectName(QStringLiteral("popupAddCondition"));
    add->setText(QStringLiteral("Add condition"));
    add->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("add")), 18, QColor(0xFF215389))));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, [this] { addCondition(); });
    column->addWidget(add, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The old content goes before the new one is handed to the scroll area, and `m_content` is set
    // before `place`, which reads its size.
    delete m_content;
    m_content = content;
    m_scroll->setWidget(content);
    place();
}

QWidget *FilterConditionsPopup::conditionRow(int index)
{
    const SimpleConditionPtr condition = m_bar->conditions()[std::size_t(index)];
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("popupConditionRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 0, 0);
    QPointer<FilterConditionsPopup> self(this);
    // Redraws directly rather than by request: the selector and the drop-down call it from their
    // deferred step, after they have finished reporting the choice. The guard covers a popup
    // closed in between.
    auto redrawn = [self] {
        if (self)
            self->redraw();
    };
    // The stretches 25, 20 and 15 share the row's width, so 600 pixels split into about 250, 200
    // and 150. The delete button has no stretch and keeps its own width.
    line->addWidget(new FilteredWidgetView(QStringLiteral("Search Field"),
                                           conditionFieldSelector(condition, *m_context, redrawn, nullptr)),
                    25);
    line->addWidget(new FilteredWidgetView(QStringLiteral("Match"), conditionOperatorDropdown(condition, redrawn, nullptr)),
                    20);
    if (showsValuePart(condition->state())) {
        auto *value = new FilteredWidgetView(QStringLiteral("Value"), conditionValueInput(condition, nullptr));
        value->setObjectName(QStringLiteral("popupValuePart"));
        line->addWidget(value, 15);
    } else {
        // Keeps the third column's share free, so the field and operator columns stay in line with
        // rows that show a value.
        line->addStretch(15);
    }
    std::weak_ptr<SimpleCondition> weak = condition;
    auto *remove = new widgets::IconButton(widgets::materialIcon(QStringLiteral("delete")), QColor(0, 0, 0, 0x8A),
                                           QString(), [self, weak] {
                                               // The locked pointer keeps the condition alive
                                               // through `dispose` and the erase, even when the
                                               // list held the last other reference.
                                               SimpleConditionPtr held = weak.lock();
                                               if (!self || !self->m_bar || !held)
                                                   return;
                                               held->dispose();
                                               std::vector<SimpleConditionPtr> &list = self->m_bar->conditions();
                                               // Removes by pointer and not by the row's index,
                                               // which may be out of date once another row has been
                                               // deleted before the redraw.
                                               std::erase(list, held);
                                               self->m_bar->scheduleRebuild();
                                               // Deferred because the pressed button belongs to the
                                               // content that the redraw deletes.
                                               self->requestRedraw();
                                           });
    remove->setObjectName(QStringLiteral("popupDeleteCondition"));
    line->addWidget(remove, 0, Qt::AlignBottom);
    return row;
}

void FilterConditionsPopup::addCondition()
{
    if (!m_bar)
        return;
    auto condition = std::make_shared<SimpleCondition>(m_bar->dataSourceObjectType());
    // The state gets the current size of the list as its position, so it must be made before the
    // condition is appended: with two conditions present the new one gets 2.
    condition->setState(
        query::FieldCriterionModelState::empty(int(m_bar->conditions().size()), m_bar->objectType()));
    m_bar->addCondition(condition);
    requestRedraw();
}

QCoro::Task<void> FilterConditionsPopup::apply()
{
    // A local guard, because the popup may be destroyed while the search is awaited. After the
    // await just this variable is touched, not a member. Closing comes last, once the search has
    // finished.
    QPointer<FilterAndSearchToolBar> bar(m_bar);
    if (!bar)
        co_return;
    QCoro::Task<void> applying = bar->performFilterSearch();
    co_await std::move(applying);
    if (bar)
        bar->removePopup();
}

// Needs `m_content` to be set. In a window 1200 by 900 with the bar's bottom at 100, the panel is
// 800 wide at x 384 and y 106. Content wanting 700 is cut to the cap of 540 and scrolls.
void FilterConditionsPopup::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // A narrow window wins over the fixed width: at 600 the panel is 568 wide, with 16 free on
    // each side.
    const int width = std::min(panelWidth, window->width() - 2 * rightInset);
    // The bar may have moved since the popup opened (its list laid out).
    if (m_bar)
        m_barBottomRight = m_bar->mapTo(window, QPoint(0, m_bar->height()));
    const int top = m_barBottomRight.y() + gapBelowBar;
    m_content->adjustSize();
    const QMargins margins = m_panel->layout()->contentsMargins();
    const int wanted = m_content->sizeHint().height() + m_actions->sizeHint().height() + margins.top() +
                       margins.bottom() + 2 * m_scroll->frameWidth() + 16;
    // The room below the bar limits the height too: a window shrunk to 500 with the top at 106
    // leaves 394. A bar at the very bottom would give a negative number, which is raised to 0.
    const int height = std::min({wanted, m_maxHeight, window->height() - top});
    m_panel->setGeometry(window->width() - rightInset - width, top, width, std::max(height, 0));
}

void FilterConditionsPopup::takeFocus()
{
    QWidget *current = QApplication::focusWidget();
    // Focus already inside the popup is not recorded, so a repeated call keeps the widget
    // remembered from outside.
    if (current != this && !isAncestorOf(current))
        m_focusBefore = current;
    setFocus(Qt::PopupFocusReason);
}

void FilterConditionsPopup::handBackFocus()
{
    QWidget *current = QApplication::focusWidget();
    // When the user has already moved the focus elsewhere, it is left there.
    if (current != this && !isAncestorOf(current))
        return;
    QWidget *back = m_focusBefore;
    // The remembered widget may have been deleted or hidden since, for instance with its page. The
    // search box is the fallback, under the same condition of being visible.
    if (!back || !back->isVisible())
        back = m_bar ? static_cast<QWidget *>(m_bar->searchBox()) : nullptr;
    if (back && back->isVisible())
        back->setFocus(Qt::PopupFocusReason);
    else
        clearFocus();
}

void FilterConditionsPopup::keyPressEvent(QKeyEvent *event)
{
    // "Escape" in the panel (and in any control that leaves the key to it) closes it like Cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_bar) {
        m_bar->removePopup();
        return;
    }
    // Other keys, and "Escape" with a modifier, take the default path, which leaves them for the
    // parent widget.
    QWidget::keyPressEvent(event);
}

void FilterConditionsPopup::mousePressEvent(QMouseEvent *event)
{
    // The transparent layer: a click beside the panel closes it like Cancel.
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_bar) {
        m_bar->removePopup();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool FilterConditionsPopup::eventFilter(QObject *watched, QEvent *event)
{
    // `place` changes the popup's geometry and not that of the window or the bar, so it does not
    // set off this filter again. The event itself goes on to its receiver.
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (moved && (watched == parentWidget() || watched == m_bar.data()))
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace lists

#include "moc_filter_conditions_popup.cpp"
