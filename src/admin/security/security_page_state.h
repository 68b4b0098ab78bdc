#pragma once

// The state of an asset type's "Security" tab: the permission items loaded from the server,
// the user hierarchy shared by every security page, the rows of its users and groups with
// the entries of the record's field "securityPermissions", the two name filters, and the
// write-back of a changed cell into that field. Widget-free.

#include "admin/security/security_permission_rules.h"
#include "meta/results/result.h"
#include "record/hierarchy.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace meta {
class RecordController;
template <typename M>
class ObjectFieldAccessor;
} // namespace meta

namespace admin {

// The user hierarchy of the last security page that loaded it, shared by every page for the
// whole run; each set tells every open page.
class SharedUserHierarchy final : public QObject {
    Q_OBJECT
public:
    const std::optional<record::Hierarchy> &value() const { return m_value; }
    void set(std::optional<record::Hierarchy> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<record::Hierarchy> m_value;
};

SharedUserHierarchy &sharedUserHierarchy();

struct SecurityPageDependencies {
    // KnowledgeBaseService.DescribeEnumeration.
    std::function<QCoro::Task<meta::Result<miravolt_api::DescribeEnumerationResult>>(miravolt_api::DescribeEnumerationRequest)>
        describeEnumeration;
    // The user hierarchy the hierarchy store holds.
    std::function<std::optional<record::Hierarchy>()> cachedUserHierarchy;
    // Loads it from the root "/" (inactive items, no purge); the root becomes the focus.
    // Answers the loaded tree (none when nothing could be had).
    std::function<QCoro::Task<std::optional<record::Hierarchy>>()> loadUserHierarchy;
};

// Over the API client and the hierarchy store.
SecurityPageDependencies defaultSecurityPageDependencies();

class SecurityPageState final : public QObject {
    Q_OBJECT
public:
    SecurityPageState(std::shared_ptr<meta::RecordController> controller, int typeId,
                      SecurityPageDependencies dependencies, QObject *parent = nullptr);
    ~SecurityPageState() override;

    // Starts both loads and reads the field.
    void start();

    // The form has no field "securityPermissions" holding a permission list.
    bool fieldMissing() const { return !m_accessor; }
    bool permissionsLoaded() const { return m_enumeration.has_value(); }
    const std::vector<miravolt_api::EnumerationItem> &items() const { return m_items; }
    const SecurityPermissionTable &table() const { return m_table; }

    // The rows a side shows, by position in its rows.
    const std::vector<std::size_t> &visibleRows(bool groups) const { return groups ? m_visibleGroups : m_visibleUsers; }
    bool searchShown(bool groups) const { return groups ? m_groupSearch : m_userSearch; }
    const std::string &filterText(bool groups) const { return groups ? m_groupFilter : m_userFilter; }
    void setFilterText(bool groups, std::string text);
    // Shows or hides a side's search; hiding it clears its text.
    void toggleSearch(bool groups);

    // The index in items() of a cell's permission; none for an empty cell.
    std::optional<std::size_t> cellItem(bool groups, std::size_t row, PermissionColumn column) const;
    bool cellEnabled(bool groups, std::size_t row) const;
    // The user chose the item at `itemIndex` in a cell (none: nothing chosen).
    void choose(bool groups, std::size_t row, PermissionColumn column, std::optional<std::size_t> itemIndex);

    // Looks the field up when it was missing (the form description loads after the tab);
    // answers whether it was found now.
    bool ensureField();

    // Pull to refresh: the record is loaded again and the field read again.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void startDetached(QCoro::Task<void> task);
    QCoro::Task<void> loadUserHierarchy();
    QCoro::Task<void> loadPermissions();
    void lookUpField();
    void assignStored();
    void build();
    void refilter();

    std::shared_ptr<meta::RecordController> m_controller;
    int m_typeId = 0;
    SecurityPageDependencies m_dependencies;
    std::unique_ptr<meta::ObjectFieldAccessor<miravolt_api::SecurityPermissionList>> m_accessor;
    std::optional<miravolt_api::Enumeration> m_enumeration;
    std::vector<miravolt_api::EnumerationItem> m_items;
    SecurityPermissionTable m_table;
    std::string m_userFilter;
    std::string m_groupFilter;
    bool m_userSearch = false;
    bool m_groupSearch = false;
    std::vector<std::size_t> m_visibleUsers;
    std::vector<std::size_t> m_visibleGroups;
    int m_subscription = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace admin
