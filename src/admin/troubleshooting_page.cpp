/*
 * Lays out a title, two repair buttons, a table of label and value texts and a row of development
 * buttons. The table is filled from troubleShootingRows when the page opens and again at each
 * change of the session store, which also decides whether the development buttons show. Clearing
 * data asks first, then runs as a detached coroutine that holds the page by a guarded pointer, so
 * the page may close at any point without stopping the work.
 */
#include "admin/troubleshooting_page.h"

#include "api/signin/session_store.h"
#include "shell/start_up.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {
namespace {

// A free function taking the pointer by value, so its frame does not depend on the page. If the
// page is already gone, the data is still cleared, but no error is shown and no signal sent.
QCoro::Task<void> clearCachedDataReporting(QPointer<TroubleShootingPage> page)
{
    const meta::FailurePtr failure = co_await clearUnsavedWorkAndDownloadedFiles();
    if (!page)
        co_return;
    if (failure)
        co_await widgets::showError(page.data(), failure);
    // Tested a second time because the page may have been closed while the error was on display.
    // The signal follows a failure as well as a success, so it marks the end and not the outcome.
    if (page)
        Q_EMIT page->cachedDataCleared();
}

} // namespace

// The folders are looked up once here and reused by each rebuild; just the arguments and the
// session are read afresh.
TroubleShootingPage::TroubleShootingPage(QWidget *parent)
    : QWidget(parent), m_folders(platformTroubleShootingFolders()), m_table(nullptr), m_developmentButtons(nullptr)
{
    setObjectName(QStringLiteral("TroubleShootingPage"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    auto *bar = new QLabel(QStringLiteral("Troubleshooting"), this);
    bar->setObjectName(QStringLiteral("troubleShootingTitle"));
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setStyleSheet(QStringLiteral("background: %1; color: %2; font-size: 18px;")
                           .arg(theme.newAppbarBackgroundColor().name(), theme.newAppbarTextColor().name()));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(new widgets::BuildButton(QStringLiteral("Restore Device Defaults"), [this] { resetSettings(); }),
                      0, Qt::AlignHCenter);
    column->addWidget(new widgets::BuildButton(QStringLiteral("Clear Unsaved Work and Downloaded Files"),
                                               [this] { clearCachedData(); }),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *table = new QWidget(content);
    table->setObjectName(QStringLiteral("troubleShootingTable"));
    m_table = new QGridLayout(table);
    m_table->setHorizontalSpacing(24);
    column->addWidget(table, 0, Qt::AlignHCenter);

    // Shown to the maker's staff with features in development on; they carry no action.
    m_developmentButtons = new QWidget(content);
    auto *development = new QHBoxLayout(m_developmentButtons);
    development->addWidget(new widgets::BuildButton(QStringLiteral("Backup"), {}));
    development->addWidget(new widgets::BuildButton(QStringLiteral("Restore"), {}));
    column->addWidget(m_developmentButtons, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea(this);
    // Lets the content take the full width of the view, so the column is centred in the page and
    // not merely in its own minimum size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of content, which was made without a parent.
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);

    // The first filling needs both m_table and m_developmentButtons, so it comes after they are
    // built. Without it the table would stay empty until the session next changed.
    rebuildTroubleShootingTable();
    connect(&api::sessionStore(), &api::SessionStore::changed, this, &TroubleShootingPage::rebuildTroubleShootingTable);
}

void TroubleShootingPage::rebuildTroubleShootingTable()
{
    // takeAt hands over the layout item but not its widget, so each is deleted, the widget first
    // because it is reached through the item. Always taking index 0 works as the remaining items
    // move up.
    while (QLayoutItem *item = m_table->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const api::SessionModel &session = api::sessionStore().model();
    int row = 0;
    for (const auto &[label, value] : troubleShootingRows(m_folders, shell::programArgs(), session)) {
        auto *labelCell = new QLabel(label);
        auto *valueCell = new QLabel(value);
        // Lets the user mark and copy a value, by mouse or keyboard.
        valueCell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        valueCell->setObjectName(QStringLiteral("troubleShootingValue"));
        m_table->addWidget(labelCell, row, 0);
        m_table->addWidget(valueCell, row, 1);
        ++row;
    }
    m_developmentButtons->setVisible(showTroubleShootingDevelopmentButtons(session));
}

std::vector<std::pair<QString, QString>> TroubleShootingPage::shownRows() const
{
    std::vector<std::pair<QString, QString>> rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QLayoutItem *label = m_table->itemAtPosition(row, 0);
        QLayoutItem *value = m_table->itemAtPosition(row, 1);
        // itemAtPosition gives null for a cell without an item, so incomplete rows are left out.
        // The casts below hold because rebuildTroubleShootingTable puts nothing but QLabel into
        // the grid; another kind of widget there would break them.
        if (label && value)
            rows.emplace_back(static_cast<QLabel *>(label->widget())->text(),
                              static_cast<QLabel *>(value->widget())->text());
    }
    return rows;
}

// Acts without a question, unlike clearCachedData.
void TroubleShootingPage::resetSettings()
{
    restoreDeviceDefaults();
}

void TroubleShootingPage::clearCachedData()
{
    // The dialog's action may run after the page is destroyed, so it captures this guarded pointer
    // and not the page itself.
    QPointer<TroubleShootingPage> page(this);
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Cancel"), [] {}},
                       {QStringLiteral("Clear Data"), [page] { shell::runDetached(clearCachedDataReporting(page)); }}};
    // Returns before the user has answered; cachedDataCleared tells when a chosen clearing has
    // ended.
    shell::runDetached(widgets::displayOptions(this, QStringLiteral("Clear Unsaved Work, Downloaded Files and Data?"),
                                               std::move(options)));
}

} // namespace admin

#include "moc_troubleshooting_page.cpp"
