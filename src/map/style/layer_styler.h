#pragma once

// The style picker: the dialog in which the user edits one map Style of a record field, with
// the line, icon and shape pages over one working copy, "Confirm" and "Cancel".

#include "form/style_picker.h"
#include "lists/selection_result.h"
#include "map/style/style_models.h"

#include <QCoroTask>
#include <QDialog>

#include <memory>

class QStackedWidget;
class QTabBar;

namespace widgets {
class ButtonsBar;
}

namespace map {

class IconStyler;
class LineStyler;
class ShapeStyler;

using StyleSelection = lists::SelectionResult<miravolt_api::Style>;

// The field, its initial and present style, the presentation and the object type.
using PickerOptions = form::StylePickerRequest;

// The picker's content: title bar, tab bar, the pages and the button bar.
class Picker final : public QWidget {
    Q_OBJECT
public:
    Picker(PickerOptions options, std::function<void(std::optional<StyleSelection>)> onClose, QWidget *parent = nullptr);

    const miravolt_api::Style &workingStyle() const { return m_holder.style(); }
    bool iconPicker() const { return m_iconPicker; }
    QTabBar *tabBar() const { return m_tabBar; }
    QStackedWidget *pages() const { return m_pages; }
    LineStyler *lineStyler() const { return m_line; }
    IconStyler *iconStyler() const { return m_icon; }
    ShapeStyler *shapeStyler() const { return m_shape; }
    widgets::ButtonsBar *buttons() const { return m_buttons; }
    QWidget *closeButton() const { return m_close; }
    QString title() const;

    void confirm();
    void cancel();

private:
    PickerOptions m_options;
    std::function<void(std::optional<StyleSelection>)> m_onClose;
    StyleHolder m_holder;
    bool m_iconPicker;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    LineStyler *m_line = nullptr;
    IconStyler *m_icon = nullptr;
    ShapeStyler *m_shape = nullptr;
    widgets::ButtonsBar *m_buttons = nullptr;
    QWidget *m_close = nullptr;
    QWidget *m_titleLabel = nullptr;
};

// The modal layer over the window: in the floating form the picker in a box with round corners
// (a tap beside it closes it without a result), else the picker over the whole window.
class StylePickerDialog final : public QDialog {
    Q_OBJECT
public:
    StylePickerDialog(QWidget *window, PickerOptions options);

    Picker *picker() const { return m_picker; }
    QWidget *box() const { return m_box; }
    bool floating() const { return m_floating; }
    const std::optional<StyleSelection> &result() const { return m_result; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QWidget *m_window;
    bool m_floating;
    QWidget *m_box;
    Picker *m_picker;
    std::optional<StyleSelection> m_result;
};

// The open style picker of a window; null when none shows.
StylePickerDialog *openStylePickerDialog(QWidget *window);

struct LayerStyler {
    // Opens the picker on the window of `context` and completes with the result it was closed
    // with, "Cancel" when it closed without one.
    static QCoro::Task<StyleSelection> layerPicker(QWidget *context, std::shared_ptr<const meta::FormAttribute> formAttribute,
                                                   miravolt_api::Style initialStyle, bool isSelectorDialog,
                                                   miravolt_api::ObjectType objectType, miravolt_api::Style style);
};

// Installs the picker and the shape and composite previews into the record form's style input.
void installStylePicker();

} // namespace map
