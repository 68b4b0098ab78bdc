#pragma once

// The dialog of mapped items: the items found at a tapped point ("Select an item", a row
// opens its object), or the items to confirm with ticks, "Cancel" and a primary button. Its
// rules (SelectedMapItemsRules) hold no widgets; SelectedMapItemsView shows them.

#include "map/geometry/mapped_item.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lists {
template <typename T>
class SelectionController;
}

namespace map {

using SelectedMapItemsCallback = std::function<void(bool confirmed, const std::vector<MappedItemPtr> &items)>;

struct SelectedMapItemsOptions {
    SelectedMapItemsCallback callBack;
    bool isMultiSelect = false;
    std::optional<QString> primaryButtonText;
    std::optional<QString> title;
};

class SelectedMapItemsRules {
public:
    SelectedMapItemsRules(std::vector<MappedItemPtr> items, SelectedMapItemsOptions options);
    ~SelectedMapItemsRules();

    const std::vector<MappedItemPtr> &items() const { return m_items; }
    QString title() const;
    QString primaryButtonText() const;
    bool showsCheckBoxes() const { return m_options.isMultiSelect; }
    bool hasButtonBar() const { return m_options.isMultiSelect && bool(m_options.callBack); }
    // In multi-select mode: every item's key, selected at the start.
    lists::SelectionController<miravolt_api::ObjectKey> *selection() const { return m_selection.get(); }

    // "This is an estimated location of this Asset" (Action, Defect; "object" otherwise), only
    // for an estimated location.
    static std::optional<QString> estimateNote(const MappedItem &item);
    // The base size, 496 × 518 in landscape and 330 × 518 otherwise, times the text scale
    // capped at 1.3.
    static QSizeF dialogSize(bool landscape, double textScale);
    // The content's widest: the screen width less 80, at most 700, at least 100.
    static int maximumContentWidth(double screenWidth);

    // The buttons: "Cancel" passes every item with false; the primary one the selected items,
    // in order, with true.
    void cancel() const;
    void confirm() const;

private:
    std::vector<MappedItemPtr> m_items;
    SelectedMapItemsOptions m_options;
    std::unique_ptr<lists::SelectionController<miravolt_api::ObjectKey>> m_selection;
};

class SelectedMapItemsView final : public QWidget {
    Q_OBJECT

public:
    SelectedMapItemsView(std::vector<MappedItemPtr> items, SelectedMapItemsOptions options, bool workstation,
        QWidget *parent = nullptr);
    ~SelectedMapItemsView() override;

    const SelectedMapItemsRules &rules() const { return *m_rules; }
    // Where a tapped row's object opens once the view has closed: the map beneath the dialog.
    // Without one a row opens nothing.
    void setOpenContext(QWidget *context) { m_openContext = context; }

Q_SIGNALS:
    // A button or the close button ended the view.
    void closeRequested();

private:
    std::unique_ptr<SelectedMapItemsRules> m_rules;
    QPointer<QWidget> m_openContext;
    struct Rows;
    std::unique_ptr<Rows> m_rows;
};

// Shows the items in a dialog on the window of `context`; completes when it closes. Without
// items it shows nothing and completes at once.
QCoro::Task<void> showSelectedMapItems(QWidget *context, std::vector<MappedItemPtr> items,
    SelectedMapItemsOptions options = {});

} // namespace map
