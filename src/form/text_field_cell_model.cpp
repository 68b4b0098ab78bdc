/*
 * Decides what the text cell holds and shows, without touching a widget. Edits pass the formatters
 * before the controller keeps them and the owner hears of them. The controller's changed signal is
 * passed on as the model's own, which also reports changes of the label flag, so a view can listen
 * here for both.
 */
#include "form/text_field_cell_model.h"

#include <algorithm>

namespace form {

TextFieldCellModel::TextFieldCellModel(QString initialText, TextFieldCellOptions options, ChangeCallback onChanged,
                                       std::function<void()> onTap, TextEditingController *controller,
                                       std::function<void()> onFocusChange, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged)), m_onTap(std::move(onTap)),
      m_onFocusChange(std::move(onFocusChange)), m_controller(controller ? controller : &m_ownController)
{
    // The text is set before connecting, so the first text raises no changed from the model; a
    // given controller loses its previous text.
    m_controller->setText(initialText);
    connect(m_controller, &TextEditingController::changed, this, &TextFieldCellModel::changed);
}

void TextFieldCellModel::setValue(const QString &text)
{
    if (m_controller->text() != text)
        m_controller->setText(text);
}

void TextFieldCellModel::setInitialText(const QString &text)
{
    // With 5 characters and the caret at 3, fromEnd is 2, so a new text of 7 puts the caret at 5;
    // a text of 1 would give -1 and is clamped to 0.
    const int fromEnd = int(m_controller->text().size()) - m_controller->caret();
    const int caret = std::clamp(int(text.size()) - fromEnd, 0, int(text.size()));
    m_controller->setValue(EditedText::withCaret(text, caret));
}

void TextFieldCellModel::edit(const EditedText &edited)
{
    if (m_options.isReadOnly)
        return;
    TextFormatters formatters = m_options.inputFormatters;
    // The limit goes last so that it counts what the other formatters left.
    if (m_options.maxLength > 0)
        formatters.push_back(lengthLimit(m_options.maxLength));
    const EditedText kept = applyFormatters(formatters, m_controller->value(), edited);
    // Compared before setValue overwrites the old text; a caret move alone is not reported to the
    // owner.
    const bool textChanged = kept.text != m_controller->text();
    m_controller->setValue(kept);
    if (textChanged && m_onChanged)
        m_onChanged(kept.text, [this](const QString &text) { setValue(text); });
}

void TextFieldCellModel::tap()
{
    if (m_onTap)
        m_onTap();
}

TextFieldCellModel::Alignment TextFieldCellModel::alignment() const
{
    if (m_options.isRightAlign && m_options.textCellAndFontWeight &&
        !m_options.textCellAndFontWeight->indentFirstCellInNestedRow)
        return Alignment::Right;
    return m_options.isCenterAlign ? Alignment::Center : Alignment::Left;
}

int TextFieldCellModel::leftPadding() const
{
    const auto &cell = m_options.textCellAndFontWeight;
    return cell && cell->isInsideNestedRow && cell->indentFirstCellInNestedRow ? 15 : 0;
}

QString TextFieldCellModel::counterText() const
{
    if (!counterVisible())
        return {};
    return QStringLiteral("%1/%2").arg(m_controller->text().size()).arg(m_options.maxLength);
}

void TextFieldCellModel::tapLabel()
{
    if (m_options.isReadOnly)
        return;
    m_labelFlag = false;
    // changed goes out before focusRequested so that a view can bring the editor forward before
    // giving it the focus.
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

void TextFieldCellModel::focusChanged(bool focused)
{
    if (m_onFocusChange && !focused)
        m_onFocusChange();
    const bool flag = focused ? false : !m_options.showBorder;
    if (flag != m_labelFlag) {
        m_labelFlag = flag;
        Q_EMIT changed();
    }
}

} // namespace form

#include "moc_text_field_cell_model.cpp"
