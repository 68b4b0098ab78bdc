/*
 * Shows the documents of one object as a scrolling column of cards and lets the user edit, open
 * and delete them. DocumentListState holds the documents and the focus; on its signals
 * DocumentList matches the cards to them by key. A card keeps one DocumentModel for its lifetime,
 * while its DocumentTile and DocumentTileState are replaced together when the document changes.
 * Cards and tiles hold references to these states, so the widgets have to go first. The tile's
 * coroutines can outlast the tile, which is why they look at a QPointer after a wait.
 */
#include "documents/document_list.h"

#include "documents/document_actions.h"
#include "documents/document_list_rules.h"
#include "documents/document_list_state.h"
#include "documents/document_model.h"
#include "documents/document_tile_state.h"
#include "documents/document_viewers.h"
#include "documents/files/document_records.h"
#include "documents/files/transfer_tasks.h"

#include "api/helpers/info_notification.h"
#include "api/helpers/offline_mode.h"
#include "form/editor_binding.h"
#include "form/formatted_text.h"
#include "form/text_editing_controller.h"
#include "lists/refreshable_object_list.h"
#include "meta/json/supported_content_type.h"
#include "lists/refreshable_object_list_loading.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "pages/dedicated_views.h"
#include "shell/start_up.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace documents {

namespace {

QToolButton *toolButton(const char *icon, const QString &tooltip, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QString::fromLatin1(icon)), 22,
                                               QColor::fromRgbF(0, 0, 0, 0.87))));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *contentView(const miravolt_api::Document &document, QWidget *parent)
{
    switch (documentViewTypeForContentType(document.contenttype())) {
    case DocumentViewType::image: {
        auto *tile = new DocumentImageTile(document, parent);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        return tile;
    }
    case DocumentViewType::diaryNote:
        return new form::FormattedText(QString::fromStdString(document.content()), parent);
    // A document without a ContentType also lands here, and the hyperlink test below accepts no
    // other, so web links are recognised only after the switch.
    case DocumentViewType::unknown:
        break;
    }
    if (documentIsHyperlink(document))
        return new DocumentLink(document, parent);
    return new DocumentUnknown(miravolt_api::Document(document), parent);
}

bool isImageDocument(const miravolt_api::Document &document)
{
    const auto type = meta::SupportedContentType::selectContentTypeForMimeType(document.contenttype());
    return type && type->mimeType.find("image") != std::string::npos;
}

} // namespace

