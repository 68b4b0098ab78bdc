#pragma once

// The record form: one open record's fields in collapsible groups, in one column or in up to
// two columns per group, with the control buttons above them. Rows are kept by item key
// across refreshes; the rules live in RecordFormState, RecordFormRules and RecordFormLayout.

#include "form/background_drag.h"
#include "form/compact_form_field_item.h"
#include "form/record_form_layout.h"
#include "form/record_form_state.h"

#include <QHash>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLayout;
class QVBoxLayout;
class QWindow;

namespace meta {
class FieldState;
}

namespace form {

// The outline of a sub-group's bar in `box`: only its top-right corner is rounded.
QPainterPath subGroupShape(const QRectF &box);

// The title bar of a sub-group: a filled bar with the name and a line along its bottom.
class BuildSubGroup final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString formId;
        QString name;
        double fontSize = 14;
        // Replaces the name when given (owned).
        QWidget *item = nullptr;
        std::optional<QMargins> margin;
        std::optional<int> height;
    };
    explicit BuildSubGroup(Options options, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_formId;
    QMargins m_margin;
};

// A group header (a bar with the name and an arrow) or a sub-group title (empty while
// collapsed). Tap toggles the group, long press the whole form.
class RecordGroup final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString formId;
        QString name;
        bool expanded = true;
        bool isSubGroup = false;
        bool bottomMargin = false;
        double fontSize = 14;
    };
    RecordGroup(Options options, std::function<void(const QString &formId, const QString &name)> toggle,
                std::function<void()> longPress, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    void setBottomMargin(bool bottomMargin);
    bool expanded() const { return m_options.expanded; }
    bool hovered() const { return m_hovered; }
    // A sub-group title shows nothing while collapsed.
    bool isVisibleRow() const { return !m_options.isSubGroup || m_options.expanded; }
    QColor barColour() const { return m_colour; }
    void toggle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    QColor targetColour() const;
    // The bar's colour moves to the hovered (or plain) colour over 100 ms.
    void setHovered(bool hovered);

    Options m_options;
    std::function<void(const QString &, const QString &)> m_toggle;
    std::function<void()> m_longPress;
    bool m_hovered = false;
    bool m_longPressed = false;
    QColor m_colour;
    QVariantAnimation m_animation;
    QTimer m_pressTimer;
    QPointer<QWidget> m_content;
};

// The menu button of a field's commands; made only when a command is available.
class InputActionBar final : public QWidget {
    Q_OBJECT
public:
    InputActionBar(meta::FieldState &state, bool compactView, QWidget *parent = nullptr);
    // The menu as it opens now (the caller owns it).
    class QMenu *buildMenu();
    // Opens the menu below the button, reaching left over the form from the button's right edge.
    void openMenu();
    // Where a menu of `menu` size opens for the button at `button` (global coordinates): just
    // below it, the right edges aligned, never left of `screen` (the available area).
    static QPoint menuTopLeft(const QRect &button, const QSize &menu, const QRect &screen);

private:
    meta::FieldState &m_state;
};
// The bar of a field, or null when no command is available.
InputActionBar *makeInputActionBar(meta::FieldState &state, bool compactView, QWidget *parent = nullptr);

// The input a field's value type (or custom configuration) gives, or the bad-input view when
// the choice fails. `focusTarget` receives the widget that takes the row's focus (null for
// the kinds without a focus node).
QWidget *buildRecordInput(meta::FieldState &state, QWidget *rowForFocus, QWidget **focusTarget,
                          bool isPreviewDialog, bool *customHidden, QWidget *parent);

// The input the field's value type gives, whatever custom configuration names the field (for a
// custom input that shows the ordinary input with more below it).
QWidget *buildOrdinaryRecordInput(meta::FieldState &state, QWidget *parent);

// One field row: its field state, the label, the input in the field frame, the menu. Empty
// while the field is hidden. The row is itself the field's frame, laid out again in place for
// a new look.
class RecordField final : public CompactFormFieldItem {
    Q_OBJECT
public:
    // `width`, when known, is the width the row will be laid out at: the row lays itself out
    // at that width from the start rather than once more when it is placed.
    RecordField(const meta::Field &field, std::shared_ptr<meta::RecordController> controller, bool forcedReadOnly,
                bool isPreviewDialog, double fontSize, QWidget *parent = nullptr, int width = 0);
    ~RecordField() override;

