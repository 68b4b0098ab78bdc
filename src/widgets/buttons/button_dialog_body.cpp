/*
 * Fills a scroll area with a column of clickable rows, one for each action in the order given.
 * Every row holds its own copy of the label and of the shared callback, and calls it on a left
 * button release. The rows are found again by object name, so the name set in the row and the one
 * searched for must stay equal.
 */
#include "widgets/buttons/button_dialog_body.h"

#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace widgets {

namespace {

class Row final : public QWidget {
public:
    Row(const ButtonDialogAction &action, std::function<void(const QString &)> onChosen, QWidget *parent)
        : QWidget(parent), m_label(action.label), m_onChosen(std::move(onChosen))
    {
        setObjectName(QStringLiteral("buttonDialogRow"));
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(10);
        // Without an icon the label simply starts at the left margin.
        if (action.icon)
            layout->addWidget(action.icon);
        auto *label = new QLabel(action.label, this);
        const MiravoltTheme theme = MiravoltTheme::of(parent);
        const TextStyle style = theme.theme().titleMedium;
        QFont f = label->font();
        f.setPixelSize(style.pixelSize);
        f.setWeight(QFont::Weight(style.weight));
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, theme.newAppbarTextColor());
        label->setPalette(p);
        layout->addWidget(label, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to where the press began, even if the pointer has left, so the rect
        // test lets a user cancel by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChosen)
            m_onChosen(m_label);
    }

private:
    QString m_label;
    std::function<void(const QString &)> m_onChosen;
};

} // namespace

ButtonDialogBody::ButtonDialogBody(std::vector<ButtonDialogAction> actions,
                                   std::function<void(const QString &)> onChosen, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("buttonDialogBody"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ButtonDialogAction &a : actions)
        layout->addWidget(new Row(a, onChosen, column));
    // Takes the spare height, so a few rows stay at the top of a tall dialog.
    layout->addStretch(1);
    // The scroll area now owns the column. Its layout is set before this call, as Qt requires for
    // the contents to show.
    setWidget(column);
}

QList<QWidget *> ButtonDialogBody::rows() const
{
    return widget()->findChildren<QWidget *>(QStringLiteral("buttonDialogRow"), Qt::FindDirectChildrenOnly);
}

} // namespace widgets

#include "moc_button_dialog_body.cpp"