// Builds the rows once from the document given, so a changed document needs a new tile. The state
// and the model are kept by reference and must outlive it. onChangeFocus must be callable, as the
// edit button calls it untested; onRefresh may be empty.
DocumentTile::DocumentTile(DocumentTileState &state, DocumentModel &model, QWidget *content,
                           std::function<void()> onRefresh,
                           std::function<void(const miravolt_api::Document &)> onChangeFocus, QWidget *parent)
    : QWidget(parent), m_state(state), m_model(model), m_onRefresh(std::move(onRefresh)),
      m_onChangeFocus(std::move(onChangeFocus)), m_text(std::make_unique<form::TextEditingController>())
{
    setObjectName(QStringLiteral("documentTile"));
    const miravolt_api::Document &document = state.document();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    const QString kind = QString::fromStdString(documentKindText(document));
    const bool details = documentHasSubmissionDetails(document);
    if (details && documentHasCaption(document)) {
        auto *row = new QHBoxLayout;
        row->setAlignment(Qt::AlignTop);
        if (isImageDocument(document)) {
            content->setParent(this);
            column->addWidget(content);
            column->addSpacing(10);
            auto *icon = new QLabel(this);
            icon->setPixmap(widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xf15b), 22,
                                                 QColor::fromRgbF(0, 0, 0, 0.45)));
            const auto type = meta::SupportedContentType::selectContentTypeForMimeType(document.contenttype());
            icon->setToolTip(kind + QStringLiteral(" (") +
                             QString::fromStdString(type ? type->defaultFileExtension() : ".unknown") + ")");
            row->addWidget(icon, 0, Qt::AlignTop);
        } else {
            content->setParent(this);
            content->setToolTip(kind);
            row->addWidget(content, 0, Qt::AlignTop);
        }
        m_description = new QLabel(this);
        m_description->setObjectName(QStringLiteral("documentDescription"));
        m_description->setWordWrap(true);
        m_description->setCursor(Qt::PointingHandCursor);
        m_description->setTextFormat(Qt::RichText);
        // The label is rich text, so the description is escaped and one such as "a < b" shows as
        // typed. The "#" address goes nowhere: it is there to make the label emit linkActivated,
        // which viewDocument answers.
        m_description->setText(QStringLiteral("<a style=\"color:#1976d2\" href=\"#\">%1</a>")
                                   .arg(QString::fromStdString(shownDocumentDescription(document)).toHtmlEscaped()));
        connect(m_description, &QLabel::linkActivated, this, [this] { shell::runDetached(viewDocument()); });
        m_editor = new QPlainTextEdit(this);
        m_editor->setObjectName(QStringLiteral("documentDescriptionEditor"));
        m_editor->setStyleSheet(QStringLiteral(
            "QPlainTextEdit { border: 1px solid black; border-radius: 4px; color: black; font-size: 15px; }"));
        const int line = m_editor->fontMetrics().lineSpacing();
        m_editor->setFixedHeight(int(line * 1.5 * 2) + 12);
        // Typed text passes through here on its way to m_text and is cut to
        // documentDescriptionMaxLength. The selection is cut with it: with a limit of 10, a cursor
        // at 12 moves to 10, as it may not lie past the end of the text.
        m_binding = new form::EditorBinding(*m_text, m_editor, [this](const form::EditedText &edited) {
            form::EditedText limited = edited;
            limited.text = limited.text.left(documentDescriptionMaxLength);
            limited.base = std::min<int>(limited.base, limited.text.size());
            limited.extent = std::min<int>(limited.extent, limited.text.size());
            m_text->setValue(limited);
        });
        // An edit travels from the editor through the binding to m_text and from there to the
        // state. A reset runs the other way, in the textReset handler below.
        connect(m_text.get(), &form::TextEditingController::changed, this, [this] { m_state.setText(m_text->text()); });
        row->addWidget(m_description, 1);
        row->addWidget(m_editor, 1);
        m_edit = toolButton("edit", QStringLiteral("Edit Document"), "editDocument", this);
        m_save = toolButton("check", QStringLiteral("Save Description"), "saveDescription", this);
        m_undo = toolButton("clear", QStringLiteral("Undo"), "undoDescription", this);
        m_delete = toolButton("delete", QStringLiteral("Delete Document"), "deleteDocument", this);
        for (QToolButton *button : {m_edit, m_save, m_undo, m_delete})
            row->addWidget(button, 0, Qt::AlignTop);
        connect(m_edit, &QToolButton::clicked, this, [this] {
            const miravolt_api::Document focus = m_state.toggleEditMode();
            m_onChangeFocus(focus);
            if (m_editor->isVisible())
                m_editor->setFocus();
        });
        connect(m_save, &QToolButton::clicked, this, [this] { save(); });
        connect(m_undo, &QToolButton::clicked, this, [this] { m_state.resetEditMode(); });
        connect(m_delete, &QToolButton::clicked, this, [this] { confirmDelete(); });
        column->addLayout(row);
    }
    if (details) {
        auto *row = new QHBoxLayout;
        m_creation = new QLabel(this);
        m_creation->setObjectName(QStringLiteral("documentCreation"));
        const CreationLine creation = documentCreationLine(document);
        // With nothing to show the label stays empty but keeps its stretch, so the copy button
        // remains at the right edge. Both values go in with one arg() call; with two, a "%2"
        // inside the time would be taken for a placeholder.
        if (creation.shown)
            m_creation->setText(QStringLiteral("<span style=\"color:rgba(0,0,0,115)\">%1 <b>%2</b></span>")
                                    .arg(QString::fromStdString(creation.time).toHtmlEscaped(),
                                         QString::fromStdString(creation.createdBy).toHtmlEscaped()));
        row->addWidget(m_creation, 1);
        if (document.contenttype() == diaryNoteContentType) {
            m_note = new QToolButton(this);
            m_note->setObjectName(QStringLiteral("copyNote"));
            m_note->setAutoRaise(true);
            m_note->setCursor(Qt::PointingHandCursor);
            m_note->setIcon(QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xf249), 24,
                                                       QColor(0xFF, 0xA0, 0x00))));
            connect(m_note, &QToolButton::clicked, this, [this] {
                QApplication::clipboard()->setText(QString::fromStdString(m_state.document().content()));
                api::sendInfoNotification({QStringLiteral("Copied Note!"), false, documentToRecordKey(m_state.document())});
            });
            row->addWidget(m_note);
            row->addSpacing(10);
        }
        column->addLayout(row);
        column->addSpacing(10);
    }
    m_pillBox = new QWidget(this);
    auto *pillRow = new QHBoxLayout(m_pillBox);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->addStretch();
    column->addWidget(m_pillBox);
    if (details) {
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(QStringLiteral("documentProgress"));
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(4);
        column->addWidget(m_progress);
    }
    connect(&m_state, &DocumentTileState::changed, this, &DocumentTile::showState);
    // Text set by the state goes to the controller first, and the binding then syncs the editor.
    // The controller is made with the tile, the binding only where the description row was built.
    connect(&m_state, &DocumentTileState::textReset, this, [this] {
        if (m_text)
            m_text->setText(m_state.descriptionText());
        if (m_binding)
            m_binding->syncEditor();
    });
    connect(&m_state, &DocumentTileState::submissionFailed, this,
            [this](const meta::FailurePtr &failure) { widgets::showError(this, failure); });
    connect(&m_model, &DocumentModel::changed, this, &DocumentTile::onModelChanged);
    showState();
    showModel();
}

