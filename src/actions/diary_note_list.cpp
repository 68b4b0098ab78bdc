/*
 * Shows the notes of one object as a scrolling column of cards and lets the user edit, save, undo,
 * delete and copy each. The list widget listens to its list model and, on every change, replaces
 * its content with a failure view, a loading view, an empty panel or new cards. Each card has its
 * own tile model for the text and edit state, and a reference to the shared list model. Button
 * clicks go to the tile model, whose change signal brings the card's widgets back in line. Save
 * and delete run as coroutines and report failures in a dialog.
 */
#include "actions/diary_note_list.h"

#include "api/helpers/info_notification.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "meta/records/record_controller.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/theme_roles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace actions {

namespace {

constexpr int diaryEditorLines = 2;

QColor diaryMutedText()
{
    return QColor(0x75, 0x75, 0x75);
}

widgets::IconButton *diaryToolButton(const char *icon, const char *tooltip, QWidget *parent)
{
    auto *button = new widgets::IconButton(widgets::materialIcon(QString::fromLatin1(icon)), QColor(0x42, 0x42, 0x42),
                                           QString::fromLatin1(tooltip), {}, 20, parent);
    // The object name is the tooltip without its spaces, so "Edit Diary" gives "EditDiary";
    // changing a tooltip therefore also changes the name by which the button can be found.
    button->setObjectName(QString::fromLatin1(tooltip).remove(QLatin1Char(' ')));
    return button;
}

} // namespace

// One card.

DiaryListItem::DiaryListItem(miravolt_api::Diary diary, DiaryNoteListModel &list,
                             std::optional<meta::RecordKey> recordKey, QWidget *parent)
    : QWidget(parent), m_model(std::move(diary), list.calls()), m_list(list), m_recordKey(std::move(recordKey))
{
    // DiaryNoteList::card() looks a card up by this object name, so it has to stay equal to the
    // note's key.
    setObjectName(DiaryNoteListModel::cardKey(m_model.stored()));
    widgets::markRole(this, widgets::ThemeRole::Card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(4);

    auto *descriptionRow = new QHBoxLayout;
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    descriptionRow->addWidget(m_description, 1);
    auto *editorColumn = new QVBoxLayout;
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("descriptionEditor"));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #9E9E9E; border-radius: 4px; color: black;"
                                           " font-size: 15px; }"));
    // One line counts as one and a half font heights, cut to whole pixels. With a font height of
    // 20 that is 30, and the editor becomes 30 * 2 + 12 = 72 pixels high.
    const int lineHeight = int(QFontMetrics(m_editor->font()).height() * 1.5);
    m_editor->setFixedHeight(lineHeight * diaryEditorLines + 12);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight);
    editorColumn->addWidget(m_editor);
    editorColumn->addWidget(m_counter);
    descriptionRow->addLayout(editorColumn, 1);
    m_edit = diaryToolButton("edit", "Edit Diary", this);
    m_save = diaryToolButton("save", "Save Description", this);
    m_undo = diaryToolButton("clear", "Undo", this);
    m_delete = diaryToolButton("delete", "Delete Diary", this);
    for (QWidget *button : {static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_save),
                            static_cast<QWidget *>(m_undo), static_cast<QWidget *>(m_delete)})
        descriptionRow->addWidget(button, 0, Qt::AlignTop);
    column->addLayout(descriptionRow);

    auto *creationRow = new QHBoxLayout;
    m_creation = new QLabel(this);
    m_creation->setObjectName(QStringLiteral("creationDetails"));
    m_creation->setTextFormat(Qt::RichText);
    creationRow->addWidget(m_creation, 1);
    m_copy = new widgets::IconButton(widgets::materialIcon(QStringLiteral("note")), QColor(0xFF, 0xC1, 0x07),
                                     QString(), {}, 22, this);
    m_copy->setObjectName(QStringLiteral("copyNote"));
    creationRow->addWidget(m_copy);
    column->addLayout(creationRow);
    column->addSpacing(10);

    // The label renders rich text, so the date and the user are escaped; a "<" in a name would
    // otherwise be read as markup. When the details are hidden the label stays empty.
    const DiaryCreationDetails details = diaryCreationDetails(m_model.stored());
    if (!details.hidden)
        m_creation->setText(QStringLiteral("<span style=\"color:%1\">%2 <b>%3</b></span>")
                                .arg(diaryMutedText().name(), details.date.toHtmlEscaped(), details.user.toHtmlEscaped()));

    m_editor->setPlainText(m_model.text());
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (text.size() > DiaryTileModel::maxLength) {
            // The field takes no more than the limit.
            const QSignalBlocker block(m_editor);
            // Signals are blocked here because setPlainText() would emit textChanged and enter
            // this handler again.
            m_editor->setPlainText(text.left(DiaryTileModel::maxLength));
            // Replacing the whole text puts the cursor at the start, so it is moved back to where
            // typing can go on.
            m_editor->moveCursor(QTextCursor::End);
        }
        // Read from the editor again instead of using `text`, which may still hold the overlong
        // input.
        m_model.setText(m_editor->toPlainText());
    });
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        m_model.startEditing();
        m_list.changeFocus(m_model.working());
        m_editor->setFocus();
    });
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        m_model.undo();
        // Without the blocker, restoring the text would run the textChanged handler and write it
        // into the model as if the user had typed it.
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(m_model.text());
        follow();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // The coroutine starts with the call and goes on after the task object leaves this scope,
        // so the click handler returns without waiting for the save.
        QCoro::Task<void> saving = saveDescription();
        Q_UNUSED(saving);
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        QCoro::Task<void> asking = askDelete();
        Q_UNUSED(asking);
    });
    connect(m_copy, &QAbstractButton::clicked, this, &DiaryListItem::copyNote);
    connect(&m_model, &DiaryTileModel::changed, this, &DiaryListItem::follow);
    // Sets the first visibility and text, before the model has sent any change signal.
    follow();
}

