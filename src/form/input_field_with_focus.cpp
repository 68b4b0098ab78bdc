/*
 * Puts a label and an input into one framed item that fills the widget, and lets the widget itself
 * hold the focus when a press reaches it.
 */
#include "form/input_field_with_focus.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace form {

InputFieldWithFocus::InputFieldWithFocus(QWidget *label, QWidget *input, CompactFormFieldItem::Flags flags,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InputFieldWithFocus"));
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_item = new CompactFormFieldItem(label, input, flags, nullptr, nullptr, this);
    layout->addWidget(m_item);
}

void InputFieldWithFocus::mousePressEvent(QMouseEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Accepting the press stops it from travelling on to the parent widget.
    event->accept();
}

} // namespace form

#include "moc_input_field_with_focus.cpp"
