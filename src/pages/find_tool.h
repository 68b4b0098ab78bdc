#pragma once

// The find panel: an object type, one condition (field, operator, value) and "Find", which
// opens the list of the matches (or hands the query to its host).

#include "query/context_query.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace query {
class FieldCriterionHolder;
class ObjectCriterionPanel;
}

namespace widgets {
class ButtonsBar;
}

namespace pages {

class FindTool final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Searches only this type, without a type choice.
        std::optional<miravolt_api::ObjectType> objectType;
        // Receives the tool's context and the query in place of the list being opened (and
        // of the query being stored).
        std::function<void(QWidget *context, const query::ContextQuery &query)> onShowList;
    };

    explicit FindTool(Options options = {}, QWidget *parent = nullptr);

    query::FieldCriterionHolder *holder() const { return m_holder; }
    const std::vector<miravolt_api::ObjectType> &types() const { return m_types; }
    // The type drop-down, or null when the tool searches one fixed type.
    QWidget *typeDropdown() const { return m_typeDropdown; }
    query::ObjectCriterionPanel *criterionPanel() const { return m_panel; }
    widgets::ButtonsBar *buttonsBar() const { return m_buttons; }
    bool findEnabled() const;

    // What "Find" does.
    void find();

private:
    QCoro::Task<void> restoreLastFindQuery();
    void refresh();

    Options m_options;
    std::vector<miravolt_api::ObjectType> m_types;
    query::FieldCriterionHolder *m_holder;
    QVBoxLayout *m_column;
    QWidget *m_typeDropdown = nullptr;
    query::ObjectCriterionPanel *m_panel = nullptr;
    widgets::ButtonsBar *m_buttons = nullptr;
};

} // namespace pages
