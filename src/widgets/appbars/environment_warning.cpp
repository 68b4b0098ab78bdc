/*
 * Shows the session's environment warning and builds the dialog that tells where the user is
 * connected. The warning widget runs validateEnvironment on the session store's model when it is
 * made and again at each store notification. The dialog's rows are filled once from the model
 * passed in and stay as they are while it is open, whereas the warning widget inside it keeps
 * following the store. Switching the database is left to two dispatched session actions.
 */
#include "widgets/appbars/environment_warning.h"

#include "widgets/appbars/app_bar_rules.h"
#include "widgets/appbars/bar_parts.h"
#include "widgets/dialogs/dialog_panel.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/miravolt_theme.h"

#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace widgets {

namespace {

const QColor warningAmber = QColor::fromRgba(0xFFFFA000);
const QColor rowIconGrey = QColor::fromRgba(0xFF757575);
const QColor rowTextBlue = QColor::fromRgba(0xFF2196F3);
const QColor rowsBackground = QColor::fromRgba(0xFFF5F5F5);

// One row of the connection box: the icon, then the text of at most two lines.
QWidget *connectionRow(const QString &name, const Glyph &glyph, const QString &text, const TextStyle &style)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    layout->addWidget(new GlyphIcon(glyph, 14, rowIconGrey), 0, Qt::AlignVCenter);
    QLabel *label = styledLabel(text, style.withColor(rowTextBlue).withWeight(400), row);
    label->setObjectName(QStringLiteral("text"));
    label->setWordWrap(true);
    // The limit is measured after styledLabel has set the font: with a line spacing of 17 pixels
    // the label may grow to 34, and text beyond that is cut off.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
    layout->addWidget(label, 1);
    return row;
}

QString toText(const std::string &text)
{
    return QString::fromStdString(text);
}

QWidget *switchEnvironmentContent(const api::SessionModel &model)
{
    // The column has no parent yet, so the header style is asked for without a context widget.
    const TextStyle header = headerTheme(nullptr);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("switchEnvironmentContent"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *heading = styledLabel(QStringLiteral("You are connected to"), header, column);
    heading->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(heading, 0, Qt::AlignLeft | Qt::AlignTop);

    const auto &apiSession = model.apiSession();
    // Without an API session both values are empty; the three rows still appear, with their icons
    // and no text.
    const auto database = apiSession ? apiSession->database() : std::nullopt;
    const auto application = apiSession ? apiSession->application() : std::nullopt;
    auto *box = new QWidget(column);
    fillBackground(box, rowsBackground);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(connectionRow(QStringLiteral("organisationRow"), materialIcon(QStringLiteral("business")),
                                  database ? toText(database->organisationName) : QString(), header));
    rows->addWidget(connectionRow(QStringLiteral("applicationRow"), fontAwesomeGlyph(0xF0C2),
                                  application ? toText(application->name) : QString(), header));
    rows->addWidget(connectionRow(QStringLiteral("connectionRow"), fontAwesomeGlyph(0xF1C0),
                                  database ? toText(database->connectionName) : QString(), header));
    layout->addWidget(box);
    // The model passed in decides whether the warning is placed here at all; its wording then
    // comes from the session store.
    if (validateEnvironment(model)) {
        auto *warning = new EnvironmentWarning(column);
        warning->setContentsMargins(10, 10, 10, 0);
        layout->addWidget(warning, 0, Qt::AlignLeft);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(column);
    // Content of 300 by 180 gets exactly that as the minimum, so it shows without scrolling.
    // Content of 700 by 450 is held to 560 by 400, and the scroll area takes care of the rest.
    scroll->setMinimumSize(column->sizeHint().boundedTo(QSize(560, 400)));
    return scroll;
}

DialogActions switchEnvironmentActions()
{
    return {{QStringLiteral("Cancel"), {}},
            {QStringLiteral("Switch Database"), [] {
                 // Order matters to the handlers: the API session is ended first, and only then is
                 // another environment asked for.
                 api::endApiSession.dispatch(std::optional<QString>());
                 api::switchEnvironment.dispatch(true);
             }}};
}

} // namespace

EnvironmentWarning::EnvironmentWarning(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("environmentWarning"));
    const TextStyle header = headerTheme(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new GlyphIcon(materialIcon(QStringLiteral("warning")), header.pixelSize, warningAmber, this), 0,
                   Qt::AlignVCenter);
    m_text = styledLabel(QString(), header, this);
    m_text->setObjectName(QStringLiteral("warningText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1, Qt::AlignLeft | Qt::AlignVCenter);
    api::sessionStoreToken.listen(this, [this] { refresh(); });
    // Fills in the text for the state at construction; the listener above covers the notifications
    // that follow.
    refresh();
}

QString EnvironmentWarning::text() const
{
    return m_text->text();
}

// Sets text and visibility together. Without a warning the label is emptied and hidden while the
// icon stays, which is why text() is empty for the bare icon.
void EnvironmentWarning::refresh()
{
    const std::optional<QString> warning = validateEnvironment(api::sessionStore().model());
    m_text->setText(warning.value_or(QString()));
    m_text->setVisible(warning.has_value());
}

// Takes the model by value, so the coroutine owns its copy. The context widget is used only before
// the co_await and is not touched once the dialog is open.
QCoro::Task<void> showSwitchEnvironmentDialog(QWidget *context, api::SessionModel model)
{
    if (model.status() != api::SessionStatus::connected)
        co_return;
    Navigator *navigator = Navigator::rootOf(context);
    DialogPanelOptions options;
    // The heading, the rows and the warning bring their own 10-pixel side margins, so the panel
    // adds none and the rows' grey background is not inset by it.
    options.contentPadding = QMargins(0, 0, 0, 0);
    auto *panel = new DialogPanel(switchEnvironmentContent(model), switchEnvironmentActions(), options);
    panel->setProperty("dialogKind", QStringLiteral("switchEnvironment"));
    co_await navigator->push(panel, {.dialog = true, .barrierDismissible = true});
}

} // namespace widgets

#include "moc_environment_warning.cpp"
