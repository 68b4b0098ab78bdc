#pragma once

#include "form/compact_form_field_item_rules.h"
#include "meta/runtime/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;

namespace meta {
class FieldState;
}

namespace form {

class CompactFormFieldItemInput;
class FieldPathPress;

// The frame of one labelled form field: the label above the input, or in a 200-pixel
// column left of it when "Show labels inline" is on; the background of a changed or
// read-only field; the standard frame around the input; the drop-down arrow; and the
// field's path shown when the input is long-pressed. Takes ownership of the views given. In the
// stacked layout an input without a drop-down arrow is held, framed and filled by the item
// itself (one widget fewer in each of a form's many rows); the others sit in an inner part.
// A record form's row is its own frame (`RecordField` derives from this class): a form holds
// hundreds of rows, and each widget costs in making, showing, laying out and destroying it.
class CompactFormFieldItem : public QWidget {
    Q_OBJECT
public:
    using Flags = CompactFormFieldItemRules::Flags;

    CompactFormFieldItem(QWidget *label, QWidget *input, Flags flags, const meta::FieldState *fieldState = nullptr,
                         QWidget *actionBar = nullptr, QWidget *parent = nullptr);
    // A frame with no views yet, for views to be made in it: a view made elsewhere moves in
    // when placed, and each move resolves its fonts and colours again (and polishes it with all
    // its children under the application's style sheet). `place` then lays them out, once.
    explicit CompactFormFieldItem(QWidget *parent);
    // Lays out the label and the input (as the full constructor does); once only.
    void place(QWidget *label, QWidget *input, Flags flags, const meta::FieldState *fieldState = nullptr,
               QWidget *actionBar = nullptr);

    const CompactFormFieldItemRules &rules() const { return m_rules; }
    bool compactView() const { return m_compactView; }
    // The framed inner part; none for the bare input of the compact view, nor for an input the
    // item frames itself.
    CompactFormFieldItemInput *framedInput() const { return m_inner; }
    // The box around the input (framed and filled), in the item's coordinates.
    QRect inputBoxRect() const;
    // The fill of the box; none when it shows the form's background.
    std::optional<QColor> inputBoxFill() const;
    // Whether the frame can show `flags` in place: they differ from the present ones only in
    // the highlight, the read-only fill and the drop-down arrow, not in the frame's other parts
    // (frame, layout).
    bool restylesInPlace(Flags flags, const meta::FieldState *fieldState) const;
    // Shows `flags` and `label` in place of the label, keeping the input where it is (a moved
    // input is polished again with all its children). The label is owned.
    void restyle(QWidget *label, Flags flags, const meta::FieldState *fieldState);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Takes the layout out, for `place` to lay out new views: the views placed before (the
    // input and label given, the boxes made) are left where they are, children of the item and
    // of nothing laid out, and handed to the caller to delete once the new ones are placed (an
    // input kept moves straight from its old box into the new one).
    std::vector<QPointer<QWidget>> takeOut();
    // The views laid out in the item itself: the input and label given, the boxes made.
    const std::vector<QPointer<QWidget>> &placedViews() const { return m_placed; }
    // Whether `place` makes the input the item's focus proxy (as it does unless told otherwise).
    void setProxiesFocus(bool proxies) { m_proxiesFocus = proxies; }

private:
    // Shows or hides the drop-down arrow beside an input the item frames itself, as the rules
    // say: made the first time it shows, in the item, where the inner part would hold it.
    void followArrowHere();

    CompactFormFieldItemRules m_rules;
    QPointer<QWidget> m_label;
    QPointer<QWidget> m_box;
    bool m_compactView;
    QPointer<CompactFormFieldItemInput> m_inner;
    // The input the item frames itself; null when a box holds it.
    QPointer<QWidget> m_framedHere;
    QBoxLayout *m_inset = nullptr;
    // The arrow beside the input framed here (and its column), once a field made read-only
    // without it has turned editable.
    QPointer<QWidget> m_arrowHere;
    QBoxLayout *m_arrowColumnHere = nullptr;
    FieldPathPress *m_press = nullptr;
    bool m_proxiesFocus = true;
    // The views laid out in the item itself (see takeOut).
    std::vector<QPointer<QWidget>> m_placed;
};

// The inner part around the input (the "inputBox"): paints the frame (in a box of its own
// beside an action bar), holds the arrow and the action bar, and turns a long press on the
// input into a snack bar with the field's path.
class CompactFormFieldItemInput final : public QWidget {
    Q_OBJECT
public:
    CompactFormFieldItemInput(const CompactFormFieldItemRules &rules, QWidget *input, QWidget *actionBar,
                              QWidget *parent = nullptr);

    // The frame's fill of `rules`, which differ from the present ones only in it and in whether
    // the drop-down arrow shows (a part made with an arrow hides it, and shows it again).
    void setRules(const CompactFormFieldItemRules &rules);
    bool hasArrow() const { return m_arrow != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CompactFormFieldItemRules m_rules;
    bool m_paintsFrame = false;
    QPointer<QWidget> m_input;
    FieldPathPress *m_press = nullptr;
    QWidget *m_arrow = nullptr;
    QBoxLayout *m_arrowColumn = nullptr;
};

// Turns a long press on an input (or any of its parts) into a snack bar over `owner` with the
// field's path.
class FieldPathPress final : public QObject {
public:
    FieldPathPress(QWidget *owner, QWidget *input, std::function<std::optional<std::string>()> text);
    void show(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);

    QWidget *m_owner;
    std::function<std::optional<std::string>()> m_text;
    meta::Timer m_longPress;
};

} // namespace form