    meta::FieldState &fieldState() const { return *m_state; }
    // The controller of the open form the row's field belongs to.
    const std::shared_ptr<meta::RecordController> &controller() const { return m_controller; }
    bool isEmptyRow() const { return !m_framed; }
    QWidget *input() const { return m_input; }
    // The widget that takes the row's focus; a text input's painted display makes its editor.
    QWidget *focusTarget() const;
    QWidget *label() const { return m_label; }
    // The frame the label and input are laid out in (the row itself); null while empty.
    const CompactFormFieldItem *frame() const { return m_framed ? this : nullptr; }
    CompactFormFieldItem *frame() { return m_framed ? this : nullptr; }
    InputActionBar *actionBar() const { return m_actionBar; }
    void setForcedReadOnly(bool forced);
    // The row's form is being taken apart: the row follows its field no more (its field state
    // stops listening to the record), and shows what it shows until it goes.
    void stopFollowing();
    // Gives the focus to the input when it has none.
    void focusInput();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Look {
        bool empty = true;
        bool highlighted = false;
        bool readOnly = false;
        bool required = false;
        int colour = 0;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    void stateChanged();
    // `now`: the look just read, when the caller has it.
    void update(std::optional<Look> now = std::nullopt);
    // Whether the row changed: one whose look stays is left as it is.
    bool rebuild(std::optional<Look> now);
    // Shows `next` without a new frame where only the label and highlight change.
    bool updateInPlace(const Look &before, const Look &next);
    // Gives a text input made while its field was read-only the editor of one made editable,
    // once the field is editable.
    void makeTextInputEditable();
    void hideAsEmpty();
    // Asks for the pass below once this turn's changes are over: a change of the field may have
    // made widgets in the row (its input's editor or picker, the label's menu, a new frame),
    // and a widget made joins its window's focus chain at the end. A row not `changed` itself
    // is mended only if a widget joined the chain in it after this call (its input, which
    // follows the field after the row, made a picker anew).
    void wantFocusChainMend(bool changed);
    // Puts the widgets that take the focus in each row asked for back in the row's place in
    // its window's focus chain, in the order a row made now has them (its input's, its menu's,
    // the others'), each part in its present order: Tab goes through the rows as through a
    // form made as they are.
    static void mendFocusChains();

    std::shared_ptr<meta::RecordController> m_controller;
    std::unique_ptr<meta::FieldState> m_state;
    bool m_isPreviewDialog;
    double m_fontSize;
    int m_listener = -1;
    std::optional<Look> m_look;
    // The row shows a frame (its label and input laid out).
    bool m_framed = false;
    QPointer<QWidget> m_input;
    // Looked for again while none: an input made read-only may take the focus once editable.
    mutable QPointer<QWidget> m_focusTarget;
    bool m_inputTakesFocus = false;
    QPointer<QWidget> m_label;
    QPointer<InputActionBar> m_actionBar;
    bool m_customHidden = false;
    bool m_hiddenAsEmpty = false;
    bool m_updateQueued = false;
    bool m_focusChainMendWanted = false;
    // The mend asked for is the whole one (the row changed), else only for widgets made in the
    // row after the last widget its window's chain held at the ask (`m_mendAfter`).
    bool m_wholeMendWanted = false;
    QPointer<QWidget> m_mendAfter;
    bool m_stopped = false;
    // An update runs; the field state changed meanwhile (its input, made in it, may set it).
    bool m_updating = false;
    bool m_changedWhileUpdating = false;
};

// The label view of a field row (null for a field without label).
QWidget *buildRecordLabel(meta::FieldState &state, bool showsChangeIndicator, QWidget *actionBar, QWidget *parent);

// "Preview Form" opens the preview of the record's form configuration; the dialog's library
// installs it. Without one the request is printed.
using FormPreviewOpener = std::function<void(QWidget *context, const QString &title,
                                             const std::optional<miravolt_api::FormConfig> &config,
                                             const miravolt_api::ObjectKey &key)>;
FormPreviewOpener setFormPreviewOpener(FormPreviewOpener opener);

// Qt's scroll area holds the two-finger pan gesture on its viewport for its whole life, and
// while a widget holds a gesture Qt's gesture manager looks at nearly every event sent to any
// widget inside it (each row made, shown, moved, resized, polished and laid out) for the
// gesture's recognizer, which reads only touches. This viewport holds the pan only while a
// touch is down on its window: the window's touch begin reaches the filter before Qt hands the
// touch to the widget under the finger, so the pan starts and scrolls as it would have; the
// viewport lets it go in the turn after the last finger lifts.
class TouchPanWhileTouched final : public QObject {
public:
    explicit TouchPanWhileTouched(QAbstractScrollArea *area);
    // Follows the touches of the window the area is in now (called whenever it shows).
    void followWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    QPointer<QWindow> m_window;
    bool m_touchDown = false;
    bool m_holdsPan = false;
};

// A left-button drag on the area's background (a press no widget inside took: labels, row
// backgrounds, the gaps between groups) scrolls it with the pointer, and one that starts with
// the area at its top and ends a pull lower calls `onPull`; a press and release in place go on
// as they came. Watches the area's viewport, the presses its children pass on; owned by it.
class BackgroundDragScroll final : public QObject {
public:
    BackgroundDragScroll(QAbstractScrollArea *area, std::function<void()> onPull);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    std::function<void()> m_onPull;
    BackgroundDrag m_drag;
};

class RecordForm final : public QScrollArea {
    Q_OBJECT
public:
    RecordForm(std::shared_ptr<FormController> controller, RecordFormInputs inputs = {},
               std::function<void()> requestRebuild = {}, RecordFormState::Services services = {},
               QWidget *parent = nullptr);
    ~RecordForm() override;

