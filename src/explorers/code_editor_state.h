#pragma once

// The state of the code list editor page and its body, without a display: the edited list
// (none while the chosen list is not cached), the caption, the selected code, the edit right
// and the save. A save sends CreateCodeList for a new list and UpdateCodeList otherwise,
// hands the update's job to the job monitor under the page's own record key and reloads the
// cached code lists; a failure is posted and the edits stay.

#include "explorers/code_editor_rules.h"
#include "meta/keys/record_key.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace explorers {

class CodeEditorState final : public QObject {
    Q_OBJECT

public:
    // Reads the list of `id` from the cached code lists (no request); a new list without id.
    CodeEditorState(std::optional<std::int32_t> id, miravolt_api::CodeListType type, QObject *parent = nullptr);

    const std::optional<miravolt_api::CodeList> &edited() const { return m_edited; }
    miravolt_api::CodeListType type() const { return m_type; }
    // The type a save of a new list sends.
    void setType(miravolt_api::CodeListType type) { m_type = type; }
    // (ObjectType_Code, the loaded list's id, or no value when none was found).
    const meta::RecordKey &recordKey() const { return m_recordKey; }
    // The body starts afresh when this changes: id + number of codes.
    int bodyKey() const;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }

    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    bool busy() const { return m_busy; }

    std::optional<int> selected() const { return m_selected; }
    // A negative or unknown row clears the selection.
    void select(int row);
    bool canMoveUp() const;
    bool canMoveDown() const;
    void move(CodeEditorRules::Move move);

    void setText(int row, const QString &text);
    // Returns the text the points cell shows afterwards.
    QString setPoints(int row, const QString &text);
    // Posts "Text field is required" and returns false when nothing was added.
    bool newCode();
    void deleteCode(int row);

    QCoro::Task<void> save();
    // Reloads the code lists (maximum age zero) and takes the list of `id` (the edited list's
    // own id when below 1) from them; a missing list leaves the edits.
    QCoro::Task<void> refresh(std::int32_t id = 0);

Q_SIGNALS:
    void changed();
    // The edited list was replaced (the caption too).
    void reloaded();

private:
    void setBusy(bool busy);

    std::optional<miravolt_api::CodeList> m_edited;
    miravolt_api::CodeListType m_type;
    meta::RecordKey m_recordKey;
    QString m_caption;
    bool m_editable = false;
    bool m_busy = false;
    std::optional<int> m_selected;
};

// The codes permission of the session allows editing.
bool codesEditableInSession();

} // namespace explorers