DocumentTile::~DocumentTile() = default;

// Shows the description or its editor, and the buttons the state allows. The whole row is built in
// one branch of the constructor, so a missing m_description means that none of these widgets
// exist.
void DocumentTile::showState()
{
    if (!m_description)
        return;
    const bool editing = m_state.editMode();
    m_description->setVisible(!editing);
    m_editor->setVisible(editing);
    m_edit->setVisible(m_state.showsEditButton(api::offlineModeActive()));
    m_save->setVisible(m_state.showsSaveButton());
    m_save->setEnabled(!m_state.submitting());
    m_undo->setVisible(m_state.showsUndoButton());
    m_delete->setVisible(m_state.showsDeleteButton());
}

void DocumentTile::onModelChanged()
{
    if (const meta::FailurePtr error = m_model.error()) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(error);
        notification.alwaysShow = true;
        meta::sendNotification(notification);
        // Cleared once sent, or the next change of the model, such as a step of progress, would
        // report the same error again.
        m_model.clearError();
    }
    showModel();
}

// Draws the progress bar and the status pill from the model. The bar shows while the model is not
// idle: progress 0.25 becomes 250 of 1000, and without a figure the range 0 to 0 turns it into
// Qt's moving busy bar.
void DocumentTile::showModel()
{
    const bool busy = m_model.status() != DocumentModelStatus::Idle;
    if (m_progress) {
        m_progress->setVisible(busy);
        if (const std::optional<double> progress = m_model.progress()) {
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(*progress * 1000));
        } else {
            m_progress->setRange(0, 0);
        }
    }
    const std::optional<StatusIcon> icon = m_model.statusIcon();
    // An icon is reason enough for a pill, even when idle. Being busy counts only in tiles that
    // have the bar.
    const bool showPill = (busy && m_progress) || icon.has_value();
    delete m_pill;
    m_pill = nullptr;
    if (showPill) {
        widgets::PillOptions options;
        options.backgroundColor = QColor(0xEE, 0xEE, 0xEE);
        if (icon)
            options.leadingIcon = statusIconWidget(*icon);
        m_pill = widgets::pill(QString::fromStdString(m_model.statusText()), QColor::fromRgbF(0, 0, 0, 0.54), options,
                               m_pillBox);
        m_pill->setObjectName(QStringLiteral("documentStatusPill"));
        m_pillBox->layout()->addWidget(m_pill);
    }
    m_pillBox->setVisible(showPill);
}

