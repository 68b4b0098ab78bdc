#pragma once

// The cards of the narrow list, painted by one delegate: a header with the check boxes, the
// bold title (at most 5 lines), the object type icon, the optional id and the dimmed
// subtitles (at most 3 lines each), and the expander; when the row is expanded, a summary
// table of its other fields. A tap on the header opens the object, a long press (held 500 ms)
// toggles its selection, a long press on the subtitles copies the object's link. Selection
// and expansion live in the controllers only, so a repainted card always shows their state.

#include "lists/list_item_tile.h"
#include "lists/object_list_item_rules.h"
#include "lists/selection_controller.h"

#include "meta/keys/record_key.h"
#include "meta/runtime/clock.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;

namespace lists {

// The text broken into lines of `width`, at most `maxLines`, the last one cut with an ellipsis.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines);
// The number of lines `wrapLines` gives.
int wrappedLineCount(const QString &text, const QFont &font, int width, int maxLines);

class MultipleSelectionController;
class ObjectListRowModel;

struct ExpandableObjectListItemOptions {
    SelectionController<miravolt_api::ObjectKey> *selectionController = nullptr;
    // Without one no card expands, and a 45-high space stands for the expander.
    SelectionController<miravolt_api::ObjectKey> *expansionController = nullptr;
    // Close the current page or dialog before opening; hides the multi-select box.
    bool closeBeforeOpen = false;
    // Opens a tapped object (online) in place of closing the navigation and showing it from
    // the list: for a list in a window of its own, whose page lies beneath it.
    std::function<void(const std::string &title, const meta::RecordKey &key)> showObject;
    bool showSelectionCheckBox = false;
    bool canOpenRecordObject = true;
    // Selector lists: each row is the compact selector-style row (a tap toggles its selection).
    bool selectorStyle = false;
};

class ExpandableObjectListItem final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int expanderSize = 45;

    // The parts of one card, in the card's coordinates.
    struct Geometry {
        QRect header;
        QRect multiSelectBox;
        QRect selectionBox;
        QRect title;
        QRect subtitles;
        QRect expander;
        QRect summary;
    };

    // `rows` gives each shown row its data-source row number and the data source.
    ExpandableObjectListItem(QAbstractItemView *view, ObjectListRowModel *rows, ExpandableObjectListItemOptions options);
    ~ExpandableObjectListItem() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    Geometry geometry(const QRect &rect, int row) const;

    // What the gestures do, by data-source row number.
    bool canOpen(int row) const;
    bool canExpand(int row) const;
    bool isExpanded(int row) const;
    bool isSelected(int row) const;
    void open(int row);
    void toggleExpanded(int row);
    void toggleSelected(int row);
    void toggleMultiSelection(int row);
    void toggleSelectionBox(int row);
    void copyLink(int row);

private:
    struct Card;
    // The card of `row`; its fields (read from every cell of the row) only `withFields`: the
    // size of a card that is not expanded does not depend on them.
    Card card(int row, bool withFields = true) const;
    bool isExpanded(const Card &card) const;
    Geometry geometry(const QRect &rect, const Card &card) const;
    // The selector-style row of `row`.
    ListItemTileContent selectorContent(int row) const;
    void rowChanged(int row);
    bool insideObjectPage() const;

    QPointer<QAbstractItemView> m_view;
    ObjectListRowModel *m_rows;
    ExpandableObjectListItemOptions m_options;
    int m_selectionSubscription = 0;
    int m_expansionSubscription = 0;
    std::optional<int> m_expandedRow;
    // The press being held: its row and whether it began on the subtitles.
    meta::Timer m_hold;
    int m_pressedRow = -1;
    bool m_pressOnSubtitles = false;
    bool m_longPressed = false;
};

} // namespace lists
