// The asset's overall condition: derived from the condition attributes of the asset's
// attribute set and shown read-only until the condition is set by hand.
#include "custom_fields/asset_overall_condition_input.h"

#include "custom_fields/asset_overall_condition_input_state.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/code_inputs.h"
#include "widgets/display/loadable_text_field.h"

#include <QApplication>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

Configuration newAssetOverallConditionInput()
{
    return {.id = "asset_overall_condition",
        .readOnly = [](const meta::Record *record) { return !currentTrue(record, "ManCalcCnd"); },
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Condition")}};
}

AssetOverallConditionInput::AssetOverallConditionInput(meta::FieldState &fieldState, record::CodeFieldService codes,
                                                       QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("AssetOverallConditionInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_state = new AssetOverallConditionInputState(fieldState, std::move(codes), this);
    // The state reports from inside the field state's notification, when no input may bind
    // to the field state: the shown input follows once the notification is over.
    connect(m_state, &AssetOverallConditionInputState::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

AssetOverallConditionInput::~AssetOverallConditionInput()
{
    // The inputs bound to the field state go before the state stops listening.
    delete m_shown;
    delete m_state;
}

void AssetOverallConditionInput::refresh()
{
    const AssetOverallConditionInputState::Shown shown = m_state->shown();
    if (shown.manual && m_shown && m_shownManual)
        return;
    // Leaving the derived text for the code input (or back) drops the focus the field had.
    QWidget *focused = QApplication::focusWidget();
    if (focused && (focused == this || isAncestorOf(focused)) && shown.manual != m_shownManual)
        focused->clearFocus();
    QWidget *next = nullptr;
    if (shown.manual) {
        next = new form::CodeIdInput(m_fieldState, this);
    } else {
        widgets::LoadableTextFieldState text;
        text.text = shown.text;
        text.unset = shown.dimmed;
        text.loading = shown.loading;
        std::function<void()> reload;
        if (shown.longPressReloads)
            reload = [state = QPointer<AssetOverallConditionInputState>(m_state)] {
                if (state)
                    state->reload();
            };
        next = new widgets::LoadableTextField(text, std::move(reload), false, this);
    }
    if (m_shown) {
        layout()->replaceWidget(m_shown, next);
        m_shown->hide();
        m_shown->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_shown = next;
    m_shownManual = shown.manual;
    setFocusProxy(shown.manual ? next : nullptr);
    setFocusPolicy(shown.manual ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace custom_fields

#include "moc_asset_overall_condition_input.cpp"