// The click handler drops the returned task and the coroutine runs on by itself. The tile can be
// deleted in the meantime, for instance when the list brings a changed document and the card
// rebuilds its tile.
QCoro::Task<void> DocumentTile::save()
{
    QPointer<DocumentTile> self(this);
    QCoro::Task<meta::Result<>> submitting = m_state.submit();
    const meta::Result<> result = co_await std::move(submitting);
    if (self && result.isFailure())
        co_await widgets::showError(this, result.error());
}

// Opens the document, unless its add-document command is still stashed and the upload is not
// completed: then that stored form is opened instead. With the upload completed the stored command
// is left over, so it is dropped and the document opens as usual.
QCoro::Task<void> DocumentTile::viewDocument()
{
    QPointer<DocumentTile> self(this);
    const miravolt_api::Document document = m_model.document();
    QCoro::Task<std::optional<store::StashEntryInfo>> finding = documentActionServices().findStashedDocument(document);
    const std::optional<store::StashEntryInfo> stashed = co_await std::move(finding);
    if (!self)
        co_return;
    if (stashed) {
        if (document.uploadstatus() != miravolt_api::UploadStatus_Completed) {
            documentActionServices().showRestoredCommand(this, stashed->recordKey);
            co_return;
        }
        QCoro::Task<void> clearing = documentActionServices().clearAddDocumentRecordCommand(document);
        co_await std::move(clearing);
        if (!self)
            co_return;
    }
    DocumentModelOpenOptions options;
    options.allowDelete = m_state.editable();
    m_model.viewDocument(options);
}

QCoro::Task<void> DocumentTile::confirmDelete()
{
    QPointer<DocumentTile> self(this);
    const miravolt_api::Document document = m_state.document();
    // Set by the Delete action alone, so a dialog closed in another way counts as Cancel. The
    // action writes to it by reference, which works because the coroutine's frame stays while the
    // dialog is awaited.
    bool confirmed = false;
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Cancel"), [] {}}, {QStringLiteral("Delete"), [&confirmed] { confirmed = true; }}};
    co_await widgets::displayOptions(
        this, QStringLiteral("Delete \"%1\"?").arg(QString::fromStdString(document.documentdescription())),
        std::move(options));
    if (!self || !confirmed)
        co_return;
    QCoro::Task<meta::Result<>> deleting = performDeleteDocument(document);
    const meta::Result<> deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    // A document the server no longer knows is as good as deleted, so not-found is no error to the
    // user.
    if (deleted.isFailure() && !meta::notFound(deleted)) {
        co_await widgets::showError(this, deleted.error());
        co_return;
    }
    // Online, performDeleteDocument announces the deletion on documentDeletedQueue; offline the
    // list is asked directly to load again.
    if (api::offlineModeActive() && m_onRefresh)
        m_onRefresh();
}

// The model is made once and stays when the tile is rebuilt, so what it holds is not lost when the
// document changes. buildTile comes last because it needs both the model and the card.
DocumentListItem::DocumentListItem(DocumentListState &list, const miravolt_api::Document &document, QWidget *parent)
    : QWidget(parent), m_list(list), m_key(documentListItemKey(document))
{
    setObjectName(QString::fromStdString(m_key));
    m_model = std::make_unique<DocumentModel>(this, document);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("documentCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    if (!list.isEditable(document)) {
        QPalette palette = card->palette();
        palette.setColor(QPalette::Window, widgets::MiravoltTheme::of(this).readOnlyBackgroundColor());
        card->setPalette(palette);
    }
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    m_card = card;
    layout->addWidget(card);
    buildTile(document);
}

