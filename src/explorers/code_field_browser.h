#pragma once

// The code-field browser: a selector listing the items of one code list (the list cached for
// the id, never waited for; an empty list when nothing is cached), filtered on the items'
// texts. The row of the selected code is marked although only its CodeID is known. The
// record forms' code inputs open it through form::setCodeBrowser (installCodeFieldBrowser).

#include "form/code_inputs.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace lists {
class FilteredListController;
class ListItemTile;
}

namespace explorers {

struct CodeFieldBrowserRules {
    // The filter's keys of an item: its text only.
    static std::vector<QString> keys(const miravolt_api::CodeList &list, int position);
    // "Clear" in place of "Select": no item, or a CodeID below 1.
    static bool selectionIsEmpty(const miravolt_api::CodeList &list, int position);
    // The title shown: the given one, else "Select an item".
    static QString title(const std::optional<QString> &title);
};

// The list inside the browser (rows are item positions of the controller's filtered set).
class CodeListBody final : public QWidget {
    Q_OBJECT
public:
    CodeListBody(std::shared_ptr<const miravolt_api::CodeList> list, lists::FilteredListController *controller,
                 std::int32_t selectedCodeId, std::function<void(QVariant)> onSelect, QWidget *parent = nullptr);
    // The tiles shown, in order.
    std::vector<lists::ListItemTile *> tiles() const;
    std::optional<std::int32_t> selectedCodeId() const { return m_selected; }

private:
    void rebuild();

    std::shared_ptr<const miravolt_api::CodeList> m_list;
    QPointer<lists::FilteredListController> m_controller;
    std::optional<std::int32_t> m_selected;
    std::function<void(QVariant)> m_onSelect;
    QVBoxLayout *m_rows;
};

// The browser for `request`: the item chosen (CodeID 0 after "Clear"), or none when cancelled.
QCoro::Task<std::optional<miravolt_api::CodeListItem>> showCodeFieldListBrowser(form::CodeBrowserRequest request);

void installCodeFieldBrowser();

} // namespace explorers
