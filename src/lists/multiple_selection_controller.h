#pragma once

// The selection and paging state of the list on screen, provided by a list page (and by the
// selector dialogs) to every view below it: the keys ticked for a multi-object command, the
// key a command must use for each, the server page and whether one is being fetched, and the
// current page's query, saved filter, record set and object type.

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lists {

class MultipleSelectionController : public QObject {
    Q_OBJECT

public:
    explicit MultipleSelectionController(QObject *parent = nullptr);
    static std::unique_ptr<MultipleSelectionController> forType(miravolt_api::ObjectType type);

    const std::vector<miravolt_api::ObjectKey> &selectedObjectKeys() const { return m_selected; }
    int currentPage() const { return m_currentPage; }
    bool openInNewMode() const { return m_openInNewMode; }
    bool isPaginating() const { return m_isPaginating; }
    const std::optional<miravolt_api::FindQuery> &currentPageFindQuery() const { return m_findQuery; }
    const std::optional<miravolt_api::Filter> &filter() const { return m_filter; }
    const std::shared_ptr<const miravolt_api::RecordSet> &recordSet() const { return m_recordSet; }
    miravolt_api::ObjectType currentPageObjectType() const { return m_objectType; }
    QObject *listContext() const { return m_listContext; }

    void setCurrentPageFindQuery(std::optional<miravolt_api::FindQuery> query);
    void setFilter(std::optional<miravolt_api::Filter> filter);
    void setIsPaginating(bool paginating);
    void setRecordSet(std::shared_ptr<const miravolt_api::RecordSet> recordSet);
    void setCurrentPageObjectType(miravolt_api::ObjectType type);
    // The list view that shows the selection; not notified.
    void setListContext(QObject *context) { m_listContext = context; }

    // With `reset`: page 1, not paginating. Without: paginating, the next page.
    void updatePageNumber(bool reset = false);
    void toggleOpenInNewMode();
    // Goes back to `page` (a page fetch that failed).
    void setCurrentPage(int page);

    // Ticks or unticks the row: the key held is `objectKey2` when given, else `objectKey`,
    // and it maps to `objectKey` for the commands. With `isSelectAll` a ticked row stays
    // ticked (and nobody is told).
    void addRemoveObjectKeysOnSelection(const miravolt_api::ObjectKey &objectKey,
                                        const std::optional<miravolt_api::ObjectKey> &objectKey2 = std::nullopt,
                                        bool isSelectAll = false);
    // Whether a ticked key has the target's type and the same text id, or (when not both
    // carry a text) the same integer id. Keys of a time stamp alone never match.
    bool isSelected(const miravolt_api::ObjectKey &objectKey,
                    const std::optional<miravolt_api::ObjectKey> &objectKey2 = std::nullopt) const;
    void removeSelectedKeys(const std::vector<miravolt_api::ObjectKey> &keys);
    void clearListOnDispose();
    // Each ticked key replaced by the key the commands use for it, in selection order.
    std::vector<miravolt_api::ObjectKey> getApiKeysForSelection() const;
    // "[12, 15]"; "[]" without a selection.
    std::string stringContainingSelectedObjectIDs() const;
    // The type of the first ticked key; else the current page's type, Asset for None.
    miravolt_api::ObjectType initializeObjectType() const;
    // The saved filter's name; "" without one.
    std::string title() const;
    int currentPageFilterID() const;

Q_SIGNALS:
    void changed();

private:
    void removeAt(std::size_t position);

    std::vector<miravolt_api::ObjectKey> m_selected;
    // The serialised form of each ticked key, for its position and its command key.
    std::unordered_map<std::string, miravolt_api::ObjectKey> m_apiObjectKeys;
    QPointer<QObject> m_listContext;
    std::optional<miravolt_api::FindQuery> m_findQuery;
    int m_currentPage = 1;
    bool m_openInNewMode = false;
    std::optional<miravolt_api::Filter> m_filter;
    bool m_isPaginating = false;
    std::shared_ptr<const miravolt_api::RecordSet> m_recordSet;
    miravolt_api::ObjectType m_objectType = miravolt_api::ObjectType_None;
};

} // namespace lists