// Replaces the tile and its state, in an order that matters: the old tile goes while the state it
// refers to still exists, the new tile is built on the new state, and only the assignment to
// m_state frees the old one.
void DocumentListItem::buildTile(const miravolt_api::Document &document)
{
    delete m_tile;
    auto state = std::make_unique<DocumentTileState>(document, m_list.isEditable(document));
    // The callbacks can be called from a coroutine that waited on a dialog or the server, so they
    // check that the list's state still exists.
    QPointer<DocumentListState> owner(&m_list);
    m_tile = new DocumentTile(
        *state, *m_model, contentView(document, m_card),
        [owner] {
            if (owner)
                owner->refresh();
        },
        [owner](const miravolt_api::Document &focus) {
            if (owner)
                owner->changeFocus(focus);
        },
        m_card);
    m_state = std::move(state);
    m_card->layout()->addWidget(m_tile);
    m_tile->show();
}

// Compares the serialized bytes and leaves an equal document alone, so a refresh does not disturb
// a description being edited. A difference in the bytes rebuilds the tile with a new state, which
// ends an edit in progress.
void DocumentListItem::update(const miravolt_api::Document &document)
{
    if (document.SerializeAsString() != m_state->document().SerializeAsString())
        buildTile(document);
}

DocumentListItem::~DocumentListItem()
{
    // The model stops following the store before the card goes.
    m_model->dispose();
}

bool DocumentList::isSupported(miravolt_api::ObjectType type) { return documentListIsSupported(type); }

