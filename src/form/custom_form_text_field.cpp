/*
 * Builds a labelled, framed text field: a text cell with an 8-pixel margin around it, handed to a
 * form field item together with the label. Everything is wired in the constructor, and from then
 * on the edits the cell reports go straight to the caller's callback.
 */
#include "form/custom_form_text_field.h"

#include "form/compact_form_field_item.h"
#include "form/text_field_cell.h"
#include "form/theme_stand_in.h"

#include <QVBoxLayout>

namespace form {

CustomFormTextField::CustomFormTextField(const QString &label, const QString &initialText,
                                         std::function<void(const QString &)> onChanged, KeyboardType keyboardType,
                                         bool readOnly, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomFormTextField"));
    TextFieldCellOptions options;
    options.isReadOnly = readOnly;
    if (keyboardType == KeyboardType::EmailAddress)
        options.inputFormatters.push_back(emailAddressOnly());
    auto *padded = new QWidget;
    auto *paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(8, 8, 8, 8);
    // The closure drops the cell's second argument and tests the callback on each report, since
    // calling an empty std::function throws.
    m_cell = new BuildTextFieldCell(
        keyboardType,
        [onChanged = std::move(onChanged)](const QString &text, const auto &) {
            if (onChanged)
                onChanged(text);
        },
        [] {}, initialText, options, nullptr, {}, padded);
    m_cell->setObjectName(QStringLiteral("text_field_cell"));
    paddedLayout->addWidget(m_cell);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CompactFormFieldItem(theme::formFieldItemLabel(label), padded,
                                               CompactFormFieldItem::Flags{.readOnly = readOnly}, nullptr, nullptr,
                                               this));
    // Focus asked for on the outer widget lands in the cell.
    setFocusProxy(m_cell);
}

} // namespace form

#include "moc_custom_form_text_field.cpp"
