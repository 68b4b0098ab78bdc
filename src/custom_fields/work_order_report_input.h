#pragma once

// The work-order report of a standard action: a drop-down of the organisation's work-order
// reports by name, whose pick writes the report's definition into the field.

#include <QWidget>

#include <qcorotask.h>

#include <optional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
}

namespace miravolt_api {
class Report;
}

namespace form {
template <typename T>
class ComboBox;
}

namespace custom_fields {

class WorkOrderReportInput final : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxHeight = 40;

    explicit WorkOrderReportInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~WorkOrderReportInput() override;

    form::ComboBox<miravolt_api::Report> *box() const { return m_box; }
    // Whether the report list has come back (with or without reports).
    bool loaded() const { return m_loaded; }

private:
    QCoro::Task<void> load();
    void choose(const std::optional<miravolt_api::Report> &report);
    void showField();
    std::string fieldDefinition() const;

    meta::FieldState &m_fieldState;
    form::ComboBox<miravolt_api::Report> *m_box;
    std::vector<miravolt_api::Report> m_reports;
    bool m_loaded = false;
    int m_listener = -1;
};

} // namespace custom_fields
