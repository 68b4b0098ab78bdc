/*
 * Builds the tabbed editor in which a filter's views, criteria and SQL are worked on and the rows
 * of the last run are shown. The controller holds the filter's state, while a QuerySqlSync object
 * gets callbacks to read and replace the text, rebuild the tabs and deliver records. The SQL lives
 * in one document owned by the editor, so it survives when tab pages are thrown away and rebuilt.
 * Text and controller changes are both forwarded to the sync object, which must exist before the
 * first buildTabs() because that asks it whether a result has been seen.
 */
#include "query/pages/query_filter_editor_view.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/record_data_source.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "query/pages/criteria_canvas.h"
#include "query/pages/view_field_panels.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"

#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace query {

namespace {

// The SQL and result ids have no case here and serve as their own titles.
QString tabTitle(const QString &id)
{
    if (id == viewAndFieldsTab)
        return QStringLiteral("View and Fields");
    if (id == criteriaTab)
        return QStringLiteral("Criteria");
    return id;
}

widgets::Glyph tabGlyph(const QString &id)
{
    if (id == sqlTab)
        return widgets::fontAwesomeGlyph(0xF002);
    if (id == resultTab)
        return widgets::fontAwesomeGlyph(0xF682);
    return widgets::materialIcon(QStringLiteral("visibility"));
}

int tabIconSize(const QString &id)
{
    return id == resultTab ? 16 : 14;
}

// The content, dimmed and closed to input while the filter is read-only.
QWidget *shownContent(QWidget *content, bool readOnly)
{
    // Disabling the page disables its child widgets too, so single controls need no read-only
    // handling here. The widget takes ownership of the effect.
    if (readOnly) {
        auto *dim = new QGraphicsOpacityEffect(content);
        dim->setOpacity(0.5);
        content->setGraphicsEffect(dim);
        content->setEnabled(false);
    }
    return content;
}

} // namespace

SqlEditorView::SqlEditorView(ViewEditorController *controller, QTextDocument *text, QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("sqlEditor"));
    setDocument(text);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEnabled(controller->selectedViewFields.empty());
    // SQL written from the output fields is the server's: shown, not edited.
    connect(controller, &ViewEditorController::changed, this, [this, controller] {
        // This editor is itself the page that shownContent disables. Setting the enabled state
        // while read-only would open it again whenever no output field is selected.
        if (!controller->readOnly())
            setEnabled(controller->selectedViewFields.empty());
    });
    // The returned task is not awaited; a QCoro task starts at once and runs on without its
    // handle.
    if (!controller->selectedViewFields.empty())
        controller->getSqlForQuery(false);
}

