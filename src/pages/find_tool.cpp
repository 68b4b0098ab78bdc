/*
 * Builds the find panel around one shared condition held in m_holder. The type drop-down and the
 * criterion panel both work on that holder, and find() reads it back to make the query. A change
 * in the holder leads, after the current frame, to refresh(), which brings the drop-down and the
 * button bar back in line. The constructor also starts a detached load of the last find query,
 * which may replace the condition later, while the panel is already in use.
 */
#include "pages/find_tool.h"

#include "pages/find_tool_rules.h"

#include "form/combo_box.h"
#include "meta/runtime/async.h"
#include "query/field_criterion_holder.h"
#include "query/views/object_criterion_panel.h"
#include "shell/start_up.h"
#include "widgets/buttons/buttons_bar.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pages {

using miravolt_api::ObjectType;

FindTool::FindTool(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_types(findToolTypes(m_options.objectType))
{
    setObjectName(QStringLiteral("findTool"));
    // front() on an empty list is undefined, so an empty type list falls back to ObjectType_None.
    const ObjectType first = m_types.empty() ? miravolt_api::ObjectType_None : m_types.front();
    // The holder comes first because the drop-down's start value and the criterion panel are both
    // made from it.
    m_holder = new query::FieldCriterionHolder(
        query::FieldCriterionModelState::empty(0, m_options.objectType.value_or(first)), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(15, 40, 15, 0);
    m_column->setSpacing(12);
    // The stretch stays the last item, and later widgets go in at count() - 1, just above it. With
    // a drop-down at 0, the panel lands at 1 and the button bar at 2.
    m_column->addStretch();
    scroll->setWidget(content);

    if (!m_options.objectType) {
        auto *dropdown = new form::ComboBox<ObjectType>(
            m_types,
            [this](std::optional<ObjectType> type) {
                if (type)
                    m_holder->setState(m_holder->state().updateObjectType(*type));
            },
            selectedFindType(m_holder->state(), m_types),
            {.allowFilter = false, .hint = QStringLiteral("Select an Object Type")}, {}, content);
        dropdown->setObjectName(QStringLiteral("findTypeDropdown"));
        m_typeDropdown = dropdown;
        m_column->insertWidget(0, dropdown);
    }
    m_panel = new query::ObjectCriterionPanel(m_holder, query::ObjectCriterionPanel::defaultInputMargin, content);
    // The type drop-down sits inside the tool's own margin already.
    m_column->insertWidget(m_column->count() - 1, m_panel);

    // refresh() deletes the button bar, so it is put off rather than run inside the change signal.
    connect(m_holder, &query::FieldCriterionHolder::changed, this, [this] { meta::afterFrame(this, [this] { refresh(); }); });
    refresh();
    shell::runDetached(restoreLastFindQuery());
}

bool FindTool::findEnabled() const
{
    return m_holder->state().isFindEnabled();
}

QCoro::Task<void> FindTool::restoreLastFindQuery()
{
    const QPointer<FindTool> self(this);
    const std::optional<query::ContextQuery> stored = co_await lastFindQuery();
    // The panel may have been destroyed while the query loaded; no member may be touched before
    // this check.
    if (!self)
        co_return;
    if (std::optional<query::FieldCriterionModelState> restored = restoredFindCondition(stored, m_types))
        m_holder->setState(std::move(*restored));
}

void FindTool::refresh()
{
    // With a fixed type m_typeDropdown is null, the cast gives null and this step is skipped.
    if (auto *dropdown = dynamic_cast<form::ComboBox<ObjectType> *>(m_typeDropdown))
        if (dropdown->value() != selectedFindType(m_holder->state(), m_types))
            dropdown->setValue(selectedFindType(m_holder->state(), m_types));
    // The bar follows whether the condition allows a find.
    const bool enabled = findEnabled();
    // The property records the state the bar was built with, so the bar is rebuilt only when that
    // state flips.
    if (m_buttons && m_buttons->property("findEnabled").toBool() == enabled)
        return;
    delete m_buttons;
    m_buttons = widgets::BuildButtonsBar({{.caption = QStringLiteral("Find"),
                                           .onPressed = [this] { find(); },
                                           .enabled = enabled}},
                                         m_panel->parentWidget());
    m_buttons->setObjectName(QStringLiteral("findButtons"));
    m_buttons->setProperty("findEnabled", enabled);
    m_column->insertWidget(m_column->count() - 1, m_buttons);
}

void FindTool::find()
{
    const query::FieldCriterionModelState condition = m_holder->state();
    const std::optional<miravolt_api::FieldCriterion> criterion = condition.criterion();
    // An incomplete condition gives no criterion, and the press then does nothing.
    if (!criterion)
        return;
    const query::ContextQuery found = findToolQuery(condition.objectType(), *criterion);
    if (m_options.onShowList) {
        m_options.onShowList(this, found);
        return;
    }
    shell::runDetached(openFoundList(this, found, true));
}

} // namespace pages

#include "moc_find_tool.cpp"
