#pragma once

// The folder page of "Search TRIM documents" (shown only with features in development): one
// field "Trim document" that browses the document folders from the root "/" and keeps the
// chosen folder. Its "Select" is not offered yet: it stays disabled.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace form {
class SimpleHierarchyInput;
}

namespace widgets {
class ButtonsBar;
}

namespace documents::trim {

class SelectDocumentFromTrimFolder final : public QWidget {
    Q_OBJECT
public:
    // `cancel` ends the dialog without a selection.
    explicit SelectDocumentFromTrimFolder(std::function<void()> cancel, QWidget *parent = nullptr);

    // The folder chosen last, as a document-container key of its path; none before a choice.
    const std::optional<miravolt_api::ObjectKey> &chosenFolder() const { return m_chosen; }
    form::SimpleHierarchyInput *folderInput() const { return m_input; }
    widgets::ButtonsBar *buttonsBar() const { return m_bar; }

    // The key of the folders' root, "/".
    static miravolt_api::ObjectKey rootKey();

private:
    void choose(const miravolt_api::ObjectKey &node);

    std::optional<miravolt_api::ObjectKey> m_chosen;
    form::SimpleHierarchyInput *m_input = nullptr;
    widgets::ButtonsBar *m_bar = nullptr;
};

} // namespace documents::trim
