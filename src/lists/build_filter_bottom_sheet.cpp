/*
 * Shows a modal sheet at the bottom of a window in which a list of filter conditions is edited.
 * The frame with its buttons is built once; the middle is rebuilt from m_conditions whenever a
 * condition is added, removed or changed in a way that alters its card. Handlers change
 * m_conditions first and then call requestRebuild(), which puts the rebuild off. The caller
 * receives the list through the callback on Apply; Back and Cancel close the sheet without calling
 * it.
 */
#include "lists/build_filter_bottom_sheet.h"

#include "lists/filter_condition_parts.h"
#include "lists/filtered_widget_view.h"
#include "lists/record_data_source.h"
#include "meta/runtime/async.h"
#include "query/context_query.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/icons/icon_glyphs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lists {

namespace {

constexpr QRgb deleteRed = 0xFFD32F2F;
constexpr int valueHeight = 32;
constexpr int valueWidth = 400;

// Without a source the type is ObjectType_None, which then serves both the context lookup and new
// conditions.
miravolt_api::ObjectType typeOf(const std::shared_ptr<RecordDataSource> &source)
{
    return source ? source->objectType() : miravolt_api::ObjectType_None;
}

} // namespace

// The context is looked up through the member m_dataSource because the parameter has been moved
// from by then. Members are initialised in the order of their declaration, so m_dataSource must
// stay declared before m_context.
BuildFilterBottomSheet::BuildFilterBottomSheet(std::shared_ptr<RecordDataSource> dataSource,
                                               std::vector<SimpleConditionPtr> conditions, ApplyCallback onApply,
                                               QWidget *window)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), m_dataSource(std::move(dataSource)),
      m_conditions(std::move(conditions)), m_onApply(std::move(onApply)),
      m_context(query::ContextQuery::selectContextForObjectType(typeOf(m_dataSource))), m_middle(nullptr)
{
    setObjectName(QStringLiteral("BuildFilterBottomSheet"));
    setModal(true);
    // The selector names the object, so it depends on the object name set above and does not
    // restyle the child widgets.
    setStyleSheet(QStringLiteral("#BuildFilterBottomSheet{background:white;border-top-left-radius:16px;"
                                 "border-top-right-radius:16px;}"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);

    // Built without a parent: adding it to the dialog's layout makes the dialog its owner. The
    // three buttons at the bottom get their owner the same way.
    auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), QColor(0, 0, 0, 0xDD),
                                         QString(), [this] { reject(); });
    back->setObjectName(QStringLiteral("sheetBack"));
    column->addWidget(back, 0, Qt::AlignLeft);

    auto *add = new QPushButton(
        QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("add")), 18, QColor(0xFF215389))),
        QStringLiteral("Add Filters"), this);
    add->setObjectName(QStringLiteral("sheetAddFilters"));
    add->setFixedHeight(48);
    add->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #215389;border-radius:4px;color:#215389;"
                                      "background:white;}"));
    connect(add, &QPushButton::clicked, this, [this] { addCondition(); });
    column->addWidget(add);

    // Holds the one widget that rebuild() replaces. Its stretch of 1 gives it the height left over
    // by the rows above and below, so the actions stay at the bottom edge.
    m_middle = new QVBoxLayout;
    column->addLayout(m_middle, 1);

    auto *bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("sheetActions"));
    bottom->setStyleSheet(QStringLiteral("#sheetActions{border-top:1px solid #E0E0E0;}"));
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 8, 0, 0);
    auto *clear = new widgets::SecondaryButton(QStringLiteral("Clear"), [this] { clearConditions(); });
    clear->setObjectName(QStringLiteral("sheetClear"));
    clear->setLabelColor(QColor::fromRgba(deleteRed));
    auto *cancel = new widgets::SecondaryButton(QStringLiteral("Cancel"), [this] { reject(); });
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    auto *apply = new widgets::PrimaryButton(QStringLiteral("Apply"), [this] { applyConditions(); });
    apply->setObjectName(QStringLiteral("sheetApply"));
    // The buttons have different classes, so the casts give the braced list one element type;
    // equal stretch then makes the three share the width.
    for (QWidget *button : {static_cast<QWidget *>(clear), static_cast<QWidget *>(cancel), static_cast<QWidget *>(apply)}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    column->addWidget(bottom);

    // Called directly, not through requestRebuild(), so the sheet has its content before it is
    // first shown.
    rebuild();
    anchor();
}

// Places the sheet again, as the window may have moved or changed size since the constructor ran.
void BuildFilterBottomSheet::showEvent(QShowEvent *event)
{
    anchor();
    QDialog::showEvent(event);
}

// Lays the sheet over the lower part of the parent window, at its full width; without a parent the
// geometry is left alone. The dialog is a window of its own, so the position is in global
// coordinates. If heightShare were 0.5, a window of 1200 x 800 at (100, 50) would have its bottom
// left at (100, 850) and the sheet would be 1200 x 400 at (100, 450).
void BuildFilterBottomSheet::anchor()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int height = int(window->height() * heightShare);
    const QPoint bottomLeft = window->mapToGlobal(QPoint(0, window->height()));
    setGeometry(bottomLeft.x(), bottomLeft.y() - height, window->width(), height);
}

