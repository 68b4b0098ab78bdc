#pragma once

// The filter bar's editor of find conditions outside workstation mode: a frameless dialog
// anchored to the window's bottom edge, 85 % of its height, editing its own list of the bar's
// conditions. The condition objects are shared: edits inside a condition reach the bar at
// once, even when the sheet is cancelled; only "Apply" hands the sheet's list back.

#include "lists/simple_condition.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace lists {

class RecordDataSource;

class BuildFilterBottomSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr double heightShare = 0.85;

    using ApplyCallback = std::function<void(std::vector<SimpleConditionPtr>)>;

    BuildFilterBottomSheet(std::shared_ptr<RecordDataSource> dataSource, std::vector<SimpleConditionPtr> conditions,
                           ApplyCallback onApply, QWidget *window);

    const std::vector<SimpleConditionPtr> &conditions() const { return m_conditions; }
    const std::optional<std::string> &context() const { return m_context; }

    void addCondition();
    void removeCondition(int index);
    void clearConditions();
    void applyConditions();
    // Builds the middle again from the sheet's list.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void anchor();
    QWidget *conditionCard(int index);
    void requestRebuild();

    std::shared_ptr<RecordDataSource> m_dataSource;
    std::vector<SimpleConditionPtr> m_conditions;
    ApplyCallback m_onApply;
    std::optional<std::string> m_context;
    QVBoxLayout *m_middle;
    QWidget *m_content = nullptr;
    bool m_rebuildPending = false;
};

} // namespace lists
