#include "query/views/view_field_selector.h"

#include "api/signin/session_store.h"
#include "query/view_fields.h"
#include "query/views/views_dependencies.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace query {

namespace {

QString displayText(const miravolt_api::ViewField &field)
{
    return QString::fromStdString(fieldDisplayText(field));
}

} // namespace

ViewFieldSelector::ViewFieldSelector(FieldCriterionHolder *holder, Callback onChanged,
                                     std::optional<std::string> selectedPath, std::string context, Options options,
                                     QWidget *parent)
    : QWidget(parent), m_holder(holder), m_onChanged(std::move(onChanged)), m_selectedPath(std::move(selectedPath)),
      m_context(std::move(context)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("viewFieldSelector"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.isLiveSearch) {
        m_dropDown = new QComboBox(this);
        m_dropDown->setObjectName(QStringLiteral("viewFieldDropDown"));
        m_dropDown->setPlaceholderText(m_options.hint);
        m_dropDown->setEnabled(false);
        layout->addWidget(m_dropDown);
        connect(m_dropDown, &QComboBox::activated, this, [this](int index) {
            const int row = m_dropDown->itemData(index).toInt();
            if (row >= 0 && row < int(m_fields.size()) && m_onChanged)
                m_onChanged(m_fields[std::size_t(row)]);
        });
    } else {
        m_box = new QPushButton(this);
        m_box->setObjectName(QStringLiteral("viewFieldBox"));
        m_box->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
        m_box->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
        layout->addWidget(m_box);
        connect(m_box, &QPushButton::clicked, this, [this] { openBrowser(); });
    }
    refresh();
    load();
}

QCoro::Task<void> ViewFieldSelector::load()
{
    QPointer<ViewFieldSelector> self(this);
    const auto state = co_await viewFieldsValue(m_context).stateWithValue();
    if (!self)
        co_return;
    if (state->value())
        self->onLoaded(*state->value());
    Q_EMIT self->loaded();
}

void ViewFieldSelector::onLoaded(const miravolt_api::ViewContext &context)
{
    m_fields.assign(context.viewfields().begin(), context.viewfields().end());
    if (m_options.isLiveSearch)
        m_fields = filterLiveSearchViewFields(m_fields);
    sortViewFields(m_fields);
    refresh();

    if (m_options.isLiveSearch) {
        // The drop-down reports the field it shows when the condition has none yet.
        const std::optional<miravolt_api::ViewField> shown = shownField(m_fields, m_selectedPath);
        const bool noField = !m_holder || !m_holder->state().viewField() ||
                             m_holder->state().valueType() == miravolt_api::ValueType_Unknown;
        const bool firstField = !m_selectedPath || m_selectedPath->empty();
        if (shown && (firstField || noField) && m_onChanged)
            m_onChanged(*shown);
        return;
    }
    if (const std::optional<miravolt_api::ViewField> restored = restoredField(context, m_selectedPath);
        restored && m_onChanged)
        m_onChanged(*restored);
}

void ViewFieldSelector::setSelectedPath(std::optional<std::string> selectedPath)
{
    if (selectedPath == m_selectedPath)
        return;
    m_selectedPath = std::move(selectedPath);
    refresh();
}

void ViewFieldSelector::refresh()
{
    const std::optional<miravolt_api::ViewField> shown = shownField(m_fields, m_selectedPath);
    const QString text = shown ? displayText(*shown) : QString();
    if (m_box) {
        m_box->setText(text.isEmpty() ? m_options.hint : text);
        m_box->setToolTip(m_options.decorated
                              ? (shown ? QString::fromStdString(shown->objectattribute().caption()) : m_options.hint)
                              : QString());
        return;
    }
    m_dropDown->clear();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_dropDown->addItem(displayText(m_fields[i]), int(i));
        m_dropDown->setItemData(int(i), displayText(m_fields[i]), Qt::ToolTipRole);
    }
    m_dropDown->setEnabled(!m_fields.empty());
    if (shown) {
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].contextpath() == shown->contextpath())
                m_dropDown->setCurrentIndex(int(i));
        }
        m_dropDown->setToolTip(QString::fromStdString(shown->objectattribute().caption()));
    }
}

QCoro::Task<void> ViewFieldSelector::openBrowser()
{
    QPointer<ViewFieldSelector> self(this);
    const meta::Result<miravolt_api::ViewContext> result = co_await getViewFields(m_context);
    if (!self || result.isFailure() || !result.value())
        co_return;
    miravolt_api::ViewContext loaded = *result.value();
    sortViewFields(*loaded.mutable_viewfields());
    const miravolt_api::ViewContext offered = filterViewContext(loaded);

    const bool showPaths = api::sessionStore().model().showFeaturesInDevelopment();
    SelectorDialogRequest request;
    request.title = QStringLiteral("Select a Field");
    request.rowHeight = viewFieldRowHeight();
    for (int i = 0; i < offered.viewfields_size(); ++i) {
        const miravolt_api::ViewField &field = offered.viewfields(i);
        request.rows.push_back({displayText(field), showPaths ? QString::fromStdString(field.contextpath()) : QString(),
                                displayText(field)});
        if (self->m_selectedPath && field.contextpath() == *self->m_selectedPath && !request.selectedRow)
            request.selectedRow = i;
    }
    request.isEmptySelection = [offered](int row) { return isEmptyFieldSelection(offered.viewfields(row)); };

    const std::optional<int> chosen = co_await ViewsDependencies::current().showSelectorDialog(self, std::move(request));
    if (!self || !chosen || *chosen < 0 || *chosen >= offered.viewfields_size())
        co_return;
    if (self->m_onChanged)
        self->m_onChanged(offered.viewfields(*chosen));
}

} // namespace query

#include "moc_view_field_selector.cpp"
