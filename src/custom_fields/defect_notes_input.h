#pragma once

// The action notes input with, below it, a read-only panel of the notes of the action's
// defects, read once when the input starts.

#include <QWidget>

#include <optional>
#include <vector>

namespace meta {
class FieldState;
}
namespace miravolt_api {
class ObjectKey;
}

namespace custom_fields {

struct DefectNotesEntry;

class ActionAndDefectNotesView final : public QWidget {
    Q_OBJECT
public:
    // `key` and `loaded`: the object key of the form's record controller and whether it is
    // loaded.
    ActionAndDefectNotesView(meta::FieldState &fieldState, const miravolt_api::ObjectKey &key, bool loaded,
                             QWidget *parent = nullptr);

    QWidget *ordinaryInput() const { return m_input; }
    // The panel "Defect Notes"; null while there is none.
    QWidget *panel() const { return m_panel; }

    // Shows the panel with `entries`; none leaves it out.
    void showEntries(const std::optional<std::vector<DefectNotesEntry>> &entries);

Q_SIGNALS:
    // The read of the notes has ended (with or without a panel).
    void read();

private:
    QWidget *m_input = nullptr;
    QWidget *m_panel = nullptr;
};

} // namespace custom_fields