// The one place that turns the tile model's state into widget state. The label and the editor
// share a row, and just one of them is visible at a time. The save button follows saveVisible()
// and not the edit mode, so it can differ from undo and delete. The counter uses QString::size(),
// which counts UTF-16 units: an emoji outside the basic plane counts as two, as it does for the
// length limit.
void DiaryListItem::follow()
{
    const bool editing = m_model.editMode();
    m_description->setText(m_model.text());
    m_description->setVisible(!editing);
    m_editor->setVisible(editing);
    m_counter->setVisible(editing);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_model.text().size()).arg(DiaryTileModel::maxLength));
    m_edit->setVisible(!editing);
    m_save->setVisible(m_model.saveVisible());
    m_undo->setVisible(editing);
    m_delete->setVisible(editing);
}

QCoro::Task<void> DiaryListItem::saveDescription()
{
    // The card can be destroyed while the save is awaited; the guarded pointer then turns null and
    // no dialog is opened on it.
    const QPointer<DiaryListItem> self(this);
    QCoro::Task<meta::FailurePtr> saving = m_model.save();
    const meta::FailurePtr failure = co_await std::move(saving);
    if (self && failure) {
        QCoro::Task<void> shown = widgets::showError(self, failure);
        Q_UNUSED(shown);
    }
}

QCoro::Task<void> DiaryListItem::askDelete()
{
    const QPointer<DiaryListItem> self(this);
    // Shared between this coroutine and the button's callback, so the flag stays valid whichever
    // ends first. It starts as false and only "Delete" sets it, so cancelling, or closing the
    // question without an answer, deletes nothing.
    auto chosen = std::make_shared<bool>(false);
    widgets::MessageDialogOptions options;
    options.actions = {{QStringLiteral("Cancel"), {}}, {QStringLiteral("Delete"), [chosen] { *chosen = true; }}};
    QCoro::Task<void> asked = widgets::displayOptions(this, m_model.deleteQuestion(), std::move(options));
    co_await std::move(asked);
    // The card is checked before m_model is used, since it may have gone while the question was
    // open.
    if (!self || !*chosen)
        co_return;
    QCoro::Task<meta::FailurePtr> removing = m_model.remove();
    const meta::FailurePtr failure = co_await std::move(removing);
    if (self && failure) {
        QCoro::Task<void> shown = widgets::showError(self, failure);
        Q_UNUSED(shown);
    }
}

