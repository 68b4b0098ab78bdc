#pragma once

// The editing rules of one document tile, free of widgets: edit mode (on only while the tile
// holds the list's focus), the pending description change, which tool buttons show, and the
// submission of a change, at most one at a time. A change left pending when another tile takes
// the focus is submitted once, when the focus goes.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace documents {

// Stores a changed description: a document added offline in its stash item, any other with
// ChangeDocumentDescription and then the updated-documents queue.
QCoro::Task<meta::Result<>> performDocumentDescriptionUpdate(miravolt_api::Document document);

using DocumentDescriptionUpdate = std::function<QCoro::Task<meta::Result<>>(miravolt_api::Document)>;

class DocumentTileState final : public QObject {
    Q_OBJECT

public:
    DocumentTileState(miravolt_api::Document document, bool editable, QObject *parent = nullptr);

    const miravolt_api::Document &document() const { return m_document; }
    bool editable() const { return m_editable; }
    bool focused() const { return m_focused; }
    bool editMode() const { return m_focused && m_editFlag; }
    const std::optional<miravolt_api::Document> &pendingChange() const { return m_pending; }
    bool submitting() const { return m_submitting; }
    // The text the description field starts from when edit mode changes.
    QString descriptionText() const { return QString::fromStdString(m_document.documentdescription()); }

    bool showsEditButton(bool offlineMode) const;
    bool showsSaveButton() const { return m_editable && m_pending.has_value(); }
    bool showsUndoButton() const { return m_editable && editMode(); }
    bool showsDeleteButton() const { return m_editable && editMode(); }

    // The list's focus moved to or from this tile; losing it submits a pending change once.
    void setFocused(bool focused);
    // Every change of the description field's text.
    void setText(const QString &text);
    // The edit button: turns edit mode round; answers the document the list's focus goes to.
    miravolt_api::Document toggleEditMode();
    // Undo, and what follows a successful save.
    void resetEditMode();
    // Saves the pending change (none: success); a second call while one runs waits for nothing
    // and answers success. On failure edit mode and the change stay.
    QCoro::Task<meta::Result<>> submit();

    void setUpdate(DocumentDescriptionUpdate update) { m_update = std::move(update); }

Q_SIGNALS:
    void changed();
    // Edit mode's text was reset: the field shows descriptionText().
    void textReset();
    // A submission started when the focus left failed; the tile shows the failure.
    void submissionFailed(meta::FailurePtr failure);

private:
    void setEditFlag(bool flag);

    miravolt_api::Document m_document;
    bool m_editable;
    bool m_focused = false;
    bool m_editFlag = false;
    bool m_submitting = false;
    std::optional<miravolt_api::Document> m_pending;
    DocumentDescriptionUpdate m_update;
};

} // namespace documents
