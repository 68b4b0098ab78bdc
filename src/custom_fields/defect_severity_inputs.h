#pragma once

// The inputs of a defect's severity, its score and its response date, and the default
// severity of a standard defect. The three defect inputs show what the cached server values
// hold for the record's current values and follow both the record and the cache.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace meta {
class FieldState;
}

namespace custom_fields {

// What the three defect inputs share: a field state they listen to, and a refresh that runs
// after the notification that asked for it (no input may bind to a field state inside one).
class DefectSeverityFieldBase : public QWidget {
    Q_OBJECT
public:
    ~DefectSeverityFieldBase() override;

    // The widget shown now.
    QWidget *shown() const { return m_shown; }

protected:
    DefectSeverityFieldBase(meta::FieldState &fieldState, QWidget *parent);
    // Listens to the field state and the cache, and shows the first widget.
    void start();
    // The widget to show now; null to keep the one shown.
    virtual QWidget *build() = 0;
    // Whether `signature` (what the shown widget depends on) is the one shown; keeps it.
    bool unchanged(const std::string &signature, std::shared_ptr<const void> state);
    meta::FieldState &fieldState() const { return m_fieldState; }
    void queueRefresh();

private:
    void refresh();

    meta::FieldState &m_fieldState;
    int m_listener = -1;
    QPointer<QWidget> m_shown;
    bool m_refreshQueued = false;
    std::string m_signature;
    std::shared_ptr<const void> m_state;
};

// The severity: a drop-down of the standard defect's severities ("Not set" while there are
// none); a pick writes "SeverityID".
class DefectSeverityInput final : public DefectSeverityFieldBase {
    Q_OBJECT
public:
    explicit DefectSeverityInput(meta::FieldState &fieldState, QWidget *parent = nullptr);

private:
    QWidget *build() override;
};

// The score of the severity's response for the asset priority, read-only.
class DefectSeverityScoreField final : public DefectSeverityFieldBase {
    Q_OBJECT
public:
    explicit DefectSeverityScoreField(meta::FieldState &fieldState, QWidget *parent = nullptr);

private:
    QWidget *build() override;
};

// The response date the server calculates, in a disabled date input.
class DefectResponseDateField final : public DefectSeverityFieldBase {
    Q_OBJECT
public:
    explicit DefectResponseDateField(meta::FieldState &fieldState, QWidget *parent = nullptr);

private:
    QWidget *build() override;
};

// The default severity of a standard defect, chosen from the standard defect's own severities
// as they stood when the input started.
class StandardDefectSeverityList final : public QWidget {
    Q_OBJECT
public:
    explicit StandardDefectSeverityList(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~StandardDefectSeverityList() override;

    QWidget *comboBox() const;

private:
    struct Private;
    Private *d;
};

} // namespace custom_fields
