#pragma once

// The documents tab of an object: DocumentList (a refreshable scroll area of one card per
// document, kept by the card's key and updated in place) and the card's DocumentTile
// (description with edit, save and undo, creation line, status pill and progress bar,
// delete, and the note copy of a diary note).

#include "miravolt_software/api_v4/documents.pb.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

#include <map>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace form {
class EditorBinding;
class TextEditingController;
}

namespace lists {
class RefreshableObjectList;
}

namespace documents {

class DocumentListState;
class DocumentModel;
class DocumentTileState;

class DocumentTile final : public QWidget {
    Q_OBJECT

public:
    // `content` is the card's content view (owned by the tile once given).
    DocumentTile(DocumentTileState &state, DocumentModel &model, QWidget *content, std::function<void()> onRefresh,
                 std::function<void(const miravolt_api::Document &)> onChangeFocus, QWidget *parent = nullptr);
    ~DocumentTile() override;

    QToolButton *editButton() const { return m_edit; }
    QToolButton *saveButton() const { return m_save; }
    QToolButton *undoButton() const { return m_undo; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *noteButton() const { return m_note; }
    QLabel *descriptionLabel() const { return m_description; }
    QPlainTextEdit *descriptionEditor() const { return m_editor; }
    QLabel *creationLabel() const { return m_creation; }
    QProgressBar *progressBar() const { return m_progress; }
    QWidget *statusPill() const { return m_pill; }

    QCoro::Task<void> save();
    QCoro::Task<void> confirmDelete();
    // What a tap on the description does: a document whose upload has not completed and
    // that still has its stored add-document command reopens that command; a completed one
    // drops the command; then the document opens.
    QCoro::Task<void> viewDocument();

private:
    void showState();
    void showModel();
    void onModelChanged();

    DocumentTileState &m_state;
    DocumentModel &m_model;
    std::function<void()> m_onRefresh;
    std::function<void(const miravolt_api::Document &)> m_onChangeFocus;
    std::unique_ptr<form::TextEditingController> m_text;
    form::EditorBinding *m_binding = nullptr;
    QLabel *m_description = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_save = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_note = nullptr;
    QLabel *m_creation = nullptr;
    QWidget *m_pillBox = nullptr;
    QWidget *m_pill = nullptr;
    QProgressBar *m_progress = nullptr;
};

// One card: the document's model, tile state and tile; lives as long as its key.
class DocumentListItem final : public QWidget {
    Q_OBJECT

public:
    DocumentListItem(DocumentListState &list, const miravolt_api::Document &document, QWidget *parent = nullptr);
    ~DocumentListItem() override;

    const std::string &key() const { return m_key; }
    DocumentTile *tile() const { return m_tile; }
    DocumentModel &model() const { return *m_model; }
    DocumentTileState &state() const { return *m_state; }
    // The same card's document as loaded again (a new description): the tile shows it; the
    // model stays.
    void update(const miravolt_api::Document &document);

private:
    void buildTile(const miravolt_api::Document &document);

    DocumentListState &m_list;
    QWidget *m_card = nullptr;
    std::string m_key;
    std::unique_ptr<DocumentModel> m_model;
    std::unique_ptr<DocumentTileState> m_state;
    DocumentTile *m_tile = nullptr;
};

class DocumentList final : public QWidget {
    Q_OBJECT

public:
    explicit DocumentList(miravolt_api::ObjectKey key, QWidget *parent = nullptr);
    ~DocumentList() override;

    // Whether objects of the type have a documents tab.
    static bool isSupported(miravolt_api::ObjectType type);

    DocumentListState &state() const { return *m_state; }
    lists::RefreshableObjectList *refreshable() const { return m_refreshable; }
    // The cards in display order.
    std::vector<DocumentListItem *> items() const;
    QWidget *spacer() const { return m_spacer; }

private:
    void showDocuments();
    void showFocus();
    QWidget *ensureScrollArea();

    std::unique_ptr<DocumentListState> m_state;
    lists::RefreshableObjectList *m_refreshable = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QWidget *m_spacer = nullptr;
    std::map<std::string, DocumentListItem *> m_items;
    // The frame's own refresh when it starts: the state's cached load stands in for it.
    bool m_started = false;
};

// Makes the documents tab show DocumentList (the program calls it once).
void registerDocumentList();

} // namespace documents
