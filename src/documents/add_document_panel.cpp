/*
 * Builds the screen for adding a document: a title bar, a tile with the chosen file or the sources
 * to choose from, and a bar with folder, description and submit button. The inputs write to
 * AddDocumentPanelState, whose changed signal runs AddDocumentPanel::rebuild() to copy the state
 * back into the widgets. A tile hands a new choice to the panel's callback, the state takes it,
 * and the next rebuild replaces both tiles if the path or link differs. Leaving by the back button
 * or the tab goes through leave(), which asks first when the state has a question.
 * installAddDocumentPanel() registers the factory that creates the panel for commands.
 */
#include "documents/add_document_panel.h"

#include "documents/document_image.h"
#include "documents/document_viewers.h"

#include "commands/command_dependencies.h"
#include "form/hierarchy_inputs.h"
#include "meta/results/err.h"
#include "widgets/buttons/button_dialog_body.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace documents {

namespace {

// The submit button is blue while the state can save and grey otherwise.
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGrey(0x9E, 0x9E, 0x9E);

// Material code points the glyph table does not name.
constexpr char32_t kImageIcon = 0xe3f4;
constexpr char32_t kCancelIcon = 0xe5c9;
constexpr char32_t kFolderOpenIcon = 0xe2c8;

// The label has no parent, so the caller has to hand it to something that owns it.
QLabel *iconLabel(char32_t codePoint, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(widgets::glyphPixmap(widgets::Glyph{widgets::IconFont::Material, codePoint}, size, color));
    return label;
}

// Lets a link be drawn by the same icon-and-text widget as a file. Only the description varies;
// the first two fields are a fixed ";".
meta::SupportedContentType standAlone(std::string description)
{
    return {";", ";", std::move(description)};
}

// "Discard", then "Try later" (an upload of this document runs) or "Cancel". Built outside the
// coroutine: GCC mishandles brace-initialised lists inside coroutine bodies.
widgets::MessageDialogOptions leaveOptions(AddDocumentPanelState::LeaveQuestion question, std::shared_ptr<int> next)
{
    widgets::MessageDialogOptions options;
    // The answer travels through next, which leave() shares and reads after the dialog. "Cancel"
    // writes nothing, so the starting 0 remains and means stay.
    options.actions = {{QStringLiteral("Discard"), [next] { *next = 1; }}};
    if (question == AddDocumentPanelState::LeaveQuestion::discardOrTryLater)
        options.actions.emplace_back(QStringLiteral("Try later"), [next] { *next = 2; });
    else
        options.actions.emplace_back(QStringLiteral("Cancel"), [] {});
    return options;
}

} // namespace

QString formattedLink(const QString &link)
{
    // StrictMode rejects a malformed link where QUrl's tolerant mode would try to repair it. The
    // text is put together from scheme, host and path, so a user name or port is dropped as well.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("invalid link");
    return url.scheme() + QStringLiteral("://") + url.host() + url.path();
}

std::optional<meta::SupportedContentType> tileContentType(const SelectedFile &selection)
{
    // The link is looked at before the file type. A link with none of these prefixes, or no link,
    // falls through to the selection's own type at the end.
    const std::optional<QString> &link = selection.link();
    if (link && link->startsWith(QLatin1String("trim://")))
        return standAlone("TRIM document");
    if (link && link->startsWith(QLatin1String("https")))
        return standAlone(formattedLink(*link).toStdString());
    // The text after the last dot, in lower case, is the extension: a blob link ending in
    // "Plan.v2.PDF" looks up ".pdf". Of several matching types the first is taken; an unknown
    // extension gives no type.
    if (link && link->startsWith(QLatin1String("blob://"))) {
        const std::vector<meta::SupportedContentType> types = meta::SupportedContentType::selectContentTypeForFileExtension(
            ("." + link->section(QLatin1Char('.'), -1).toLower()).toStdString());
        if (types.empty())
            return std::nullopt;
        return types.front();
    }
    return selection.contentType();
}

