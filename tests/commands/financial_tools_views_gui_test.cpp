// The financial tools' dialogs: the posting preview shows one column per record-set column,
// grouped by the summary columns, and "Post" answers true.
#include "commands/financial_tools_views.h"
#include "commands/views/financial_tools_views.h"

#include "lists/datatable/sf_data_grid_table.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Builds three rows under three columns. The column order (Asset first) differs from the grouping
// order the test asks for, so the header checks can tell a regrouped grid from an untouched one.
miravolt_api::RecordSet previewRows()
{
    miravolt_api::RecordSet set;
    const char *captions[] = {"Asset", "Amount", "Transaction Date"};
    const char *aliases[] = {"AssetDescription", "Amount", "TransactionDate"};
    const miravolt_api::ValueType types[] = {miravolt_api::ValueType_String, miravolt_api::ValueType_Number,
                                             miravolt_api::ValueType_DateTime};
    // The three arrays are parallel: entry i of each describes column i, so a new column needs an
    // entry in all of them and a higher loop bound.
    for (int i = 0; i < 3; ++i) {
        miravolt_api::RecordColumn &column = *set.add_columns();
        column.set_caption(captions[i]);
        column.set_alias(aliases[i]);
        column.set_valuetype(types[i]);
        column.set_index(i);
    }
    // 2.5 appears twice on purpose: grouping these three rows by amount gives two groups, 2.5 with
    // two rows and 1234.5 with one.
    const std::pair<const char *, double> rows[] = {{"Pump station", 2.5}, {"Reservoir", 1234.5}, {"Pipe main", 2.5}};
    for (const auto &[asset, amount] : rows) {
        miravolt_api::RecordRow &row = *set.add_rows();
        // Cells carry no column name, so they must be added in the order of the columns above.
        row.add_columns()->set_stringvalue(asset);
        row.add_columns()->set_numbervalue(amount);
        row.add_columns()->mutable_datetimevalue()->set_seconds(1709260200);
    }
    return set;
}

class FinancialToolsViewsGuiTest : public ::testing::Test {
protected:
    // The initializer saves the current views before the body installs the ones under test; the
    // destructor puts them back so that later tests are unaffected.
    FinancialToolsViewsGuiTest() : m_previous(commands::FinancialToolsViews::current())
    {
        commands::installFinancialToolsViews();
        page.resize(1000, 700);
        navigator = new widgets::Navigator(&page);
        navigator->resize(1000, 700);
        base = new QLabel(QStringLiteral("Post Transactions"));
        navigator->push(base);
        page.show();
        testing_support::processPendingEvents();
    }
    ~FinancialToolsViewsGuiTest() override { commands::FinancialToolsViews::install(m_previous); }

    // Searches the whole page by exact caption, skipping hidden buttons, and returns null when
    // nothing matches.
    QAbstractButton *button(const QString &caption)
    {
        for (QAbstractButton *b : page.findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == caption)
                return b;
        return nullptr;
    }

    QWidget page;
    widgets::Navigator *navigator;
    QLabel *base;

private:
    commands::FinancialToolsViews m_previous;
};

TEST_F(FinancialToolsViewsGuiTest, ThePreviewGroupsByTheSummaryColumnsAndPostAnswersTrue)
{
    // The task is kept rather than run to its end here, because its answer depends on the click
    // below. The grouping columns are named by caption ("Transaction Date"), not by alias
    // ("TransactionDate").
    QCoro::Task<bool> asking = commands::FinancialToolsViews::current().previewDialog(
        base, {.recordSet = std::make_shared<const miravolt_api::RecordSet>(previewRows()),
               .groupingColumns = {"Amount", "Transaction Date"}});
    lists::datatable::SFDataGridTable *grid = nullptr;
    // The condition also assigns grid, which stays null if the wait ends without a match; the
    // assertion below catches that.
    testing_support::waitFor([&] { return (grid = page.findChild<lists::datatable::SFDataGridTable *>("previewGrid")) != nullptr; });
    ASSERT_TRUE(grid && grid->groupedModel());
    QWidget *dialog = page.findChild<QWidget *>(QStringLiteral("previewDialog"));
    ASSERT_TRUE(dialog);
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Preview"));
    // With the page at its 700 pixel height, this expects 560.
    EXPECT_EQ(grid->parentWidget()->height(), int(page.window()->height() * 0.8));
    const QAbstractItemModel *model = grid->groupedModel();
    EXPECT_EQ(model->columnCount(), 3);
    // Grouping columns come first, in the order requested, and the remaining column follows.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Amount"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Transaction Date"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Asset"));
    EXPECT_EQ(model->rowCount(), 2) << "two amounts at the first level";
    ASSERT_TRUE(button(QStringLiteral("Cancel")));
    QAbstractButton *post = button(QStringLiteral("Post"));
    ASSERT_TRUE(post);
    if (QTreeView *tree = grid->groupedView())
        tree->expandAll();
    testing_support::saveScreenshot(&page, QStringLiteral("financial_tools_preview"));
    // The click has to come before runTask, which needs the dialog's answer to finish.
    QTest::mouseClick(post, Qt::LeftButton);
    EXPECT_TRUE(testing_support::runTask(std::move(asking)));
}

} // namespace
