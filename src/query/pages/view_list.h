#pragma once

// The saved views of one list context in a drop-down and, once one is chosen, its records.
// While loading and for an empty answer it says "No views for <Context>"; after a failed
// load it shows the failure's text.

#include "query/view_manager_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace query {

class ViewList final : public QWidget {
    Q_OBJECT

public:
    using Relate = std::function<void(const miravolt_api::ObjectKey &key, const QString &text)>;

    ViewList(miravolt_api::ListFiltersQuery query, Relate relate = {}, QWidget *parent = nullptr);

    // The query of the chosen view; none before a choice.
    std::optional<ContextQuery> getQuery() const;
    // Loads the views again (pull to refresh).
    QCoro::Task<void> reload();

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<void> load(bool fresh);
    void showViews(const meta::FutureValueState<std::vector<miravolt_api::Filter>> &state);
    void choose(int index);

    miravolt_api::ListFiltersQuery m_query;
    Relate m_relate;
    std::vector<miravolt_api::Filter> m_views;
    std::optional<miravolt_api::Filter> m_selected;
    QVBoxLayout *m_column;
    QLabel *m_status;
    QComboBox *m_dropDown;
    QWidget *m_records = nullptr;
};

} // namespace query