// One class serves both tiles of the panel: the large one with the content, and the icon-only
// button beside the description. A picture needs both an "image/" type and a file, so an image
// known only by its link is shown as icon and text.
FileSelectorTile::FileSelectorTile(SelectedFile selection, bool iconOnly, bool selectable, AddDocumentCommandPtr command,
                                   std::function<void(const SelectedFile &)> onSelected, QWidget *parent)
    : QWidget(parent), m_selection(std::move(selection)), m_iconOnly(iconOnly), m_selectable(selectable),
      m_command(std::move(command)), m_onSelected(std::move(onSelected)), m_layout(new QVBoxLayout(this))
{
    setObjectName(iconOnly ? QStringLiteral("FileSelectorIconTile") : QStringLiteral("FileSelectorTile"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The picture is prepared once: the owner makes a new tile for each new file.
    if (const std::optional<meta::SupportedContentType> type = m_selection.contentType();
        type && QString::fromStdString(type->mimeType).startsWith(QLatin1String("image/")) && m_selection.file())
        m_imageSource = ImageSource::file(*m_selection.file());
    if (selectable && !iconOnly)
        setCursor(Qt::PointingHandCursor);
    // rebuild() can therefore run several times in the life of one tile, which is why it carries
    // m_image over from body to body.
    fileSelectorModelToken.listen(this, [this] { rebuild(); });
    rebuild();
}

// Runs the source with this caption and waits for it. The choice itself is kept in the shared file
// selector model; whatever selection the model holds afterwards is passed on, without a check
// whether it changed.
QCoro::Task<void> FileSelectorTile::choose(QString caption)
{
    // Copied into the coroutine, because this may be deleted during the co_await and m_onSelected
    // could then no longer be read.
    const std::function<void(const SelectedFile &)> onSelected = m_onSelected;
    QCoro::Task<void> selecting = fileSelectorModel().selectFile(this, m_command, std::move(caption));
    co_await std::move(selecting);
    // The owner may have replaced this tile meanwhile; its callback still takes the choice.
    if (onSelected)
        onSelected(fileSelectorModel().selection());
}

// Works like choose(), except that the model's dialog takes the place of a given caption.
QCoro::Task<void> FileSelectorTile::chooseUsingDialog()
{
    const std::function<void(const SelectedFile &)> onSelected = m_onSelected;
    QCoro::Task<void> selecting = fileSelectorModel().selectFileUsingDialog(this, m_command);
    co_await std::move(selecting);
    if (onSelected)
        onSelected(fileSelectorModel().selection());
}

void FileSelectorTile::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Only the large tile with a selection reacts here. The icon tile has its own button, and a
    // tile without a selection shows source rows that take the press themselves. The task is
    // dropped because a QCoro task starts at once and runs on without an owner.
    if (m_selectable && !m_iconOnly && event->button() == Qt::LeftButton && m_selection.hasSelection())
        static_cast<void>(chooseUsingDialog());
}

// Replaces the body according to the two flags and the selection. A selectable icon tile gets the
// button, an unselectable tile without a selection gets "Loading...", and the rest goes to
// buildContent(), which shows the sources, the picture or the icon and text.
void FileSelectorTile::rebuild()
{
    if (m_body) {
        // The image view is kept across rebuilds so that its picture is not loaded again. The
        // old body goes once the event that rebuilt it has returned: a press of one of its
        // source rows may be that event.
        if (m_image && m_body->isAncestorOf(m_image))
            m_image->setParent(nullptr);
        // Hidden and taken out of the tile at once, so that the old body does not show beside the
        // new one until deleteLater() takes effect.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (m_selectable && m_iconOnly) {
        m_body = new widgets::IconButton(widgets::Glyph{widgets::IconFont::Material, kImageIcon}, Qt::white,
                                         QStringLiteral("Select file"), [this] { static_cast<void>(chooseUsingDialog()); },
                                         24, this);
        m_body->setObjectName(QStringLiteral("selectFileButton"));
    } else if (!m_selectable && !m_selection.hasSelection()) {
        auto *loading = new QLabel(QStringLiteral("Loading..."), this);
        loading->setAlignment(Qt::AlignCenter);
        m_body = loading;
    } else {
        m_body = buildContent();
    }
    m_layout->addWidget(m_body);
    // A child added to a widget that is already visible stays hidden until it is shown explicitly.
    m_body->show();
    // An image still without a parent was not taken up by the new body, so nothing owns it any
    // more. It is deleted here, and the null pointer makes image() report that there is none.
    if (m_image && !m_image->parentWidget()) {
        delete m_image;
        m_image = nullptr;
    }
}

QWidget *FileSelectorTile::buildContent()
{
    if (!m_selection.hasSelection())
        return buildSelectorPanel();
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    if (m_imageSource) {
        // The image view is made at the first build only and moved into each later body.
        // setParent() hides a widget, hence the show() further down.
        if (!m_image)
            m_image = new DocumentImage(m_imageSource, false);
        m_image->setParent(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_image);
        m_image->show();
        return body;
    }
    auto *icon = new DocumentUnknownIconAndText(Qt::AlignCenter, Qt::white, tileContentType(m_selection), true, body);
    icon->setObjectName(QStringLiteral("selectionIconAndText"));
    // The label's minimum width is the width of its text plus 4 pixels, at most 480: a text 200
    // pixels wide gets 204, one of 700 gets 480.
    if (auto *text = icon->findChild<QLabel *>()) {
        // On one line when it fits, with room for the second line the text may wrap into.
        text->setMinimumWidth(std::min(QFontMetrics(text->font()).horizontalAdvance(text->text()) + 4, 480));
        // Relies on the label having a maximum height of its own; Qt's default maximum of 16777215
        // would make the icon's minimum height enormous.
        icon->setMinimumHeight(text->maximumHeight());
    }
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addStretch();
    return body;
}

// The captions double as keys: the panel reports the caption of the pressed row, and choose()
// passes it to the model to find the source. The stretches above and below keep the panel centred
// vertically.
QWidget *FileSelectorTile::buildSelectorPanel()
{
    auto *holder = new QWidget(this);
    auto *layout = new QVBoxLayout(holder);
    std::vector<widgets::ButtonDialogAction> rows;
    for (const FileSelector &selector : FileSelector::selectors())
        rows.push_back({iconLabel(selector.icon, 24, QColor(0x42, 0x42, 0x42)), selector.caption});
    auto *panel = new widgets::ButtonDialogBody(
        std::move(rows), [this](const QString &caption) { static_cast<void>(choose(caption)); }, holder);
    panel->setObjectName(QStringLiteral("fileSelectorPanel"));
    panel->setStyleSheet(QStringLiteral("QLabel { color: #212121; }"));
    panel->setMaximumWidth(360);
    layout->addStretch();
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch();
    return holder;
}

// The state is a child object of the panel and goes with it. The title bar is built directly,
// everything below it by the notification scope's builder.
AddDocumentPanel::AddDocumentPanel(AddDocumentPanelParams params, QWidget *parent)
    : QWidget(parent), m_state(new AddDocumentPanelState(std::move(params), this))
{
    setObjectName(QStringLiteral("AddDocumentPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("addDocumentTitleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("#addDocumentTitleBar { background: #212121; } QLabel { color: white; }"));
    auto *bar = new QHBoxLayout(titleBar);
    // The mode is read once, at construction. In workstation mode m_back stays null, so users of
    // backButton() have to expect that, and leaving comes through invertTabClosed() or
    // leaveByOwnRules().
    if (!widgets::workstationMode().value()) {
        m_back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), Qt::white,
                                         QStringLiteral("Back"), [this] { static_cast<void>(leave()); });
        m_back->setObjectName(QStringLiteral("backButton"));
        bar->addWidget(m_back);
    }
    auto *title = new QLabel(QStringLiteral("New Document"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    auto *owner = new QToolButton;
    owner->setObjectName(QStringLiteral("ownerButton"));
    owner->setToolTip(QStringLiteral("Open owner"));
    owner->setAutoRaise(true);
    auto *ownerLayout = new QHBoxLayout(owner);
    ownerLayout->setContentsMargins(4, 4, 4, 4);
    ownerLayout->addWidget(new widgets::ObjectTypeIcon(m_state->owner().objecttype(), {}));
    owner->setMinimumSize(32, 32);
    connect(owner, &QToolButton::clicked, this, [this] { openOwner(); });
    m_owner = owner;
    bar->addWidget(owner);
    // Cancel goes to the state and not through leave(), so the panel's own question is not asked
    // here. If the state wants the panel closed, it says so through closeRequested.
    m_cancel = new widgets::IconButton(widgets::Glyph{widgets::IconFont::Material, kCancelIcon}, Qt::white,
                                       QStringLiteral("Cancel"), [this] { static_cast<void>(m_state->cancel(true)); });
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    bar->addWidget(m_cancel);
    column->addWidget(titleBar);

    // The builder fills m_content, m_row, m_description, m_submit and the other body members. They
    // are null until it has run, which is why rebuild() returns early without m_content.
    auto *scope = new widgets::NotificationScope(
        widgets::NotificationScopeOptions{.builder =
                                              [this](QWidget *scopeParent) {
                                                  auto *body = new QWidget(scopeParent);
                                                  body->setObjectName(QStringLiteral("addDocumentBody"));
                                                  body->setAttribute(Qt::WA_StyledBackground);
                                                  body->setStyleSheet(QStringLiteral("#addDocumentBody { background: #424242; }"));
                                                  auto *layout = new QVBoxLayout(body);
                                                  layout->setContentsMargins(0, 0, 0, 0);
                                                  layout->setSpacing(0);
                                                  // Filled by rebuild(): the progress ring until the
                                                  // state has loaded, then the content tile.
                                                  m_content = new QWidget;
                                                  m_contentLayout = new QVBoxLayout(m_content);
                                                  layout->addWidget(m_content, 1);
                                                  auto *inputBar = new QWidget;
                                                  inputBar->setObjectName(QStringLiteral("addDocumentInputBar"));
                                                  inputBar->setAttribute(Qt::WA_StyledBackground);
                                                  inputBar->setStyleSheet(QStringLiteral(
                                                      "#addDocumentInputBar { background: rgba(0, 0, 0, 160); }"));
                                                  m_barLayout = new QVBoxLayout(inputBar);
                                                  m_location = new QToolButton;
                                                  m_location->setObjectName(QStringLiteral("documentLocationSelector"));
                                                  m_location->setToolTip(QStringLiteral("Change folder location"));
                                                  m_location->setAutoRaise(true);
                                                  m_location->setMinimumHeight(32);
                                                  {
                                                      // The folder icon, the first segment larger and bold, the rest.
                                                      auto *caption = new QHBoxLayout(m_location);
                                                      caption->setContentsMargins(4, 2, 8, 2);
                                                      caption->setSpacing(6);
                                                      caption->addWidget(iconLabel(kFolderOpenIcon, 20, Qt::white));
                                                      m_locationFirst = new QLabel;
                                                      m_locationFirst->setObjectName(QStringLiteral("locationFirstPart"));
                                                      QFont first = m_locationFirst->font();
                                                      first.setBold(true);
                                                      first.setPointSizeF(first.pointSizeF() * 1.2);
                                                      m_locationFirst->setFont(first);
                                                      m_locationSecond = new QLabel;
                                                      m_locationSecond->setObjectName(QStringLiteral("locationSecondPart"));
                                                      for (QLabel *part : {m_locationFirst, m_locationSecond}) {
                                                          part->setStyleSheet(QStringLiteral("color: white;"));
                                                          // Mouse events pass through the labels to the tool
                                                          // button, so the whole caption acts as one button.
                                                          part->setAttribute(Qt::WA_TransparentForMouseEvents);
                                                          caption->addWidget(part);
                                                      }
                                                  }
                                                  connect(m_location, &QToolButton::clicked, this,
                                                          [this] { static_cast<void>(chooseFolder()); });
                                                  m_barLayout->addWidget(m_location, 0, Qt::AlignLeft);
                                                  m_row = new QWidget;
                                                  auto *row = new QHBoxLayout(m_row);
                                                  row->setContentsMargins(0, 0, 0, 0);
                                                  m_description = new QLineEdit;
                                                  m_description->setObjectName(QStringLiteral("documentDescription"));
                                                  m_description->setFrame(false);
                                                  m_description->setPlaceholderText(QStringLiteral("Enter a description"));
                                                  m_description->setStyleSheet(QStringLiteral(
                                                      "QLineEdit { background: transparent; color: white; }"));
                                                  // textEdited is sent for the user's typing but not
                                                  // for setText(), so rebuild() can write the
                                                  // description back without it returning to the state
                                                  // as an edit.
                                                  connect(m_description, &QLineEdit::textEdited, this,
                                                          [this](const QString &text) { m_state->setDescription(text); });
                                                  row->addWidget(m_description, 1);
                                                  m_submit = new QPushButton;
                                                  m_submit->setObjectName(QStringLiteral("submitButton"));
                                                  m_submit->setMinimumSize(56, 40);
                                                  // The button has no text; this layout holds the
                                                  // AddDocumentIcon that rebuild() puts in.
                                                  auto *submitLayout = new QHBoxLayout(m_submit);
                                                  submitLayout->setContentsMargins(0, 0, 0, 0);
                                                  connect(m_submit, &QPushButton::clicked, this,
                                                          [this] { static_cast<void>(submit()); });
                                                  row->addWidget(m_submit);
                                                  m_barLayout->addWidget(m_row);
                                                  layout->addWidget(inputBar);
                                                  return body;
                                              },
                                          .showRecordErrors = true});
    column->addWidget(scope, 1);

    connect(m_state, &AddDocumentPanelState::changed, this, &AddDocumentPanel::rebuild);
    connect(m_state, &AddDocumentPanelState::closeRequested, this, &AddDocumentPanel::close);
    // Connecting does not deliver earlier signals, so the first drawing has to be asked for here.
    rebuild();
}

void AddDocumentPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes each time the panel is shown again, but the state is refreshed only after
    // the first.
    if (m_refreshed)
        return;
    // Set before the timer fires, so that a second show event in between does not start another
    // refresh. With this as context, the timer call is dropped if the panel is destroyed first.
    m_refreshed = true;
    // After the first frame, once the panel is on screen.
    QTimer::singleShot(0, this, [this] { static_cast<void>(m_state->refresh(this)); });
}

// Brings all widgets in line with the state after a change. The ring, the tiles and the
// description are touched only when they differ, because replacing them would cost a picture load
// or disturb typing; the rest is simply written again.
void AddDocumentPanel::rebuild()
{
    if (!m_content)
        return;
    const SelectedFile &selection = m_state->selection();
    // The key tells whether the tiles still show the right content. A file "a.png" without a link
    // gives "a.png|", a link alone gives "|" and the link, and no selection gives "|". A changed
    // description or folder leaves the key alone, so the tiles stay.
    const QString key = selection.filepath().value_or(QString()) + QLatin1Char('|') + selection.link().value_or(QString());
    const bool loaded = m_state->loaded();
    if (!loaded && !m_ring) {
        m_ring = new widgets::ProgressCircle(40, 4, Qt::white);
        m_contentLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    }
    if (loaded && m_ring) {
        delete m_ring;
        m_ring = nullptr;
    }
    if (loaded && (!m_contentTile || key != m_tileKey)) {
        // The old tiles may be inside a choice of theirs still: they go once it has returned.
        for (FileSelectorTile *old : {m_contentTile, m_iconTile})
            if (old) {
                old->hide();
                old->setParent(nullptr);
                old->deleteLater();
            }
        m_tileKey = key;
        // A replaced tile may still finish its choice and call this, even after the panel is gone,
        // so the panel is held by QPointer and not by a bare this.
        const auto onSelected = [self = QPointer<AddDocumentPanel>(this)](const SelectedFile &chosen) {
            if (self)
                self->m_state->updateSelection(chosen);
        };
        // With an initial selector the large tile is not selectable: it shows "Loading..." until
        // there is a selection and ignores presses. The icon tile stays selectable either way, so
        // another file can still be chosen.
        m_contentTile = new FileSelectorTile(selection, false, !m_state->initialSelector(), m_state->command(), onSelected);
        m_contentLayout->addWidget(m_contentTile, 1);
        m_iconTile = new FileSelectorTile(selection, true, true, m_state->command(), onSelected);
        // Position 0 keeps the icon left of the description each time it is replaced; addWidget()
        // would put it after the submit button.
        static_cast<QHBoxLayout *>(m_row->layout())->insertWidget(0, m_iconTile);
        m_contentTile->show();
        m_iconTile->show();
    }
    // setText() moves the cursor to the end, so it is skipped when the text just typed comes back
    // from the state.
    if (m_description->text() != m_state->description())
        m_description->setText(m_state->description());
    m_description->setEnabled(loaded);
    const LocationCaption caption = m_state->locationCaption();
    m_location->setVisible(m_state->locationVisible());
    m_locationFirst->setText(caption.first);
    m_locationSecond->setText(caption.second);
    // A QToolButton works out its size from its own text and icon, not from a layout placed inside
    // it. The minimum size is therefore taken from the caption's layout again after each text
    // change.
    m_location->setMinimumSize(m_location->layout()->sizeHint());

    // The state answers two separate questions: canSubmit() enables the button, while canSave()
    // sets only the colour and the "canSave" property. A grey button may thus still be enabled.
    const bool canSave = m_state->canSave();
    m_submit->setEnabled(m_state->canSubmit());
    m_submit->setProperty("canSave", canSave);
    // The radius of 20 pixels is half the button's minimum height of 40, which gives it fully
    // round ends.
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 20px; border: none; }")
                                .arg((canSave ? kBlue : kGrey).name()));
    // AddDocumentIcon gets the submitting flag in its constructor, so a new icon is made each
    // time; without this loop the old ones would pile up in the button.
    for (QWidget *old : m_submit->findChildren<AddDocumentIcon *>())
        delete old;
    auto *icon = new AddDocumentIcon(m_state->submitting());
    m_submit->layout()->addWidget(icon);
    icon->show();
}

