/*
 * Builds the content for a refreshable view without a value, a grey message stacked with an empty
 * list or that list alone, and reports whether the current API host is connected.
 */
#include "widgets/display/refresh_status.h"

#include "api/network/network_status.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedLayout>
#include <QWidget>

namespace widgets {

QWidget *refreshStatusMessage(const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("refreshStatus"));
    auto *stack = new QStackedLayout(box);
    // StackAll keeps the list visible behind the label; the default mode would show one of them
    // alone.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("statusText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(20, 3, 20, 3);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF9E9E9E));
    label->setPalette(palette);
    stack->addWidget(label);
    stack->addWidget(emptyRefreshList(box));
    stack->setCurrentWidget(label);
    return box;
}

QWidget *emptyRefreshList(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("emptyRefreshList"));
    list->setFrameShape(QFrame::NoFrame);
    return list;
}

bool apiHostConnected()
{
    // With no current host the result is false, and the network status is not asked.
    const std::optional<std::string> host = api::NetworkStatus::currentApiHost();
    return host && api::networkStatus().connected(*host);
}

} // namespace widgets
