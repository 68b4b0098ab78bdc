#include "query/views/selector_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace query {

namespace {

constexpr int rowRole = Qt::UserRole;

} // namespace

SelectorDialog::SelectorDialog(SelectorDialogRequest request, QWidget *parent)
    : QDialog(parent), m_request(std::move(request)), m_search(new QLineEdit(this)), m_list(new QListWidget(this)),
      m_select(nullptr)
{
    setObjectName(QStringLiteral("selectorDialog"));
    setWindowTitle(m_request.title);
    m_search->setObjectName(QStringLiteral("selectorSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_list->setObjectName(QStringLiteral("selectorRows"));
    m_list->setUniformItemSizes(true);
    for (int i = 0; i < int(m_request.rows.size()); ++i) {
        const SelectorRow &row = m_request.rows[std::size_t(i)];
        auto *item = new QListWidgetItem(row.subtitle.isEmpty() ? row.title : row.title + u'\n' + row.subtitle);
        item->setData(rowRole, i);
        item->setSizeHint(QSize(0, m_request.rowHeight));
        m_list->addItem(item);
        if (m_request.selectedRow == i)
            m_list->setCurrentItem(item);
    }
    auto *buttons = new QDialogButtonBox(this);
    m_select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    m_select->setObjectName(QStringLiteral("selectorSelect"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("selectorCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &SelectorDialog::applySearch);
    connect(m_list, &QListWidget::currentItemChanged, this, &SelectorDialog::refreshSelectButton);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_select->isEnabled())
            accept();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(520, 560);
    refreshSelectButton();
}

std::optional<int> SelectorDialog::chosenRow() const
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || item->isHidden())
        return std::nullopt;
    const int row = item->data(rowRole).toInt();
    if (m_request.isEmptySelection && m_request.isEmptySelection(row))
        return std::nullopt;
    return row;
}

void SelectorDialog::applySearch(const QString &text)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const SelectorRow &row = m_request.rows[std::size_t(item->data(rowRole).toInt())];
        item->setHidden(!text.isEmpty() && !row.searchText.contains(text, Qt::CaseInsensitive));
    }
    refreshSelectButton();
}

void SelectorDialog::refreshSelectButton()
{
    m_select->setEnabled(chosenRow().has_value());
}

QCoro::Task<std::optional<int>> showSelectorDialogDefault(QWidget *parent, SelectorDialogRequest request)
{
    QPointer<SelectorDialog> dialog = new SelectorDialog(std::move(request), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<int> chosen = outcome == QDialog::Accepted ? dialog->chosenRow() : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

} // namespace query

#include "moc_selector_dialog.cpp"
