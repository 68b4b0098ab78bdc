#include "query/views/object_criterion_panel.h"

#include "meta/runtime/async.h"
#include "query/context_query.h"
#include "query/views/compare_operator_dropdown.h"
#include "query/views/criterion_input.h"
#include "query/views/view_field_selector.h"

#include <QVBoxLayout>

namespace query {

const QMargins ObjectCriterionPanel::defaultInputMargin{15, 0, 15, 0};

ObjectCriterionPanel::ObjectCriterionPanel(FieldCriterionHolder *holder, QMargins margin, QWidget *parent)
    : QWidget(parent), m_holder(holder), m_margin(margin), m_column(new QVBoxLayout(this)),
      m_selectorHolder(new FieldCriterionHolder(holder->state(), this))
{
    setObjectName(QStringLiteral("objectCriterionPanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setAlignment(Qt::AlignVCenter);
    connect(m_holder, &FieldCriterionHolder::changed, this, [this] { meta::afterFrame(this, [this] { refresh(); }); });
    refresh();
}

QWidget *ObjectCriterionPanel::wrapped(QWidget *part)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(m_margin);
    layout->addWidget(part);
    return box;
}

void ObjectCriterionPanel::refresh()
{
    if (!m_holder)
        return;
    const FieldCriterionModelState state = m_holder->state();
    m_selectorHolder->setState(state);
    const std::optional<std::string> context = ContextQuery::selectContextForObjectType(state.objectType());

    const bool typeChanged = m_builtType != state.objectType();
    const bool fieldChanged = typeChanged || m_builtField != state.viewField();
    if (typeChanged) {
        delete m_selectorPart;
        m_selectorPart = nullptr;
        m_selector = nullptr;
        m_builtType = state.objectType();
        if (context) {
            m_selector = new ViewFieldSelector(
                m_selectorHolder,
                [this](const miravolt_api::ViewField &field) {
                    auto chosen = std::make_shared<const miravolt_api::ViewField>(field);
                    meta::afterFrame(this, [this, chosen] {
                        if (m_holder)
                            m_holder->setState(m_holder->state().updateViewField(chosen));
                    });
                },
                state.contextPath(), *context, {.hint = QStringLiteral("Select a Field")});
            m_selectorPart = wrapped(m_selector);
            m_column->insertWidget(0, m_selectorPart);
        }
    }
    if (!context)
        return;
    if (m_selector)
        m_selector->setSelectedPath(state.contextPath());

    const bool withField = state.viewField() != nullptr;
    if (fieldChanged) {
        delete m_dropdownPart;
        delete m_inputPart;
        m_dropdownPart = m_inputPart = nullptr;
        m_dropdown = nullptr;
        m_input = nullptr;
        m_inputShown = false;
        m_builtField = state.viewField();
        if (withField && state.valueType() != miravolt_api::ValueType_Unknown) {
            m_dropdown = new CompareOperatorDropdown(
                [this](miravolt_api::CompareOperator op) {
                    if (m_holder)
                        m_holder->setState(m_holder->state().updateCompareOperator(op));
                },
                state.compareOperator(), state.valueType(), OperatorMode::FindTool);
            m_dropdownPart = wrapped(m_dropdown);
            m_column->addWidget(m_dropdownPart);
        }
    } else if (m_dropdown) {
        m_dropdown->setCurrentOperator(state.compareOperator());
    }

    const bool showInput = withField && state.compareOperator() != miravolt_api::CompareOperator_None &&
                           state.compareOperator() != miravolt_api::CompareOperator_NotSet;
    if (showInput && !m_inputShown) {
        m_input = new CriterionInput(m_holder, {.valueIndex = 0, .hint = QString(), .singleLine = false});
        m_inputPart = wrapped(m_input);
        m_column->addWidget(m_inputPart);
        m_inputShown = true;
    } else if (!showInput && m_inputShown) {
        delete m_inputPart;
        m_inputPart = nullptr;
        m_input = nullptr;
        m_inputShown = false;
    }
}

} // namespace query

#include "moc_object_criterion_panel.cpp"
