#include "shell/views/workstation_tabs.h"

#include "shell/views/shell_views.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/icon_spec.h"
#include "widgets/navigation/navigator.h"
#include "widgets/tabs/new_action_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace shell {

namespace {

const QColor unselectedTab = QColor::fromRgb(0xEE, 0xEE, 0xEE);
const QColor hoveredTab = QColor::fromRgb(0xE3, 0xF2, 0xFD);
constexpr int stripHeight = 36;

QString plainText(const QString &title)
{
    return QTextDocumentFragment::fromHtml(title).toPlainText();
}

widgets::Glyph closeGlyph(char32_t codePoint)
{
    // The Fluent close glyphs are drawn with the Material close icon of this build.
    Q_UNUSED(codePoint);
    return widgets::materialIcon(QStringLiteral("close"));
}

// Sets every header of the strip to the strip's width shared out, within the bounds.
void shareWidth(QWidget *strip, const QList<TabHeader *> &headers)
{
    if (headers.isEmpty())
        return;
    const int width = std::clamp(strip->width() / int(headers.size()), tabHeaderMinWidth, tabHeaderMaxWidth);
    for (TabHeader *header : headers)
        header->setFixedWidth(width);
}

class Strip final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

} // namespace

void closeAllPopups(QWidget *context)
{
    widgets::Navigator *navigator = widgets::Navigator::nearest(context);
    if (!navigator && context && context->window())
        navigator = widgets::Navigator::of(context);
    while (navigator && navigator->canPop() && navigator->pop()) {
    }
}

TabHeader::TabHeader(const Tab &tab, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_key(tab.key), m_selected(selected)
{
    setObjectName(QStringLiteral("tabHeader"));
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tab.semanticLabel.isEmpty() ? tab.title : tab.semanticLabel);
    setMaximumWidth(tabHeaderMaxWidth);
    setFixedHeight(stripHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(6);
    if (tab.icon)
        if (QWidget *icon = widgets::iconWidget(*tab.icon, this)) {
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(icon);
        }
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("tabTitle"));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    m_close = new widgets::IconButton(closeGlyph(tab.closeGlyph), primaryColour(), QString(),
                                      [this] { Q_EMIT closeRequested(m_key); }, 16, this);
    m_close->setObjectName(QStringLiteral("tabCloseButton"));
    row->addWidget(m_close);
    setTitle(tab.title);
    // A new header closes every dialog, popup and pushed page above the first route.
    closeAllPopups(parent);
}

void TabHeader::setTitle(const QString &title)
{
    if (title == m_rawTitle)
        return;
    m_rawTitle = title;
    const QString text = plainText(title);
    m_title->setText(text);
    setToolTip(text);
}

void TabHeader::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QColor TabHeader::background() const
{
    if (m_selected)
        return Qt::white;
    if (isDown())
        return primaryColour();
    return m_hovered ? hoveredTab : unselectedTab;
}

void TabHeader::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TabHeader::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TabHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        // A soft drop shadow under a white tab.
        for (int i = 3; i > 0; --i)
            painter.fillRect(rect().adjusted(-i + 3, i, i - 3, 0), QColor(0, 0, 0, 12 * (4 - i)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect().adjusted(0, 2, 0, -2), 6, 6);
        return;
    }
    painter.fillRect(rect(), background());
    painter.fillRect(QRect(0, height() - 2, width(), 2), primaryColour());
}

TabBody::TabBody(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("tabBody"));
}

TabBody::~TabBody()
{
    while (count() > 0) {
        QWidget *page = widget(0);
        removeWidget(page);
        page->hide();
        page->setParent(nullptr);
    }
}

void TabBody::sync(const std::vector<Tab> &tabs, int focused, bool reordered)
{
    std::unordered_set<const QWidget *> open;
    for (const Tab &tab : tabs)
        open.insert(tab.body.data());
    for (int i = count() - 1; i >= 0; --i)
        if (!open.count(widget(i)))
            removeWidget(widget(i));
    if (count() != int(tabs.size()))
        for (const Tab &tab : tabs)
            if (tab.body && indexOf(tab.body) < 0)
                addWidget(tab.body);
    if (focused < 0 || focused >= int(tabs.size()) || !tabs[std::size_t(focused)].body)
        return;
    QWidget *page = tabs[std::size_t(focused)].body;
    if (reordered)
        if (auto *action = dynamic_cast<widgets::NewActionPage *>(page);
            action && action->isNewAction() && action->newActionObjectType() == miravolt_api::ObjectType_Action)
            action->clearNewAction();
    if (currentWidget() != page)
        setCurrentWidget(page);
}

