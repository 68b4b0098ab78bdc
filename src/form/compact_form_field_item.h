#pragma once

#include "form/compact_form_field_item_rules.h"
#include "meta/runtime/clock.h"

#include <QPointer>
#include <QWidget>

namespace meta {
class FieldState;
}

namespace form {

class CompactFormFieldItemInput;

// The frame of one labelled form field: the label above the input, or in a 200-pixel
// column left of it when "Show labels inline" is on; the background of a changed or
// read-only field; the standard frame around the input; the drop-down arrow; and the
// field's path shown when the input is long-pressed. Takes ownership of the views given.
class CompactFormFieldItem final : public QWidget {
    Q_OBJECT
public:
    using Flags = CompactFormFieldItemRules::Flags;

    CompactFormFieldItem(QWidget *label, QWidget *input, Flags flags, const meta::FieldState *fieldState = nullptr,
                         QWidget *actionBar = nullptr, QWidget *parent = nullptr);

    const CompactFormFieldItemRules &rules() const { return m_rules; }
    bool compactView() const { return m_compactView; }
    // The framed inner part; none for the bare input of the compact view.
    CompactFormFieldItemInput *framedInput() const { return m_inner; }
    // Whether the frame can show `flags` in place: they differ from the present ones only in
    // the highlight and the read-only fill, not in the frame's parts (arrow, frame, layout).
    bool restylesInPlace(Flags flags, const meta::FieldState *fieldState) const;
    // Shows `flags` and `label` in place of the label, keeping the input where it is (a moved
    // input is polished again with all its children). The label is owned.
    void restyle(QWidget *label, Flags flags, const meta::FieldState *fieldState);

private:
    CompactFormFieldItemRules m_rules;
    QPointer<QWidget> m_label;
    QPointer<QWidget> m_box;
    bool m_compactView;
    QPointer<CompactFormFieldItemInput> m_inner;
};

// The inner part around the input (the "inputBox"): paints the frame (in a box of its own
// beside an action bar), holds the arrow and the action bar, and turns a long press on the
// input into a snack bar with the field's path.
class CompactFormFieldItemInput final : public QWidget {
    Q_OBJECT
public:
    CompactFormFieldItemInput(const CompactFormFieldItemRules &rules, QWidget *input, QWidget *actionBar,
                              QWidget *parent = nullptr);

    // Shows `text` in a snack bar in place of the current one.
    void showTooltip(const QString &text);
    // The frame's fill of `rules`, which differ from the present ones only in it.
    void setRules(const CompactFormFieldItemRules &rules);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watch(QObject *object);

    CompactFormFieldItemRules m_rules;
    bool m_paintsFrame = false;
    QPointer<QWidget> m_input;
    meta::Timer m_longPress;
};

} // namespace form
