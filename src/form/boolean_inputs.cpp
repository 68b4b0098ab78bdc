/*
 * Shows boolean values as check boxes and lays radio buttons out as one form field. In
 * BooleanInput a click goes to the model, and the model's signal and the field's listener both
 * lead back to refresh, which copies the model's state into the box. SimpleBooleanInput has no
 * model: it reports changes to its callback and takes values through setValue.
 */
#include "form/boolean_inputs.h"

#include "form/bad_input.h"
#include "form/compact_form_field_item.h"
#include "form/theme_stand_in.h"
#include "meta/records/field_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace form {

BooleanInput::BooleanInput(meta::FieldState &fieldState, BooleanInputModel::ChangeCallback onChanged, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_model(new BooleanInputModel(fieldState, std::move(onChanged), this))
{
    setObjectName(QStringLiteral("BooleanInput"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (const auto &error = m_model->errorText()) {
        row->addWidget(badInput(*error, this));
        return;
    }
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("checkBox"));
    row->addWidget(m_box);
    row->addStretch();
    setFocusProxy(m_box);
    // clicked comes from the user and not from setChecked, so refresh cannot loop back here. The
    // refresh after the model call also sets the box back when the model turned the change down.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) {
        m_model->setChecked(checked);
        refresh();
    });
    connect(m_model, &BooleanInputModel::changed, this, &BooleanInput::refresh);
    m_fieldListener = fieldState.addListener([this] { refresh(); });
    refresh();
}

BooleanInput::~BooleanInput()
{
    // The id is still -1 when the constructor stopped at the error text. A registered listener
    // captures this widget, so it has to go before the widget does.
    if (m_fieldListener != -1)
        m_fieldState.removeListener(m_fieldListener);
}

void BooleanInput::refresh()
{
    if (!m_box)
        return;
    // Keeps the box's own signals quiet while the model's state is copied into it.
    const QSignalBlocker blocker(m_box);
    m_box->setChecked(m_model->checked());
    m_box->setEnabled(m_model->enabled());
}

SimpleBooleanInput::SimpleBooleanInput(std::optional<bool> value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_box(new QCheckBox(this))
{
    setObjectName(QStringLiteral("SimpleBooleanInput"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_box);
    row->addStretch();
    m_box->setTristate(false);
    setValue(value);
    connect(m_box, &QCheckBox::stateChanged, this, [onChanged = std::move(onChanged)](int state) {
        if (onChanged)
            onChanged(state == Qt::Checked);
    });
}

void SimpleBooleanInput::setValue(std::optional<bool> value)
{
    // stateChanged also fires for changes made by code; unblocked, the owner's own value would
    // come back to it through onChanged. No value shows as unchecked.
    const QSignalBlocker blocker(m_box);
    m_box->setChecked(value.value_or(false));
}

CustomFormRadioButtonField::CustomFormRadioButtonField(const std::vector<QRadioButton *> &buttons, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomFormRadioButtonField"));
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Adding a button to the layout makes the column its parent.
    for (QRadioButton *button : buttons)
        columnLayout->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CompactFormFieldItem(theme::formFieldItemLabel(QStringLiteral("Role")), column,
                                               {.hideDecoration = true}, nullptr, nullptr, this));
}

} // namespace form

#include "moc_boolean_inputs.cpp"
