#pragma once

// The form configuration of a standard action or a standard defect: a check list of the tabs
// and the sections (and, on servers that list them, sub-sections and fields) of the action or
// defect form; an unchecked entry is left out of the forms made from the standard object.

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace custom_fields {

class FormConfigurationSelection;

class StandardObjectFilterList final : public QWidget {
    Q_OBJECT
public:
    // `controller`: the form's record controller, through which the field is read and
    // written on servers that have it; null reads and writes the field state itself.
    StandardObjectFilterList(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                             QWidget *parent = nullptr);
    ~StandardObjectFilterList() override;

    FormConfigurationSelection &selection() const { return *m_selection; }
    // The field is read and written through the form's object field accessor (servers from
    // 4.4.2 whose form has loaded the field).
    bool usesAccessor() const;
    // Shows above the list why the attribute set of the user fields could not be read.
    void showReadFailure(const QString &text);
    QLabel *failureLine() const { return m_failure; }

Q_SIGNALS:
    // The attribute set of the user-field sections was read (or its read ended without one).
    void attributeSetRead();

private:
    void scheduleRebuild();
    void rebuild();

    struct Access;
    std::unique_ptr<Access> m_access;
    meta::FieldState &m_fieldState;
    FormConfigurationSelection *m_selection;
    QVBoxLayout *m_rows;
    QWidget *m_body = nullptr;
    QLabel *m_failure = nullptr;
    int m_listener = -1;
    bool m_rebuildPending = false;
};

} // namespace custom_fields
