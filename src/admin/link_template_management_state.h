#pragma once

// The state of the link template management page, free of widgets: the templates as last
// loaded, the lock while a delete runs and whether a reload is under way. Loads are not
// serialised: each successful answer replaces the list when it arrives; an answer that comes
// after the state is gone changes nothing.

#include "admin/link_template_rules.h"
#include "admin/link_template_service.h"

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QObject>

#include <vector>

namespace admin {

class LinkTemplateManagementState final : public QObject {
    Q_OBJECT
public:
    using ErrorShower = LinkTemplateErrorShower;

    explicit LinkTemplateManagementState(QObject *parent = nullptr);

    // `linkDefinitionList`: row i of the table is entry i.
    const std::vector<LinkTemplate> &linkDefinitionList() const { return m_list; }
    // `isFormLock`: a delete is under way (the veil is up).
    bool isFormLock() const { return m_formLock; }
    // A reload is under way (the refresh indicator's spinner shows).
    bool reloading() const { return m_reloading > 0; }

    // Sends GetHyperlinks; a success with items replaces the list,
    // anything else keeps the rows shown so far and reports nothing.
    QCoro::Task<void> reload();
    // Starts a reload and returns at once.
    void refresh();
    // Locks, sends DeleteHyperlink with the CustomHyperlinkID of
    // entry `item`, removes the template of that id on success or hands the failure to
    // `showError`, unlocks and reloads. Nothing while locked or for an item out of range.
    QCoro::Task<void> deleteItem(int item, ErrorShower showError);

Q_SIGNALS:
    void changed();

private:
    std::vector<LinkTemplate> m_list;
    bool m_formLock = false;
    int m_reloading = 0;
};

} // namespace admin