DocumentList::DocumentList(miravolt_api::ObjectKey key, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<DocumentListState>(std::move(key)))
{
    setObjectName(QStringLiteral("documentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The refresh callbacks capture this pointer, since the frame is a child widget and outlives
    // the m_state member during destruction.
    QPointer<DocumentListState> state(m_state.get());
    m_refreshable = new lists::RefreshableObjectList(
        [this, state]() -> QCoro::Task<void> {
            // The frame refreshes once when it starts; the cached load of start() is that
            // one, so that a tab reopened within the cache's age asks the server nothing.
            if (!std::exchange(m_started, true))
                co_return;
            if (state)
                co_await state->refresh();
        },
        this);
    layout->addWidget(m_refreshable);
    m_refreshable->setContent(new lists::RefreshableObjectListLoading(nullptr, {}, m_refreshable));
    connect(m_state.get(), &DocumentListState::changed, this, &DocumentList::showDocuments);
    connect(m_state.get(), &DocumentListState::focusChanged, this, &DocumentList::showFocus);
    connect(m_state.get(), &DocumentListState::refreshRequested, this, [this] { m_refreshable->refresh(); });
    // Started last, after the connections, so that a signal sent during start() is not missed.
    m_state->start();
}

// Left to ~QWidget, the child widgets would be deleted only after the members, m_state among them,
// are gone.
DocumentList::~DocumentList()
{
    // Cards go before the state they point at.
    for (auto &[key, item] : m_items)
        delete item;
    m_items.clear();
}

// Reads the layout rather than m_items, because the map is sorted by key and the layout holds the
// order on screen. Spacer and stretch fail the cast and are left out.
std::vector<DocumentListItem *> DocumentList::items() const
{
    std::vector<DocumentListItem *> shown;
    if (!m_cards)
        return shown;
    for (int i = 0; i < m_cards->count(); ++i)
        if (auto *item = qobject_cast<DocumentListItem *>(m_cards->itemAt(i)->widget()))
            shown.push_back(item);
    return shown;
}

// Returns the area in place, or builds one when a failure or the empty screen has taken over. Its
// layout ends with the spacer and a stretch; cards are inserted before these two.
QWidget *DocumentList::ensureScrollArea()
{
    if (m_scroll && m_refreshable->content() == m_scroll)
        return m_scroll;
    m_items.clear(); // the old area took its cards with it
    m_scroll = new QScrollArea(m_refreshable);
    m_scroll->setObjectName(QStringLiteral("documentListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new QWidget(m_scroll);
    m_cards = new QVBoxLayout(body);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    m_spacer = new QWidget(body);
    m_spacer->setObjectName(QStringLiteral("documentListSpacer"));
    m_spacer->setFixedHeight(documentListSpacerHeight);
    m_cards->addWidget(m_spacer);
    m_cards->addStretch();
    m_scroll->setWidget(body);
    m_refreshable->setContent(m_scroll);
    m_scroll->show();
    m_refreshable->followDrags(m_scroll->viewport());
    return m_scroll;
}

// Brings the screen in line with the state: a failure is looked at first, then an empty list, and
// otherwise the cards are matched to the documents by key. Cards of documents still listed are
// reused, which keeps their models and, if the document is unchanged, an edit under way.
void DocumentList::showDocuments()
{
    QPointer<DocumentListState> state(m_state.get());
    if (const meta::FailurePtr &failure = m_state->loadFailure()) {
        m_items.clear();
        m_scroll = nullptr;
        m_refreshable->setContent(new lists::RefreshableObjectListLoading(
            failure,
            [state]() -> QCoro::Task<void> {
                if (state)
                    co_await state->refresh();
            },
            m_refreshable));
        return;
    }
    const std::vector<miravolt_api::Document> &documents = m_state->documents();
    if (documents.empty()) {
        m_items.clear();
        m_scroll = nullptr;
        m_refreshable->setContent(widgets::noRecords(false, m_refreshable));
        return;
    }
    ensureScrollArea();
    // Reuse moves cards from m_items to kept, so whatever is left in m_items afterwards has no
    // document any more. With cards A, B, C and documents C, A, D, kept ends up with A, C and a
    // new D, and B is deleted.
    std::map<std::string, DocumentListItem *> kept;
    std::vector<DocumentListItem *> ordered;
    for (const miravolt_api::Document &document : documents) {
        const std::string key = documentListItemKey(document);
        // Of two documents with the same key the first gets the card; a widget can have just one
        // place in the layout.
        if (kept.count(key))
            continue;
        DocumentListItem *item = nullptr;
        if (auto found = m_items.find(key); found != m_items.end()) {
            item = found->second;
            m_items.erase(found);
            item->update(document);
        } else {
            item = new DocumentListItem(*m_state, document, m_cards->parentWidget());
            item->show();
        }
        kept.emplace(key, item);
        ordered.push_back(item);
    }
    for (auto &[key, item] : m_items) {
        m_cards->removeWidget(item);
        delete item;
    }
    m_items = std::move(kept);
    // The cards already in their place stay; the layout is read once, not searched per card.
    bool inOrder = m_cards->count() >= int(ordered.size());
    for (int index = 0; inOrder && index < int(ordered.size()); ++index)
        inOrder = m_cards->itemAt(index)->widget() == ordered[index];
    if (!inOrder) {
        // Cards are put right from the top down. With A, C, spacer in the layout and C, A, D
        // wanted, C is moved to 0, A is then found at 1, and D is inserted at 2, which pushes the
        // spacer down. For D, removeWidget finds nothing to remove.
        for (int index = 0; index < int(ordered.size()); ++index) {
            QLayoutItem *at = index < m_cards->count() ? m_cards->itemAt(index) : nullptr;
            if (at && at->widget() == ordered[index])
                continue;
            m_cards->removeWidget(ordered[index]);
            m_cards->insertWidget(index, ordered[index]);
        }
    }
    // New and rebuilt tiles start with a fresh state, so the focus has to be given to them again.
    showFocus();
}

void DocumentList::showFocus()
{
    for (auto &[key, item] : m_items)
        item->state().setFocused(m_state->isFocused(item->state().document()));
}

void registerDocumentList()
{
    pages::registerDedicatedView(pages::dedicated_views::documentList,
                                 [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
                                     return new DocumentList(arguments.objectKey, parent);
                                 });
}

} // namespace documents

#include "moc_document_list.cpp"
