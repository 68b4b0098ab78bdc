#pragma once

// The rules of the diary notes of an action, free of widgets: the list's load (with its
// failure kept for the failure view), its registration in `diaries`, the focused note, and one
// card's edit mode, working copy, save, delete question and delete. DiaryNoteList and its
// tiles only show them.

#include "meta/keys/record_key.h"
#include "meta/results/result.h"

#include "miravolt_software/api_v4/action_diaries.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace actions {

// The three calls of the diary service; `fromApi` sends them through the API client.
struct DiaryCalls {
    std::function<QCoro::Task<meta::Result<miravolt_api::GetDiariesResult>>(miravolt_api::GetDiariesCommand)> getDiaries;
    std::function<QCoro::Task<meta::Result<miravolt_api::UpdateDiaryResult>>(miravolt_api::UpdateDiaryCommand)>
        updateDiary;
    std::function<QCoro::Task<meta::Result<miravolt_api::RemoveDiaryResult>>(std::int32_t diaryId)> deleteDiary;

    static DiaryCalls fromApi();
};

// The creation line of a card: `hidden` for negative seconds by "noone"; else the date
// ("EEE, MMM d yyyy" in local time, empty for 0 seconds) followed by "," when there is a user,
// and the user.
struct DiaryCreationDetails {
    bool hidden = false;
    QString date;
    QString user;
};
DiaryCreationDetails diaryCreationDetails(const miravolt_api::Diary &diary);

class DiaryNoteListModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int bottomSpace = 55;

    // Registers the list's refresh in `diaries` under the key's id.
    DiaryNoteListModel(miravolt_api::ObjectKey key, DiaryCalls calls, QObject *parent = nullptr);
    ~DiaryNoteListModel() override;

    static bool isSupported(miravolt_api::ObjectType type);
    // "Diary(<id>)".
    static QString cardKey(const miravolt_api::Diary &diary);

    int actionId() const { return m_actionId; }
    const std::vector<miravolt_api::Diary> &diaries() const { return m_diaries; }
    // The failure of the last load, none after a success.
    const meta::FailurePtr &failure() const { return m_failure; }
    bool loaded() const { return m_loaded; }
    const DiaryCalls &calls() const { return m_calls; }

    // Starts a load and returns at once (the pull-to-refresh ends at once).
    void refresh();
    QCoro::Task<void> load();

    const std::optional<miravolt_api::Diary> &focused() const { return m_focused; }
    bool isFocused(const miravolt_api::Diary &diary) const;
    void changeFocus(const miravolt_api::Diary &diary);

Q_SIGNALS:
    void changed();
    // Only the cards' marks follow: a rebuild would end the edit of the focused card.
    void focusChanged();

private:
    int m_actionId = 0;
    DiaryCalls m_calls;
    std::vector<miravolt_api::Diary> m_diaries;
    meta::FailurePtr m_failure;
    bool m_loaded = false;
    std::optional<miravolt_api::Diary> m_focused;
};

class DiaryTileModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLength = 255;
    // A shorter note is quoted in the delete question.
    static constexpr int quotedLength = 20;

    DiaryTileModel(miravolt_api::Diary diary, DiaryCalls calls, QObject *parent = nullptr);

    // The stored version and the working copy the edits go into.
    const miravolt_api::Diary &stored() const { return m_stored; }
    const miravolt_api::Diary &working() const { return m_working; }
    QString text() const;
    bool editMode() const { return m_editMode; }
    bool saving() const { return m_saving; }
    // The working copy differs from the stored version.
    bool hasChanges() const;
    bool saveVisible() const { return m_editMode && hasChanges() && !m_saving; }

    // The edit button: edit mode on (the list focuses the note).
    void startEditing();
    void setText(const QString &text);
    // Undo: the stored text back, edit mode off.
    void undo();
    // Sends the working copy; a success stores it and leaves edit mode, a failure stays in edit
    // mode with the typed text and is answered.
    QCoro::Task<meta::FailurePtr> save();

    QString deleteQuestion() const;
    // Sends the delete; a success or a note already gone refreshes the action's list through
    // `diaries`; any other failure is answered and nothing reloads.
    QCoro::Task<meta::FailurePtr> remove();

Q_SIGNALS:
    void changed();

private:
    DiaryCalls m_calls;
    miravolt_api::Diary m_stored;
    miravolt_api::Diary m_working;
    bool m_editMode = false;
    bool m_saving = false;
};

} // namespace actions