// Closes the panel at once when the state has no question. Otherwise the dialog's answer decides
// whether the document is discarded first, the panel just closes, or it stays open.
QCoro::Task<void> AddDocumentPanel::leave()
{
    const QPointer<AddDocumentPanel> self(this);
    const AddDocumentPanelState::LeaveQuestion question = m_state->leaveQuestion();
    if (question == AddDocumentPanelState::LeaveQuestion::none) {
        close();
        co_return;
    }
    auto next = std::make_shared<int>(0); // 0 stay, 1 discard, 2 go
    widgets::MessageDialogOptions options = leaveOptions(question, next);
    QCoro::Task<void> asking = widgets::displayOptions(this, QStringLiteral("Document not saved."), std::move(options));
    co_await std::move(asking);
    // The panel may have been destroyed while the dialog was open, so self is checked before any
    // member is used. A dialog dismissed without a choice leaves 0 and counts as staying.
    if (!self || *next == 0)
        co_return;
    // "Discard" gives 1 and waits for the state to discard before closing. "Try later" gives 2,
    // skips this step and only closes the panel.
    if (*next == 1) {
        QCoro::Task<void> discarding = m_state->discard();
        co_await std::move(discarding);
    }
    // Checked again, because discard() is waited for as well and the panel may be gone by then.
    if (self)
        close();
}

