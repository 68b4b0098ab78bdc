#pragma once

// The criteria canvas of the filter builder: the field list of the filter's views, a resize
// handle and the canvas, on which conditions and groups are built by drag and drop. The
// canvas draws the controller's tree and calls its operations; the rules are the query
// library's (criterion_canvas_rules.h). A drag carries only the item's id under the MIME
// type `criterionItemMimeType`; targets resolve it against the controller's tree or the
// field condition in flight.

#include "query/pages/view_field_panels.h"
#include "query/view_editor_controller.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QMimeData;
class QVBoxLayout;

namespace query {

inline const QString criterionItemMimeType = QStringLiteral("application/x-miravolt-criterion-item");

// The item a drag names: an item of the controller's tree, or the field condition in flight.
CriterionItemPtr draggedItemOf(const ViewEditorController &controller, const QMimeData *mime);
// Starts a modal drag of `item` from `source`, the image `image` shifted by `offset`.
void startItemDrag(QWidget *source, const CriterionItemPtr &item, const QPixmap &image, QPoint hotSpot);
// The field condition a field line's drag carries until the drag ends.
void setFieldConditionInFlight(CriterionItemPtr item);
// The grip of a drag source (U+F58E): a drag past the start distance runs `onDrag` with the
// handle and the point where it was grabbed.
QWidget *makeDragIcon(std::function<void(QWidget *handle, QPoint at)> onDrag, QWidget *parent);

// A drop zone: "Drop Above", "Drop Below" or (no label) "Drop Here".
class DashedBorderWidget final : public QFrame {
    Q_OBJECT

public:
    DashedBorderWidget(ViewEditorController *controller, const QString &label, HoverState state,
                       std::optional<int> width, QWidget *parent = nullptr);
    QString label() const;
    HoverState hoverState() const { return m_state; }
    void setZoneWidth(std::optional<int> width);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void restyle();

    QPointer<ViewEditorController> m_controller;
    HoverState m_state;
    QLabel *m_label;
    bool m_hovering = false;
};

// A child with, while turned on, the three drop zones around it.
class GroupTargetLayout final : public QWidget {
    Q_OBJECT

public:
    GroupTargetLayout(ViewEditorController *controller, QWidget *child, QWidget *parent = nullptr);
    bool zonesShown() const { return m_zonesShown; }
    void setZonesShown(bool shown);
    DashedBorderWidget *above() const { return m_above; }
    DashedBorderWidget *below() const { return m_below; }
    QWidget *middle() const { return m_middle; }
    std::optional<int> zoneWidth() const { return m_zoneWidth; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();

    QPointer<ViewEditorController> m_controller;
    bool m_zonesShown = false;
    DashedBorderWidget *m_above;
    DashedBorderWidget *m_below;
    QFrame *m_middle;
    QWidget *m_dropHere;
    std::optional<int> m_zoneWidth;
};

class JoinToggleButton final : public QPushButton {
    Q_OBJECT

public:
    JoinToggleButton(const std::string &join, std::function<void()> action, QWidget *parent = nullptr);
    bool isAnd() const { return m_join == "And"; }

private:
    std::string m_join;
};

// One condition or group as drawn on the canvas.
class CriterionItemContainer final : public QWidget {
    Q_OBJECT

public:
    CriterionItemContainer(ViewEditorController *controller, CriterionItemPtr item, QWidget *parent = nullptr);

    const CriterionItemPtr &item() const { return m_item; }
    GroupTargetLayout *target() const { return m_rowTarget ? m_rowTarget : m_groupTarget; }
    JoinToggleButton *joinButton() const { return m_join; }
    QWidget *operatorDropdown() const { return m_operator; }
    // The value inputs shown (0, 1 or 2).
    int valueInputCount() const { return m_inputs; }
    QString queryMessage() const;

    // The drag of this item by its handle: started and ended.
    void dragStarted();
    void dragEnded();
    // A drag over the item (Qt sends no enter or leave events while dragging): the pointer at
    // `at` (the container's coordinates) sets the hovered item and zone; none left the item.
    void dragHover(std::optional<QPoint> at);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateZones();
    QWidget *buildConditionRow();
    QWidget *buildActionButtons(bool group);

    QPointer<ViewEditorController> m_controller;
    CriterionItemPtr m_item;
    bool m_pointerInside = false;
    GroupTargetLayout *m_groupTarget = nullptr;
    GroupTargetLayout *m_rowTarget = nullptr;
    JoinToggleButton *m_join = nullptr;
    QWidget *m_operator = nullptr;
    int m_inputs = 0;
};

// An item with the drop target around it: a drop goes to onDragAccept.
class DraggableCriterionItem final : public QWidget {
    Q_OBJECT

public:
    DraggableCriterionItem(ViewEditorController *controller, CriterionItemPtr item, QWidget *parent = nullptr);
    CriterionItemContainer *container() const { return m_container; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<ViewEditorController> m_controller;
    CriterionItemContainer *m_container;
};

// The root's items in order.
class CriterionEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit CriterionEditorView(ViewEditorController *controller, QWidget *parent = nullptr);
};

// The drop target of the free canvas: a drop there goes to addItem.
class CanvasDropArea final : public QFrame {
    Q_OBJECT

public:
    explicit CanvasDropArea(ViewEditorController *controller, QWidget *parent = nullptr);
    // The empty-canvas text, null while the root has items.
    QLabel *emptyText() const { return m_empty; }
    CriterionEditorView *editorView() const { return m_view; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    QString structure() const;

    QPointer<ViewEditorController> m_controller;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QLabel *m_empty = nullptr;
    CriterionEditorView *m_view = nullptr;
    QString m_structure;
};

class MainEditorView final : public QWidget {
    Q_OBJECT

public:
    MainEditorView(ViewEditorController *controller, ViewFieldType listType, QWidget *parent = nullptr);

    ViewFieldListWidgetForQueryFilter *fieldList() const { return m_fields; }
    CanvasDropArea *canvas() const { return m_canvas; }
    int fieldListWidth() const { return m_fieldListWidth; }
    // A drag of the resize handle by `delta` pixels.
    void resizeFieldList(int delta);

private:
    QPointer<ViewEditorController> m_controller;
    ViewFieldListWidgetForQueryFilter *m_fields;
    CanvasDropArea *m_canvas;
    int m_fieldListWidth;
};

} // namespace query
