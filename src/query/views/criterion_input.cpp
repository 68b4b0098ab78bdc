#include "query/views/criterion_input.h"

#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "query/query_dependencies.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace query {

namespace {

constexpr int boxPadding = 13;

// The decorated box every input sits in.
QFrame *inputBox(QWidget *parent, const QString &name, int horizontalPadding)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    return box;
}

} // namespace

CriterionInput::CriterionInput(FieldCriterionHolder *holder, Options options, QWidget *parent)
    : QWidget(parent), m_holder(holder), m_options(std::move(options))
{
    setObjectName(QStringLiteral("criterionInput"));
    meta::provide(this, &m_marker);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const FieldCriterionModelState &state = m_holder->state();
    m_valueType = state.valueType();
    m_kind = chooseValueInput(state);
    switch (m_kind) {
    case ValueInputKind::Text: buildText(); break;
    case ValueInputKind::Code: buildCode(); break;
    case ValueInputKind::Date: buildDate(true); break;
    case ValueInputKind::DateTime: buildDate(false); break;
    case ValueInputKind::Hierarchy: buildHierarchy(); break;
    case ValueInputKind::Boolean: buildBoolean(); break;
    case ValueInputKind::Unknown: buildUnknown(); break;
    }
}

void CriterionInput::valueChanged(miravolt_api::AnyValue value)
{
    if (!m_holder)
        return;
    m_holder->setState(m_holder->state().updateValue(std::move(value), m_options.valueIndex > 0));
}

void CriterionInput::buildText()
{
    QFrame *box = inputBox(this, QStringLiteral("textInputBox"), 0);
    m_text = new QLineEdit(box);
    m_text->setObjectName(QStringLiteral("criterionText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setPlaceholderText(m_options.hint.trimmed().isEmpty() ? QString() : m_options.hint);
    m_text->setTextMargins(m_options.contentPadding.value_or(QMargins(8, 8, 8, 8)));
    const QString pattern = textInputPattern(m_valueType);
    if (!pattern.isEmpty())
        m_text->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), m_text));
    m_text->setText(initialText(m_valueType, *editedValue(m_holder->state(), m_options.valueIndex)));
    box->layout()->addWidget(m_text);
    layout()->addWidget(box);
    connect(m_text, &QLineEdit::textChanged, this, &CriterionInput::textEdited);
    connect(m_holder, &FieldCriterionHolder::changed, this, [this] { meta::afterFrame(this, [this] { holderChanged(); }); });
}

void CriterionInput::textEdited(const QString &text)
{
    if (!m_holder)
        return;
    const FieldCriterionModelState state = m_holder->state();
    if (std::optional<miravolt_api::AnyValue> parsed =
            parseText(m_valueType, text, *editedValue(state, m_options.valueIndex)))
        valueChanged(std::move(*parsed));
}

void CriterionInput::holderChanged()
{
    if (!m_holder || !m_text)
        return;
    const miravolt_api::AnyValue &value = *editedValue(m_holder->state(), m_options.valueIndex);
    if (value.ByteSizeLong() == 0 && !value.has_stringvalue())
        m_text->clear();
    if (m_text->text().isEmpty()) {
        const QSignalBlocker quiet(m_text);
        m_text->setText(refreshedText(m_valueType, value));
    }
}

void CriterionInput::buildCode()
{
    // Stands in for the code input of the record form: the code's number, reported as
    // codeValue (0 for none). The code list it would offer is kept on the input.
    const std::optional<CodeListChoice> list =
        m_holder->state().viewField() ? std::optional(codeListChoice(*m_holder->state().viewField())) : std::nullopt;
    QFrame *box = inputBox(this, QStringLiteral("codeInputBox"), boxPadding);
    auto *code = new QLineEdit(box);
    code->setObjectName(QStringLiteral("criterionCode"));
    code->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), code));
    if (list) {
        code->setProperty("codeListId", list->codeListId ? QVariant(*list->codeListId) : QVariant());
        code->setProperty("codeListName", QString::fromStdString(list->codeListName));
    }
    const miravolt_api::AnyValue &value = *editedValue(m_holder->state(), m_options.valueIndex);
    code->setText(QString::number(value.codevalue()));
    box->layout()->addWidget(code);
    layout()->addWidget(box);
    connect(code, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int number = text.toInt(&ok);
        valueChanged(codeValue(ok && number != 0 ? std::optional(number) : std::nullopt));
    });
}

