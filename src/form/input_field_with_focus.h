#pragma once

#include "form/compact_form_field_item.h"

#include <QWidget>

namespace form {

// A labelled input in the standard frame whose area takes the focus when tapped outside
// the input, so that any other focused input loses it.
class InputFieldWithFocus final : public QWidget {
    Q_OBJECT
public:
    InputFieldWithFocus(QWidget *label, QWidget *input, CompactFormFieldItem::Flags flags, QWidget *parent = nullptr);

    CompactFormFieldItem *item() const { return m_item; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    CompactFormFieldItem *m_item;
};

} // namespace form
