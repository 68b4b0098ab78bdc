#pragma once

// The diary notes of an action (tab "Diary Notes"): DiaryNoteList loads them into cards
// (DiaryListItem), each with its edit, save, undo, delete and copy; the failure view with
// retry when the load failed, the no-records panel when there are none. The rules are
// DiaryNoteListModel's and DiaryTileModel's.

#include "actions/diary_notes_model.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;

namespace meta {
class RecordController;
}

namespace lists {
class RefreshableObjectList;
}

namespace widgets {
class IconButton;
}

namespace actions {

class DiaryListItem final : public QWidget {
    Q_OBJECT

public:
    DiaryListItem(miravolt_api::Diary diary, DiaryNoteListModel &list, std::optional<meta::RecordKey> recordKey,
                  QWidget *parent = nullptr);

    DiaryTileModel &model() { return m_model; }
    QLabel *description() const { return m_description; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *counter() const { return m_counter; }
    QLabel *creationDetails() const { return m_creation; }
    widgets::IconButton *editButton() const { return m_edit; }
    widgets::IconButton *saveButton() const { return m_save; }
    widgets::IconButton *undoButton() const { return m_undo; }
    widgets::IconButton *deleteButton() const { return m_delete; }
    widgets::IconButton *copyButton() const { return m_copy; }

    // What the buttons do.
    QCoro::Task<void> saveDescription();
    QCoro::Task<void> askDelete();
    void copyNote();

private:
    void follow();

    DiaryTileModel m_model;
    DiaryNoteListModel &m_list;
    std::optional<meta::RecordKey> m_recordKey;
    QLabel *m_description = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_creation = nullptr;
    widgets::IconButton *m_edit = nullptr;
    widgets::IconButton *m_save = nullptr;
    widgets::IconButton *m_undo = nullptr;
    widgets::IconButton *m_delete = nullptr;
    widgets::IconButton *m_copy = nullptr;
};

class DiaryNoteList final : public QWidget {
    Q_OBJECT

public:
    // `controller`: the open record whose errors and notices the list's scope shows (not
    // owned; may be null).
    DiaryNoteList(miravolt_api::ObjectKey key, DiaryCalls calls, const meta::RecordController *controller,
                  QWidget *parent = nullptr);
    ~DiaryNoteList() override;

    static bool isSupported(miravolt_api::ObjectType type) { return DiaryNoteListModel::isSupported(type); }

    DiaryNoteListModel &model() { return *m_model; }
    // The card of a note by its key "Diary(<id>)".
    DiaryListItem *card(const QString &key) const;

private:
    void rebuild();

    std::unique_ptr<DiaryNoteListModel> m_model;
    std::optional<meta::RecordKey> m_recordKey;
    lists::RefreshableObjectList *m_refreshable = nullptr;
};

} // namespace actions
