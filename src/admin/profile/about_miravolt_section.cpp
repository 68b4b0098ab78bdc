/*
 * Offers a flat menu button with details about the application, and the message dialog behind it.
 * A click runs the callback given to setOnTap if there is one; otherwise it closes the topmost
 * profile menu and starts the dialog as a detached coroutine. The dialog's text goes from
 * generateInfo through aboutDialogMarkdown, while its header and two buttons come from
 * aboutDialogOptions. The device line is fixed when the button is made, but the package, build and
 * session data are fetched each time the dialog opens.
 */
#include "admin/profile/about_miravolt_section.h"

#include "admin/profile/about_texts.h"
#include "admin/profile/profile_menu.h"
#include "admin/profile/profile_photo.h"
#include "api/session/package_info.h"
#include "api/signin/session_store.h"
#include "meta/runtime/build_information.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/icons/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace admin {

namespace {

// The dialog's header: the icon, a gap of 8 and the title at 20, bold, with 24 below.
QWidget *aboutHeaderTile(const QString &title)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("aboutHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(8);
    row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("info_outline")), 24, Qt::black, header));
    auto *label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("aboutTitle"));
    QFont font = label->font();
    font.setPixelSize(20);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    row->addWidget(label);
    row->addStretch();
    return header;
}

// The Markdown as the dialog renders it: the lines of one subtitle stay lines (hard breaks)
// instead of running together as one paragraph.
QString aboutDialogMarkdown(std::vector<AboutInfoEntry> entries)
{
    // The entries are a copy, so the caller's subtitles keep their plain line ends. Only subtitles
    // are changed: "a\nb" becomes "a  \nb", and the blank lines added afterwards still separate
    // paragraphs.
    for (AboutInfoEntry &entry : entries)
        entry.subtitle.replace(QLatin1Char('\n'), QStringLiteral("  \n"));
    return generateMarkdownContent(entries);
}

widgets::MessageDialogOptions aboutDialogOptions(QWidget *context, const QString &title)
{
    // The page opens on the window when the header holding `context` was built anew meanwhile.
    QPointer<QWidget> target(context);
    // Both pointers are weak because the button's action runs later, when either widget may be
    // gone.
    QPointer<QWidget> window(context ? context->window() : nullptr);
    widgets::MessageDialogOptions options;
    options.icon = aboutHeaderTile(title);
    options.actions = {
        {QStringLiteral("Troubleshooting"),
         [target, window] {
             if (QWidget *on = pageContextFor(target, window))
                 shell::runDetached(shell::Routes::showTroubleShooting(on));
         }},
        {QStringLiteral("Ok"), [] { ProfileMenu::closeTopmost(); }},
    };
    return options;
}

} // namespace

AboutMiravoltSection::AboutMiravoltSection(QWidget *parentContext, QWidget *parent)
    : QPushButton(QStringLiteral("About Miravolt"), parent), m_parentContext(parentContext),
      m_deviceLine(aboutDeviceLine())
{
    setObjectName(QStringLiteral("AboutMiravoltSection"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("info_outline_rounded")), 22, Qt::black)));
    setIconSize(QSize(22, 22));
    connect(this, &QPushButton::clicked, this, [this] {
        // A callback replaces the default completely, so closing the menu is then left to it.
        if (m_onTap) {
            m_onTap();
            return;
        }
        // The menu has to close first: "Ok" closes the dialog through the same call, so after
        // showDialog it could hit the dialog instead.
        ProfileMenu::closeTopmost();
        showDialog();
    });
}

void AboutMiravoltSection::showDialog()
{
    // If the context widget has been destroyed, the QPointer gives null and the coroutine returns
    // at once.
    shell::runDetached(showAboutMiravoltDialog(m_parentContext, m_deviceLine));
}

QCoro::Task<void> showAboutMiravoltDialog(QWidget *context, QString deviceLine)
{
    if (!context)
        co_return;
    const api::PackageInfo package = loadPackageInfo();
    const std::vector<AboutInfoEntry> entries = generateInfo(package.appName, meta::buildInformation(),
                                                             api::sessionStore().model(), deviceLine, expectedApiVersion());
    // Entry 0 serves as the header's title, which is why the Markdown starts at entry 1.
    co_await widgets::displayOptions(context, aboutDialogMarkdown(entries), aboutDialogOptions(context, entries[0].title));
}

} // namespace admin

#include "moc_about_miravolt_section.cpp"