void DiaryListItem::copyNote()
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_model.working().content()));
    api::sendInfoNotification({.message = QStringLiteral("Copied Note!"), .recordKey = m_recordKey});
}

// The list.

DiaryNoteList::DiaryNoteList(miravolt_api::ObjectKey key, DiaryCalls calls, const meta::RecordController *controller,
                             QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<DiaryNoteListModel>(key, std::move(calls)))
{
    setObjectName(QStringLiteral("DiaryNoteList"));
    // Copy notices carry this key. The open record's own key is preferred; without a controller or
    // a current state, one is built from the object key.
    if (controller && controller->currentState())
        m_recordKey = controller->currentState()->recordKey();
    else
        m_recordKey = meta::RecordKey(meta::RecordType::Object, key);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    widgets::NotificationScopeOptions scopeOptions;
    scopeOptions.showRecordErrors = true;
    scopeOptions.recordController = controller;
    // Running the builder sets m_refreshable, on which rebuild() depends; until then rebuild()
    // returns without doing anything.
    scopeOptions.builder = [this](QWidget *parent) {
        m_refreshable = new lists::RefreshableObjectList(
            [this]() -> QCoro::Task<void> {
                // Nothing is awaited, so the task ends as soon as refresh() returns; the result
                // arrives through the model's change signal.
                m_model->refresh();
                co_return;
            },
            parent);
        return m_refreshable;
    };
    layout->addWidget(new widgets::NotificationScope(std::move(scopeOptions), this));
    connect(m_model.get(), &DiaryNoteListModel::changed, this, &DiaryNoteList::rebuild);
    rebuild();
}

DiaryNoteList::~DiaryNoteList() = default;

// Searches at any depth, because the cards sit inside the scroll area's body; returns null when no
// card has the key.
DiaryListItem *DiaryNoteList::card(const QString &key) const
{
    return findChild<DiaryListItem *>(key);
}

void DiaryNoteList::rebuild()
{
    if (!m_refreshable)
        return;
    // The order of the checks matters: a failure comes before the loaded test, so a failed load
    // offers a retry instead of a loading view, and the list counts as empty only once it is
    // loaded.
    if (m_model->failure()) {
        m_refreshable->setContent(new lists::RefreshableObjectListLoading(
            m_model->failure(),
            [this]() -> QCoro::Task<void> {
                // Awaited, so the retry's task ends only when the load has.
                QCoro::Task<void> loading = m_model->load();
                co_await std::move(loading);
            },
            m_refreshable));
        return;
    }
    if (!m_model->loaded()) {
        // Without a failure and a retry function the same widget serves as the plain loading view.
        m_refreshable->setContent(new lists::RefreshableObjectListLoading(nullptr, {}, m_refreshable));
        return;
    }
    if (m_model->diaries().empty()) {
        m_refreshable->setContent(widgets::noRecords(false, m_refreshable));
        return;
    }
    auto *scroll = new QScrollArea(m_refreshable);
    scroll->setObjectName(QStringLiteral("diaryNotes"));
    // Lets the body grow to the viewport, which gives the stretch below room to keep a few cards
    // at the top.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(8);
    // Every rebuild makes new cards from the list model's notes, so edit state held only in a
    // former card's tile model is not carried over.
    for (const miravolt_api::Diary &diary : m_model->diaries())
        column->addWidget(new DiaryListItem(diary, *m_model, m_recordKey, body));
    column->addSpacing(DiaryNoteListModel::bottomSpace);
    column->addStretch(1);
    scroll->setWidget(body);
    m_refreshable->setContent(scroll);
    m_refreshable->followDrags(scroll);
}

} // namespace actions

#include "moc_diary_note_list.cpp"
