/*
 * Fills the place of a list that is loading or has failed to load. The error given to the
 * constructor picks one of two forms for good: without one, a grey area with a loading text; with
 * one, a bordered pill that fades in and offers a retry button if a retry function was given. The
 * text is worked out once during construction and afterwards changes just through setText.
 */
#include "lists/refreshable_object_list_loading.h"

#include "api/network/network_status.h"
#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace lists {

namespace {

// The host is looked up anew on each call, so a change of API host is taken into account.
bool hostConnected()
{
    return api::networkStatus().connected(api::NetworkStatus::currentApiHost().value_or(""));
}

} // namespace

// The order sets the priority: a lost connection shows as "offline" even when the failure also
// counts as an unavailable service. The failure's own message comes last, with its code standing
// in when there is no message.
std::string loadingText(const meta::FailurePtr &error, bool connected)
{
    if (!error)
        return "loading ...";
    if (!connected)
        return "offline";
    if (meta::serviceUnavailable(*error))
        return "connectivity issue";
    return error->message().value_or(error->errorCode());
}

RefreshableObjectListLoading::RefreshableObjectListLoading(meta::FailurePtr error, Retry retry, QWidget *parent)
    : QWidget(parent), m_error(std::move(error)), m_retryFunction(std::move(retry)), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("RefreshableObjectListLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_label->setObjectName(QStringLiteral("loadingText"));
    m_label->setText(QString::fromStdString(loadingText(m_error, hostConnected())));
    if (!m_error) {
        // The grey through the palette: a style sheet here costs a style sheet parse and polish
        // every time a list starts loading.
        QPalette grey = palette();
        grey.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
        setPalette(grey);
        setAutoFillBackground(true);
        row->addWidget(m_label);
    } else {
        auto *pill = new QWidget(this);
        pill->setObjectName(QStringLiteral("errorPill"));
        pill->setStyleSheet(QStringLiteral("QWidget#errorPill { border: 1px solid rgba(0,0,0,138); border-radius: 12px; }"
                                           "QLabel { color: rgba(0,0,0,138); }"));
        auto *pillRow = new QHBoxLayout(pill);
        // Without a retry function the pill holds the text alone. The click handler can therefore
        // call the function without testing it.
        if (m_retryFunction) {
            m_retry = new QToolButton(pill);
            m_retry->setObjectName(QStringLiteral("retryButton"));
            m_retry->setText(QStringLiteral("\u21BB"));
            m_retry->setToolTip(QStringLiteral("Retry"));
            m_retry->setStyleSheet(QStringLiteral("QToolButton { color: #607D8B; border: none; font-size: 18px; }"));
            connect(m_retry, &QToolButton::clicked, this, [this] { m_retryFunction(); });
            pillRow->addWidget(m_retry);
        }
        // Adding the label to this layout moves it from the outer widget into the pill, so the
        // pill's style rule for labels applies and the label fades along with it.
        pillRow->addWidget(m_label);
        row->addWidget(pill);
        // Fades in after a second.
        auto *opacity = new QGraphicsOpacityEffect(pill);
        // A fully transparent pill still takes up its space, so nothing shifts when it appears. A
        // failure that is replaced before the delay ends is not seen.
        opacity->setOpacity(0);
        // The pill takes ownership of the effect, which is thus deleted together with it.
        pill->setGraphicsEffect(opacity);
        meta::runAfter(meta::Duration(fadeDelayMs), this, [opacity] {
            // The effect is the animation's target and also its parent, so the animation cannot
            // outlive what it changes. If it runs to the end, it deletes itself.
            auto *fade = new QPropertyAnimation(opacity, "opacity", opacity);
            fade->setDuration(fadeMs);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        });
        if (m_retryFunction) {
            api::networkStatusToken.listen(this, [this] {
                if (!hostConnected())
                    m_retryFunction();
            });
        }
    }
    // This stretch matches the one before the content, keeping it centred across; the two in the
    // outer layout do the same for the height.
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

QString RefreshableObjectListLoading::text() const
{
    return m_label->text();
}

// Replaces the text alone: the form, colours and retry button stay as the constructor made them.
void RefreshableObjectListLoading::setText(const QString &text)
{
    m_label->setText(text);
}

} // namespace lists

#include "moc_refreshable_object_list_loading.cpp"
