/*
 * Holds a builder until the first show event, then runs it once and moves the result into its own
 * layout. The new content is afterwards threaded into the window's focus chain at the holder's
 * position.
 */
#include "pages/deferred_tab_page.h"

#include <QVBoxLayout>

#include <vector>

namespace pages {

DeferredTabPage::DeferredTabPage(Builder build, QWidget *parent) : QWidget(parent), m_build(std::move(build))
{
    setObjectName(QStringLiteral("deferredTabPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

QWidget *DeferredTabPage::build()
{
    if (m_content || !m_build)
        return m_content;
    // The builder is taken out before it runs, so a nested call cannot start a second build. One
    // that returns null is not tried again either.
    const Builder build = std::exchange(m_build, nullptr);
    // A temporary parent: the layout must adopt the content before this goes out of scope, or the
    // content would be destroyed with it.
    QWidget nursery;
    QWidget *content = build(&nursery);
    if (!content)
        return nullptr;
    m_content = content;
    layout()->addWidget(content);
    placeInTabOrder(this, content);
    // Moving to a new parent hides a widget, so a holder already on screen has to show it.
    if (isVisible())
        content->show();
    return content;
}

void DeferredTabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    build();
}

void placeInTabOrder(QWidget *anchor, QWidget *content)
{
    // The last widget that takes the Tab key before the anchor; none: the order stays.
    QWidget *before = anchor->previousInFocusChain();
    // The focus chain is a ring; arriving back at the anchor means no other widget takes Tab.
    while (before != anchor && (before->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        before = before->previousInFocusChain();
    if (before == anchor || content->isAncestorOf(before))
        return;
    // The widgets are collected first because setTabOrder relinks the chain being walked.
    std::vector<QWidget *> order;
    for (QWidget *at = content->nextInFocusChain(); at != content && content->isAncestorOf(at); at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            order.push_back(at);
    if ((content->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
        order.insert(order.begin(), content);
    // Each widget is linked behind the last one placed: with A before the anchor and x, y inside,
    // the order becomes A, x, y.
    for (QWidget *next : order) {
        QWidget::setTabOrder(before, next);
        before = next;
    }
}

} // namespace pages
