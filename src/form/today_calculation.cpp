/*
 * Checks a typed relative date when its editor loses focus and reports it only if it is valid.
 * TodayCalculation holds the rule and needs no widget; TodayCalculationInput hands it the
 * controller's text and acts on the outcome: nothing for blank text, the change callback for a
 * match, a warning dialog otherwise. The filter callback is separate and follows the controller's
 * changes, valid or not.
 */
#include "form/today_calculation.h"

#include "form/simple_text_editing_input.h"

#include "meta/results/err.h"
#include "widgets/dialogs/common_dialog.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace form {

bool TodayCalculation::matches(const QString &text)
{
    // Sign and number form one optional group: "today", "TODAY+7" and "today - 30" match, "today+"
    // and "today 7" do not. Blanks before "today" do not match either, so validate() trims first.
    static const QRegularExpression pattern(QStringLiteral("^today(\\s*(\\+|\\-)\\s*\\d+)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

TodayCalculation::Result TodayCalculation::validate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {Outcome::Ignored, trimmed};
    return {matches(trimmed) ? Outcome::Accepted : Outcome::Invalid, trimmed};
}

QString TodayCalculation::errorTitle()
{
    return QStringLiteral("Error");
}

meta::FailurePtr TodayCalculation::errorResult()
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "Invalid date format.\nPlease try again.");
}

TodayCalculationInput::TodayCalculationInput(const QString &text, std::function<void(const QString &)> onChanged,
                                             std::function<void()> onFilterEdited, QWidget *parent)
    : QWidget(parent), m_controller(text), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("TodayCalculationInput"));
    connect(&m_controller, &TextEditingController::changed, this, [onFilterEdited = std::move(onFilterEdited)] {
        if (onFilterEdited)
            onFilterEdited();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new SimpleTextEditingInput(m_controller, {.valueType = miravolt_api::ValueType_String},
                                          SimpleTextEditingInput::Options{.singleLine = true}, this);
    layout->addWidget(m_editor);
    // Focus given to this wrapper passes to the editor, whose focusChanged signal starts the
    // check.
    setFocusProxy(m_editor);
    connect(m_editor, &SimpleTextEditingInput::focusChanged, this, [this](bool focused) {
        if (!focused)
            focusLost();
    });
}

void TodayCalculationInput::focusLost()
{
    const TodayCalculation::Result result = TodayCalculation::validate(m_controller.text());
    switch (result.outcome) {
    case TodayCalculation::Outcome::Ignored:
        return;
    case TodayCalculation::Outcome::Accepted:
        // The trimmed text replaces the typed one before it is reported, so the editor shows what
        // the callback receives.
        m_controller.setText(result.text);
        if (m_onChanged)
            m_onChanged(result.text);
        return;
    case TodayCalculation::Outcome::Invalid:
        // The rejected text stays in the editor and m_onChanged is not called.
        widgets::displayCommonDialog(this, TodayCalculation::errorTitle(), TodayCalculation::errorResult(),
                                     widgets::DialogType::warning, {.actions = {{QStringLiteral("OK"), {}}}});
        return;
    }
}

} // namespace form

#include "moc_today_calculation.cpp"
