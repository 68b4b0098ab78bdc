/*
 * Builds the three-tab selector widget and runs it in a modal dialog as a coroutine. Outcomes
 * travel through callbacks: the pages receive `onSelected`, the title bar's cross receives
 * `onClose`. In the dialog both callbacks finish it, and its `finished` signal resumes the
 * coroutine, which hands back the shared result. The factories behind the first two tabs are
 * process-wide and are read while the widget is constructed, so they have to be installed before
 * that.
 */
#include "lists/object_view_list_with_search.h"

#include "lists/object_selector.h"
#include "meta/runtime/provider.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lists {

namespace {

SelectorTabFactories &tabFactories()
{
    static SelectorTabFactories factories;
    return factories;
}

QWidget *placeholder(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Answers the factories set before, so a caller can put them back later. Widgets already built
// keep their pages, since the factories are read in the constructor.
SelectorTabFactories installSelectorTabFactories(SelectorTabFactories factories)
{
    return std::exchange(tabFactories(), std::move(factories));
}

ObjectViewListWithSearch::ObjectViewListWithSearch(QString title, query::ContextQuery query, RelateAction onSelected,
                                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ObjectViewListWithSearch"));
    meta::provide(this, &m_selection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = primaryTitleBar(QStringLiteral("selectorTitleBar"), 48, this);
    // The unchecked cast relies on `primaryTitleBar` giving the bar a row layout; with another
    // kind of layout it would be undefined behaviour.
    auto *bar = static_cast<QHBoxLayout *>(m_titleBar->layout());
    auto *label = new QLabel(title, m_titleBar);
    label->setObjectName(QStringLiteral("selectorTitle"));
    bar->addWidget(label, 1);
    auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("clear")), Qt::white,
                                          QStringLiteral("Close"), std::move(onClose));
    close->setObjectName(QStringLiteral("selectorClose"));
    bar->addWidget(close);
    layout->addWidget(m_titleBar);
    layout->addSpacing(10);

    m_tabs = new QTabWidget(this);
    // A query without an object type gives None here, and the recent items and the search list
    // then work with None.
    const miravolt_api::ObjectType type = query.objectTypeForContext().value_or(miravolt_api::ObjectType_None);
    const SelectorTabFactories &factories = tabFactories();
    auto addTab = [this](QWidget *page, const char *id, const char *glyph, int size, QColor color, const char *label,
                         const char *tip) {
        page->setObjectName(QString::fromUtf8(id));
        const QPixmap icon = widgets::glyphPixmap(widgets::materialIcon(QString::fromUtf8(glyph)), size, color);
        const int index = m_tabs->addTab(page, QIcon(icon), QString::fromUtf8(label));
        m_tabs->setTabToolTip(index, QString::fromUtf8(tip));
    };
    // The view list gets the whole query, the other two tabs the type alone. `onSelected` is
    // copied into the pages: moving it here would leave the later tabs with an empty callback.
    QWidget *views = factories.viewList ? factories.viewList(query, onSelected, m_tabs)
                                        : placeholder(QStringLiteral("View List"), m_tabs);
    addTab(views, "view_list_tab", "visibility", 20, QColor::fromRgba(0xFF1976D2), "View List ", "View List");
    QWidget *recent = factories.recentItems ? factories.recentItems(type, onSelected, m_tabs)
                                            : placeholder(QStringLiteral("Recent Items"), m_tabs);
    addTab(recent, "recent_items_tab", "history", 15, QColor::fromRgba(0xDD000000), "Recent Items ", "Recent Items");
    query::ContextQueryObjectTypeOptions search;
    search.withoutDefaultCriteria = true;
    // The list gets the same controller that is provided on this widget and that `selection()`
    // answers.
    auto *find = new RelatedObjectRecordListView(query::ContextQuery::forObjectType(type, search), onSelected,
                                                 &m_selection, m_tabs);
    addTab(find, "find_tool_tab", "search", 20, QColor::fromRgba(0xDD000000), "Find Tool ", "Find Tool");
    layout->addWidget(m_tabs, 1);
}

QCoro::Task<SelectionResult<miravolt_api::ObjectKey>> showObjectListSelectorWithSearch(QWidget *context,
                                                                                    query::ContextQuery query,
                                                                                    QString title)
{
    // Starts as cancelled, so an end without a pick needs no code of its own. It is shared because
    // the pick handler, copied into the pages, writes it and the coroutine reads it afterwards.
    auto result = std::make_shared<SelectionResult<miravolt_api::ObjectKey>>(SelectionCancelled{});
    QWidget *window = context ? context->window() : nullptr;
    // Owned by the window when there is one, which may delete it during the wait; the QPointer
    // then turns null.
    QPointer<QDialog> dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("ObjectListSelectorWithSearch"));
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard = dialog;
    // The result is written before `done`, because `done` emits `finished` and the waiting
    // coroutine may read the result from then on.
    RelateAction onSelected = [result, guard](const miravolt_api::ObjectKey &key, const std::string &) {
        *result = SelectionMade<miravolt_api::ObjectKey>{key, QStringLiteral("Select")};
        if (guard)
            guard->done(QDialog::Accepted);
    };
    layout->addWidget(new ObjectViewListWithSearch(std::move(title), std::move(query), onSelected, [guard] {
        if (guard)
            guard->done(QDialog::Rejected);
    }, dialog));
    // As large as the window allows, inside a margin.
    if (window)
        dialog->resize(window->size() - QSize(48, 48));
    // `show` returns at once, unlike `exec`; the waiting is done by the `co_await` while the event
    // loop keeps running.
    dialog->show();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Deletion is deferred because the coroutine may be running inside the dialog's own `finished`
    // signal.
    if (dialog)
        dialog->deleteLater();
    co_return SelectionResult<miravolt_api::ObjectKey>(*result);
}

} // namespace lists

#include "moc_object_view_list_with_search.cpp"