void AddDocumentPanel::invertTabClosed()
{
    static_cast<void>(leave());
}

bool AddDocumentPanel::hasUnsavedChanges() const
{
    return m_state->leaveQuestion() != AddDocumentPanelState::LeaveQuestion::none;
}

QCoro::Task<bool> AddDocumentPanel::leaveByOwnRules()
{
    // True means there is nothing to ask. Otherwise leave() is started but not waited for, so
    // false is returned while the question may still be open, and leave() closes the panel itself
    // once it is answered.
    if (!hasUnsavedChanges())
        co_return true;
    static_cast<void>(leave());
    co_return false;
}

QCoro::Task<void> AddDocumentPanel::submit()
{
    const QPointer<AddDocumentPanel> self(this);
    QCoro::Task<meta::Result<meta::MessagePtr>> submitting = m_state->submit();
    const meta::Result<meta::MessagePtr> result = co_await std::move(submitting);
    // Only a failure is handled here, and only if the panel still exists. After a success the
    // panel stays as it is unless the state emits closeRequested.
    if (self && result.isFailure()) {
        QCoro::Task<void> showing = widgets::showError(this, result.error());
        co_await std::move(showing);
    }
}

QCoro::Task<void> AddDocumentPanel::chooseFolder()
{
    const QPointer<AddDocumentPanel> self(this);
    QCoro::Task<std::optional<form::HierarchySelection>> browsing =
        form::showHierarchyBrowser(m_state->folderBrowserRequest(this));
    const std::optional<form::HierarchySelection> chosen = co_await std::move(browsing);
    // Closing the browser without a choice keeps the current folder. Of the selection only the
    // header goes to the state.
    if (self && chosen)
        m_state->chooseFolder(chosen->header);
}