QueryFilterEditorView::QueryFilterEditorView(ViewEditorController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_text(new QTextDocument(this)), m_column(new QVBoxLayout)
{
    // QPlainTextEdit works only with a document that has this layout, so it is set before an SQL
    // editor is attached.
    m_text->setDocumentLayout(new QPlainTextDocumentLayout(m_text));
    meta::provide<lists::QueryFilterEditor>(this, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("queryFilterEditorCard"));
    card->setStyleSheet(QStringLiteral("#queryFilterEditorCard { border: 1px solid #215389; }"));
    card->setLayout(m_column);
    outer->addWidget(card);
    // Takes 79% of the usable screen height less 5, but at least 200: a height of 1040 gives 821 -
    // 5 = 816.
    if (const QScreen *screen = this->screen())
        setMinimumHeight(std::max(200, int(screen->availableGeometry().height() * 0.79) - 5));

    QuerySqlSync::View view;
    view.text = [this] { return m_text->toPlainText(); };
    view.replaceText = [this](const QString &text) {
        m_text->setPlainText(text);
        // setPlainText leaves the cursor at the start, so it is moved to the end. The pointer
        // clears itself when a rebuild deletes the editor, and then just the document is updated.
        if (m_sqlEditor) {
            QTextCursor cursor = m_sqlEditor->textCursor();
            cursor.movePosition(QTextCursor::End);
            m_sqlEditor->setTextCursor(cursor);
        }
    };
    view.rebuildTabs = [this] { buildTabs(); };
    view.recordSetChanged = [this](const std::optional<miravolt_api::RecordSet> &records) {
        if (!records) {
            // The tab stays, empty.
            m_result.reset();
            replaceContent(resultTab, true);
            return;
        }
        m_result = lists::RecordDataSource::create(*records);
        qDebug().noquote() << QStringLiteral("Count : ") + QString::number(m_result->count());
        // The jump waits a frame and finds the tab by id at that time; showTab does nothing if the
        // result tab is not offered.
        QPointer<QueryFilterEditorView> self(this);
        meta::afterFrame(this, [self] {
            if (self)
                self->showTab(resultTab);
        });
    };
    m_sync = std::make_unique<QuerySqlSync>(controller, std::move(view));

    buildTabs();
    m_text->setPlainText(m_sync->initialText());
    // Connected after the initial text is set, so that loading it is not taken for an edit.
    connect(m_text, &QTextDocument::contentsChanged, this, [this] {
        if (m_sync)
            m_sync->onSqlTextChanged();
    });
    m_fieldListKey = fieldListKey();
    connect(controller, &ViewEditorController::changed, this, [this] {
        if (m_sync)
            m_sync->onControllerChanged();
        // A new category or attribute set: the field lists are made anew.
        if (m_controller && fieldListKey() != m_fieldListKey) {
            // Stored before the page is rebuilt, so a change signalled during the rebuild does not
            // start another one.
            m_fieldListKey = fieldListKey();
            replaceContent(viewAndFieldsTab);
        }
    });
    meta::afterFrame(this, [this] {
        if (m_sync)
            m_sync->applyStoredSql();
    });
}

// The document is a child object and is destroyed after the members, so it and the controller are
// disconnected before the sync object their handlers use goes away.
QueryFilterEditorView::~QueryFilterEditorView()
{
    m_text->disconnect(this);
    if (m_controller)
        m_controller->disconnect(this);
    m_sync.reset();
}

// Joins the three ids that decide which fields are listed: 7, 12 and 0 give "7:12:0". The colons
// keep 1 and 23 apart from 12 and 3.
QString QueryFilterEditorView::fieldListKey() const
{
    if (!m_controller)
        return {};
    return QString::number(m_controller->selectedCategoryID()) + u':' + QString::number(m_controller->assetAttributeID()) +
           u':' + QString::number(m_controller->inspectionAttributeID());
}

void QueryFilterEditorView::replaceContent(const QString &id, bool empty)
{
    const auto at = std::find(m_tabIds.begin(), m_tabIds.end(), id);
    if (!m_pages || !m_controller || at == m_tabIds.end())
        return;
    const int index = int(at - m_tabIds.begin());
    QWidget *old = m_pages->widget(index);
    QWidget *content = empty ? new QWidget(m_pages) : buildContent(id, m_pages);
    // Inserting at the same index pushes the old page one place up, so page order keeps matching
    // m_tabIds.
    m_pages->insertWidget(index, shownContent(content, m_controller->readOnly()));
    m_pages->removeWidget(old);
    old->hide();
    // Deletion is deferred because the call can come from a signal raised inside the old page.
    // removeWidget does not delete it, so this is needed to free it.
    old->deleteLater();
    // Inserting and removing pages can move the stack's current index, so it is taken again from
    // the tab controller.
    if (m_tabController)
        m_pages->setCurrentIndex(m_tabController->index());
}

std::vector<QString> QueryFilterEditorView::tabIds() const
{
    return m_tabIds;
}

int QueryFilterEditorView::currentTab() const
{
    return m_tabController ? m_tabController->index() : -1;
}

void QueryFilterEditorView::showTab(const QString &id)
{
    const auto at = std::find(m_tabIds.begin(), m_tabIds.end(), id);
    if (at != m_tabIds.end() && m_tabController)
        m_tabController->animateTo(int(at - m_tabIds.begin()));
}

QWidget *QueryFilterEditorView::currentContent() const
{
    return m_pages ? m_pages->currentWidget() : nullptr;
}

QString QueryFilterEditorView::sqlText() const
{
    return m_text->toPlainText();
}

bool QueryFilterEditorView::hasSelectedViewFields() const
{
    return m_controller && !m_controller->selectedViewFields.empty();
}

// Not a coroutine itself: it passes on the controller's task, or calls a small coroutine on the
// spot to get one that yields false.
QCoro::Task<bool> QueryFilterEditorView::getSqlForQuery(bool isFromRunSql)
{
    if (!m_controller)
        return []() -> QCoro::Task<bool> { co_return false; }();
    return m_controller->getSqlForQuery(isFromRunSql);
}

void QueryFilterEditorView::buildTabs()
{
    if (!m_controller)
        return;
    // The current tab is remembered by id, because its index can shift when the set of tabs
    // changes.
    const QString previous = currentTab() >= 0 && currentTab() < int(m_tabIds.size())
                                 ? m_tabIds[std::size_t(currentTab())]
                                 : QString();
    m_tabIds = queryEditorTabs(isEditorsVisible(*m_controller), m_sync->resultSeen());
    // The bar and the pages go before the tab controller they work with. These are QPointers, so
    // they read as null until reassigned below.
    delete m_bar;
    delete m_pages;
    delete m_tabController;
    m_tabController = new widgets::TabController(int(m_tabIds.size()), 0, this);
    m_pages = new QStackedWidget(this);
    std::vector<widgets::TabPage> pages;
    const bool readOnly = m_controller->readOnly();
    for (const QString &id : m_tabIds) {
        widgets::TabPage page;
        page.id = id;
        page.title = tabTitle(id);
        page.icon = [id](QWidget *parent) -> QWidget * {
            return new widgets::GlyphIcon(tabGlyph(id), tabIconSize(id), QColor(), parent);
        };
        page.titleWidget = [id](QWidget *parent) -> QWidget * { return new QLabel(tabTitle(id), parent); };
        pages.push_back(page);
        m_pages->addWidget(shownContent(buildContent(id, m_pages), readOnly));
    }
    m_bar = new widgets::TabBar2(pages, m_tabController, {}, false, this);
    m_column->addWidget(m_bar);
    m_column->addWidget(m_pages, 1);
    // The pages are the connection's context, so it ends when a rebuild deletes them.
    connect(m_tabController, &widgets::TabController::changed, m_pages, [this] {
        if (m_pages && m_tabController)
            m_pages->setCurrentIndex(m_tabController->index());
    });
    // The tab shown before stays shown while it is still offered.
    const auto kept = std::find(m_tabIds.begin(), m_tabIds.end(), previous);
    if (kept != m_tabIds.end())
        m_tabController->setIndex(int(kept - m_tabIds.begin()));
    // Needed when the kept tab has index 0: the tab controller starts there and may have no change
    // to report.
    m_pages->setCurrentIndex(m_tabController->index());
}

// Builds a fresh widget per call and keeps no page state, apart from noting the SQL editor so that
// replaceText can reach it. An id that matches none of the first three is treated as the result.
QWidget *QueryFilterEditorView::buildContent(const QString &id, QWidget *parent)
{
    ViewEditorController *controller = m_controller;
    if (id == viewAndFieldsTab) {
        auto *row = new QWidget(parent);
        auto *layout = new QHBoxLayout(row);
        layout->addWidget(
            new ViewFieldListWidgetForQueryFilter(controller, ViewFieldType::AVAILABLE,
                                                  QStringLiteral("Available Views"), false, row),
            1);
        layout->addWidget(
            new ViewFieldListWidgetForQueryFilter(controller, ViewFieldType::SELECTED, QStringLiteral("Selected Views"),
                                                  true, row),
            1);
        layout->addWidget(new SelectedFieldsPanel(controller, std::string(), row), 1);
        return row;
    }
    if (id == criteriaTab)
        return new MainEditorView(controller, ViewFieldType::SELECTED, parent);
    if (id == sqlTab) {
        m_sqlEditor = new SqlEditorView(controller, m_text, parent);
        return m_sqlEditor;
    }
    // The result: the rows of the last run, never loaded or paged through the placeholder
    // query it is shown with.
    if (!m_result)
        return new QWidget(parent);
    if (controller->isFilterLoading()) {
        // A range of 0 to 0 makes Qt show a busy indicator without a percentage.
        auto *busy = new QProgressBar(parent);
        busy->setRange(0, 0);
        return busy;
    }
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *filter = new lists::FilteredListController({}, holder);
    auto *selection = new lists::MultipleSelectionController(holder);
    lists::ObjectListOptions options;
    options.query = ContextQuery({.filterID = 1, .withoutDefaultCriteria = true});
    lists::ObjectListPager::PageFetcher noPages = [](int) -> QCoro::Task<meta::Result<miravolt_api::FindResult>> {
        co_return meta::Result<miravolt_api::FindResult>::empty();
    };
    layout->addWidget(new lists::ObjectList(m_result, filter, selection, noPages, options, holder));
    return holder;
}

} // namespace query

#include "moc_query_filter_editor_view.cpp"