    RecordFormState &state() const { return *m_state; }
    // The row of an item key; null while it has none.
    QWidget *row(const QString &key) const { return m_rows.value(key); }
    RecordField *fieldRow(const QString &key) const;
    RecordGroup *groupRow(const QString &key) const;
    int rowCount() const { return int(m_rows.size()); }
    // The visible items are known and every row of them is made and laid out.
    bool complete() const { return m_state->visibleItems() && m_pendingRows == 0 && !m_sliceQueued; }
    // A row of the form that had nothing to show has framed its label and input.
    void rowFramed() { m_rowFramed = true; }
    QWidget *controlButtons() const { return m_controls; }
    QWidget *overlay() const { return m_overlay; }
    // The turning circle at the top of the form while a pull's refresh runs; null before the
    // first pull.
    QWidget *pullSpinner() const { return m_pullSpinner; }
    // The bar above the fields with the message of a reload that failed; null while none did.
    QLabel *refreshFailureBar() const { return m_refreshFailure; }
    // The columns of the multi-column layout at the present width.
    int columns() const { return m_columns; }
    void previewFormConfiguration();
    // Deletes the next `count` rows of a form out of sight that will not show again (its page
    // has closed), so that a large form goes over several turns: from the first call on
    // neither it nor its rows follow the record, and it makes and lays out no row. False once
    // no row was left to delete (the form itself may go now); a form that shows deletes
    // nothing and answers false.
    bool takeApartNextRows(int count);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyVisibleItems();
    // Items drawn as before: the rows are laid out again only when a row framed meanwhile.
    void followShownRows();
    void layoutSlice();
    void layoutSingleColumn(const std::vector<QString> &order);
    void layoutMultiColumn();
    // Whether the rows of `visible` will be higher than the view at the least.
    bool callsForScrollBar(const std::vector<record::FormItemData> &visible) const;
    QWidget *makeRow(std::size_t position, const FormSessionFacts &facts, const RecordFormRules &rules);
    // A row made into a form that has rows (a collapsed group's rows once it opens again) joins
    // the window's focus chain at its end: it is put after the row above it, with its widgets.
    void placeAfterRowAbove(std::size_t position, QWidget *row);
    void showOverlay(bool on);
    void showPullSpinner(bool on);
    void placePullSpinner();
    void showLoadFailure(const std::optional<std::string> &text);
    // Shows the failed reload's message in a bar held above the scrolled fields (so it shows
    // wherever the form is scrolled), or takes the bar away.
    void showRefreshFailure();
    void placeRefreshFailure();
    void buildControls();
    double groupBodyWidth() const;
    // The width a new field row will have once placed; 0 while the form is not shown.
    int rowWidth(const record::FormFieldData &field) const;
    // The parent a new row at `position` is made in: where it will be laid out.
    QWidget *rowParent(std::size_t position);
    // Makes the box of the single column or of the two, in its holder and out of its layout,
    // unless the form has it; true when made.
    bool ensureRowsBox(bool multi);
    // Holds the layouts the rows are laid out in while a change of the record redraws rows, and
    // lets them go once the change's deferred shows and layout requests are taken. Let go at
    // once before anything leaves them (a disabled layout misses a removal).
    void holdLayoutsForRecordChange();
    void releaseHeldLayouts();

    // The pull's circle, as the other pull-to-refresh frames have it.
    static constexpr int pullSpinnerSize = 28;
    static constexpr int pullSpinnerTop = 16;

    std::unique_ptr<RecordFormState> m_state;
    TouchPanWhileTouched *m_touchPan;
    QWidget *m_pullSpinner = nullptr;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    QWidget *m_rowsHolder = nullptr;
    QWidget *m_rowsBox = nullptr;
    QPointer<QWidget> m_controls;
    QPointer<QWidget> m_overlay;
    // The message of a failed load, shown in place of the overlay.
    QPointer<QLabel> m_loadFailure;
    QPointer<QLabel> m_refreshFailure;
    QHash<QString, QWidget *> m_rows;
    // A group's body of the two columns, with the rows (and column count) laid out in it.
    struct Body {
        QPointer<QWidget> widget;
        QStringList laidOut;
    };
    QHash<QString, Body> m_bodies;
    // The header key of the group body of each field key in the two columns, worked out once
    // for the items in `m_order` (not again for each slice of rows).
    QHash<QString, QString> m_bodyKeys;
    std::optional<bool> m_bodyKeysForMultiColumn;
    std::vector<QString> m_order;
    std::vector<QString> m_laidOut;
    int m_pendingRows = 0;
    // Rows of the two columns made since they were last laid out, waiting out of sight.
    int m_waitingRows = 0;
    // The next slice lays the two columns out before it makes rows.
    bool m_layOutFirst = false;
    // A row framed since the visible items were last told.
    bool m_rowFramed = false;
    int m_columns = 1;
    bool m_sliceQueued = false;
    // A slice of rows is being made (its layouts held still).
    bool m_slicing = false;
    // The form is being destroyed: its rows are not laid out again.
    bool m_tearingDown = false;
    // The record controller's listener of the form (told before any row's field state).
    int m_recordListener = -1;
    // The layouts held while a change of the record redraws rows, outermost first.
    std::vector<QPointer<QLayout>> m_heldForChange;
};

} // namespace form