void AddDocumentPanel::close()
{
    // Both leave() and the state's closeRequested end here. The flag is not reset, so the close
    // navigation runs once per panel, even if discarding emits closeRequested and leave() then
    // closes too.
    if (m_closing)
        return;
    m_closing = true;
    widgets::handleCloseNavigation(this);
}

void AddDocumentPanel::openOwner()
{
    // The owner becomes an Object record key, and whichever showObject is installed at that moment
    // opens it.
    commands::ObjectRouteRequest request{.key = meta::RecordKey(meta::RecordType::Object, m_state->owner()),
                                         .replace = true};
    static_cast<void>(commands::CommandDependencies::current().showObject(this, std::move(request)));
}

void installAddDocumentPanel()
{
    // Works on a copy of the current dependencies and replaces one hook, so the others stay as
    // they were. It therefore has to run after they are set up, or a later install() of a fresh
    // set would drop the panel again.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.addDocumentPanel = [](QWidget *parent, commands::AddDocumentPanelRequest request) -> QWidget * {
        // A missing source or location stays nullopt and does not become an empty string. For the
        // source this matters, because rebuild() makes the large tile unselectable when there is
        // an initial selector.
        AddDocumentPanelParams params{
            .form = request.form,
            .submit = request.send,
            .initialSelector = request.source ? std::optional<QString>(QString::fromStdString(*request.source))
                                              : std::nullopt,
            .documentLocation = request.defaultDocumentLocation
                                    ? std::optional<QString>(QString::fromStdString(*request.defaultDocumentLocation))
                                    : std::nullopt,
        };
        // The given parent owns the new panel; with a null parent the caller has to.
        return new AddDocumentPanel(std::move(params), parent);
    };
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace documents

#include "moc_add_document_panel.cpp"