WorkstationTabView::WorkstationTabView(PageNavigationController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("workstationTabView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // More tabs than fit scroll sideways; the pages keep the view's width.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("tabStripScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *strip = new Strip;
    strip->setObjectName(QStringLiteral("tabStrip"));
    strip->setFixedHeight(stripHeight + 4);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#tabStrip { background: #EEEEEE; }"));
    strip->onResize = [this] { shareWidth(m_scroll->viewport(), headers()); };
    m_strip = strip;
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(4, 4, 4, 0);
    m_stripRow->setSpacing(2);
    m_stripRow->addStretch(1);
    m_scroll->setWidget(m_strip);
    m_scroll->setFixedHeight(stripHeight + 4 + m_scroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(m_scroll);
    m_body = new TabBody(this);
    column->addWidget(m_body, 1);
    if (controller)
        connect(controller, &PageNavigationController::changed, this, &WorkstationTabView::sync);
    sync();
}

QList<TabHeader *> WorkstationTabView::headers() const
{
    QList<TabHeader *> list;
    for (int i = 0; i < m_stripRow->count(); ++i)
        if (auto *header = qobject_cast<TabHeader *>(m_stripRow->itemAt(i)->widget()))
            list.append(header);
    return list;
}

void WorkstationTabView::moveTab(int from, int to)
{
    if (!m_controller)
        return;
    m_reordered = true;
    m_controller->swapElements(from, to);
}

void WorkstationTabView::sync()
{
    if (!m_controller)
        return;
    const std::vector<Tab> &tabs = m_controller->openTabs();
    // The same tabs in the same order (a focus change): only the selection and the titles.
    const QList<TabHeader *> shown = headers();
    if (std::size_t(shown.size()) == tabs.size() &&
        std::equal(tabs.begin(), tabs.end(), shown.begin(),
                   [](const Tab &tab, const TabHeader *header) { return tab.key == header->key(); })) {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            shown[qsizetype(i)]->setTitle(tabs[i].title);
            shown[qsizetype(i)]->setSelected(int(i) == m_controller->focusedIndex());
        }
        if (const int focused = m_controller->focusedIndex(); focused >= 0 && focused < int(shown.size()))
            m_scroll->ensureWidgetVisible(shown[focused], 0, 0);
        m_body->sync(tabs, m_controller->focusedIndex(), m_reordered);
        return;
    }
    std::unordered_map<quint64, TabHeader *> existing;
    for (TabHeader *header : headers()) {
        m_stripRow->removeWidget(header);
        existing.emplace(header->key(), header);
    }
    int position = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Tab &tab = tabs[i];
        const bool selected = int(i) == m_controller->focusedIndex();
        TabHeader *header = nullptr;
        if (auto found = existing.find(tab.key); found != existing.end()) {
            header = found->second;
            existing.erase(found);
            header->setTitle(tab.title);
            header->setSelected(selected);
        } else {
            header = new TabHeader(tab, selected, m_strip);
            const quint64 key = tab.key;
            connect(header, &QAbstractButton::clicked, this, [this, key] {
                if (!m_controller)
                    return;
                const std::vector<Tab> &open = m_controller->openTabs();
                for (std::size_t j = 0; j < open.size(); ++j)
                    if (open[j].key == key)
                        m_controller->changeFocusToIndex(int(j));
            });
            connect(header, &TabHeader::closeRequested, this, [this](quint64 key) {
                if (m_controller)
                    m_controller->handleCloseTab(key);
            });
        }
        m_stripRow->insertWidget(position++, header);
        header->show();
    }
    for (auto &[key, header] : existing) {
        header->hide();
        header->deleteLater();
    }
    shareWidth(m_scroll->viewport(), headers());
    m_body->sync(tabs, m_controller->focusedIndex(), m_reordered);
}

} // namespace shell