// The controls on the cards call this from their own handlers, and rebuild() deletes those cards.
// Running it at once would destroy a control while its handler is still on the stack.
void BuildFilterBottomSheet::requestRebuild()
{
    runOnceAfterFrame(this, m_rebuildPending, [this] { rebuild(); });
}

// Builds the new middle completely, then swaps it for the old one. The widgets keep nothing over a
// rebuild, the scroll position included; what must last belongs in the conditions.
void BuildFilterBottomSheet::rebuild()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_conditions.empty()) {
        column->addStretch(1);
        auto *title = new QLabel(QStringLiteral("No filter conditions applied"), content);
        auto *hint = new QLabel(QStringLiteral("Start by adding conditions"), content);
        QFont small = hint->font();
        // A 10 pt font becomes 8.5 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        hint->setFont(small);
        for (QLabel *label : {title, hint}) {
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        }
        column->addStretch(1);
    } else {
        auto *scroll = new QScrollArea(content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *cards = new QWidget;
        cards->setObjectName(QStringLiteral("sheetCards"));
        cards->setStyleSheet(QStringLiteral("#sheetCards{background:white;}"));
        auto *list = new QVBoxLayout(cards);
        list->setContentsMargins(0, 8, 0, 8);
        for (int i = 0; i < int(m_conditions.size()); ++i)
            list->addWidget(conditionCard(i));
        // Takes up the spare height, so a few cards stay at the top instead of being spread out.
        list->addStretch(1);
        scroll->setWidget(cards);
        column->addWidget(scroll);
    }
    // Deleting the old widget also takes its item out of m_middle, so the layout holds one content
    // widget at a time.
    delete m_content;
    m_content = content;
    m_middle->addWidget(content);
}

// Builds the card for one condition: field, operator, a value where the state calls for one, and a
// delete button. The index must be valid and is used only while building; the card's handlers do
// not keep it.
QWidget *BuildFilterBottomSheet::conditionCard(int index)
{
    if (!m_context) {
        // Without a list context the card is an empty box.
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("sheetEmptyCard"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    const SimpleConditionPtr condition = m_conditions[std::size_t(index)];
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("sheetConditionCard"));
    card->setStyleSheet(QStringLiteral("#sheetConditionCard{border:1px solid #BDBDBD;border-radius:8px;}"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    // Given to the field and operator controls, since their choice can decide whether a value part
    // is shown. The value input does not get it, so typing there does not ask for a rebuild that
    // would replace the input.
    auto rebuilt = [this] { requestRebuild(); };
    column->addWidget(new FilteredWidgetView(QStringLiteral("Search Field"),
                                             conditionFieldSelector(condition, *m_context, rebuilt, nullptr)));
    column->addWidget(
        new FilteredWidgetView(QStringLiteral("Match"), conditionOperatorDropdown(condition, rebuilt, nullptr)));
    if (showsValuePart(condition->state())) {
        QWidget *input = conditionValueInput(condition, nullptr);
        // 400 wide where the sheet has room; a narrower sheet keeps the delete button in view.
        input->setFixedHeight(valueHeight);
        input->setMaximumWidth(valueWidth);
        auto *value = new FilteredWidgetView(QStringLiteral("Value"), input);
        value->setObjectName(QStringLiteral("sheetValuePart"));
        column->addWidget(value);
    }
    std::weak_ptr<SimpleCondition> weak = condition;
    // The position is looked up at the click, because it can shift: once A is removed from A, B,
    // C, B moves from 1 to 0 while its old card still stands. A second click on a card already
    // removed finds nothing and does nothing. The weak pointer keeps the button from prolonging
    // the condition's life, and the check of held stops a null from matching.
    auto *remove = new widgets::IconButton(widgets::materialIcon(QStringLiteral("delete")), QColor::fromRgba(deleteRed),
                                           QString(), [this, weak] {
                                               const SimpleConditionPtr held = weak.lock();
                                               const auto it = std::find(m_conditions.begin(), m_conditions.end(), held);
                                               if (held && it != m_conditions.end())
                                                   removeCondition(int(it - m_conditions.begin()));
                                           });
    remove->setObjectName(QStringLiteral("sheetDeleteCondition"));
    column->addWidget(remove, 0, Qt::AlignRight);
    return card;
}

// The new condition goes to the end of the list, so its card appears last.
void BuildFilterBottomSheet::addCondition()
{
    m_conditions.push_back(std::make_shared<SimpleCondition>(typeOf(m_dataSource)));
    requestRebuild();
}

void BuildFilterBottomSheet::removeCondition(int index)
{
    // Only the sheet's list drops it: the bar may still hold the condition after Cancel.
    if (index >= 0 && index < int(m_conditions.size()))
        m_conditions.erase(m_conditions.begin() + index);
    // Asked for even when the index was out of range and nothing was removed.
    requestRebuild();
}

// Empties only the sheet's list and leaves the sheet open; the caller learns of it on Apply, which
// then passes an empty list.
void BuildFilterBottomSheet::clearConditions()
{
    m_conditions.clear();
    requestRebuild();
}

// Hands over the list as it stands, with no check for unfinished conditions, and does so before
// accept(), so the callback has run by the time the dialog reports that it was accepted. Without a
// callback the sheet just closes.
void BuildFilterBottomSheet::applyConditions()
{
    if (m_onApply)
        m_onApply(m_conditions);
    accept();
}

} // namespace lists

#include "moc_build_filter_bottom_sheet.cpp"