bool CriterionInput::inFindToolMode() const
{
    return meta::find<FilterConditionContainerMarker>(this) == nullptr;
}

void CriterionInput::buildDate(bool dateOnly)
{
    QFrame *box = inputBox(this, QStringLiteral("dateInputBox"), 0);
    QDateTimeEdit *edit = dateOnly ? new QDateEdit(box) : new QDateTimeEdit(box);
    edit->setObjectName(QStringLiteral("criterionDate"));
    edit->setCalendarPopup(true);
    const std::optional<QDateTime> shown = shownDate(*editedValue(m_holder->state(), m_options.valueIndex));
    edit->setDateTime(shown ? shown->toLocalTime() : meta::clock().now());
    box->layout()->addWidget(edit);
    layout()->addWidget(box);
    connect(edit, &QDateTimeEdit::dateTimeChanged, this,
            [this, dateOnly](const QDateTime &picked) { valueChanged(pickedDate(picked, dateOnly)); });
    // The find tool starts with the current time; the filter builder waits for a pick. The
    // container is looked for once the input stands in its parent chain.
    meta::afterFrame(this, [this, dateOnly] {
        if (inFindToolMode())
            valueChanged(pickedDate(meta::clock().now(), dateOnly));
    });
}

void CriterionInput::buildHierarchy()
{
    const FieldCriterionModelState &state = m_holder->state();
    const std::optional<miravolt_api::ObjectKey> root = hierarchyRootKey(state.viewField());
    const std::optional<miravolt_api::ObjectKey> current =
        hierarchyCurrentKey(*editedValue(state, m_options.valueIndex), root);
    if (!root || !current)
        return;
    // Stands in for the hierarchy input of the record form: the chosen node's id, reported
    // as a key of the root's type.
    QFrame *box = inputBox(this, QStringLiteral("hierarchyInputBox"), boxPadding);
    auto *caption = new QLabel(hierarchyCaption(*root), box);
    caption->setObjectName(QStringLiteral("hierarchyCaption"));
    auto *id = new QLineEdit(box);
    id->setObjectName(QStringLiteral("criterionHierarchy"));
    id->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), id));
    if (current->has_int32value() && current->int32value() >= 1)
        id->setText(QString::number(current->int32value()));
    box->layout()->addWidget(caption);
    box->layout()->addWidget(id);
    layout()->addWidget(box);
    const miravolt_api::ObjectType type = root->objecttype();
    connect(id, &QLineEdit::textEdited, this, [this, type](const QString &text) {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok)
            return;
        miravolt_api::AnyValue value;
        *value.mutable_objectkeyvalue() = meta::objectKeyFor(type, {.id = number});
        valueChanged(value);
    });
    if (clearsCachedHierarchy(*root)) {
        meta::afterFrame(this, [root = *root] {
            const QueryDependencies &dependencies = QueryDependencies::current();
            if (dependencies.hierarchyCached(root))
                dependencies.clearHierarchy(root);
        });
    }
}

void CriterionInput::buildBoolean()
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("criterionBoolean"));
    combo->setPlaceholderText(booleanHint);
    for (const BooleanItem &item : booleanItems())
        combo->addItem(item.label, item.item);
    combo->setCurrentIndex(combo->findData(currentBooleanItem(*m_holder->state().value())));
    layout()->addWidget(combo);
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        miravolt_api::AnyValue value;
        value.set_booleanvalue(combo->itemData(index).toString() == QStringLiteral("true"));
        valueChanged(value);
    });
}

void CriterionInput::buildUnknown()
{
    QFrame *box = inputBox(this, QStringLiteral("unknownInputBox"), boxPadding);
    auto *label = new QLabel(unknownDataTypeText(m_valueType), box);
    label->setObjectName(QStringLiteral("unknownDataType"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    box->layout()->addWidget(label);
    layout()->addWidget(box);
}

} // namespace query
