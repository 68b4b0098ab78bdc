#pragma once

// The inputs of a report form: the report list, whose pick writes the report's definition and
// loads the report, and the report preview, which shows the loaded report in the embedded
// viewer (loading it when the form opens without it).

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace miravolt_api {
class Report;
}

namespace lists {
template <typename T>
class SelectionController;
}

namespace custom_fields {

enum class ReportPreviewContent;

// The report list (field "ReportList"): the chosen report's name, "Tap to select" without one;
// a tap opens the selector "Select a report".
class ReportListView final : public QWidget {
    Q_OBJECT
public:
    ReportListView(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                   QWidget *parent = nullptr);
    ~ReportListView() override;

    QString shownText() const;
    const std::optional<std::size_t> &selected() const { return m_selected; }
    const std::vector<miravolt_api::Report> &reports() const { return m_reports; }
    lists::SelectionController<int> &selection() const { return *m_selection; }
    // Opens the selector, as a tap does.
    QCoro::Task<void> showSelector();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void choose(std::size_t index);
    void showSelected();

    meta::FieldState &m_fieldState;
    std::shared_ptr<meta::RecordController> m_controller;
    std::vector<miravolt_api::Report> m_reports;
    std::optional<std::size_t> m_selected;
    std::unique_ptr<lists::SelectionController<int>> m_selection;
    QLabel *m_text;
};

// The report preview (field "ReportDataResultData"): the viewer of the loaded report, a grey
// spinner while it loads, why a load brought no report, or "Please select report".
class ReportPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spinnerSize = 25;
    static constexpr double desktopHeightShare = 0.87;

    ReportPreview(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                  QWidget *parent = nullptr);
    ~ReportPreview() override;

    bool loading() const { return m_loading; }
    // Why the last load brought no report; empty when it did or none ended.
    const std::string &failure() const { return m_failure; }
    ReportPreviewContent content() const { return m_content; }
    // The viewer, the spinner or the prompt now shown.
    QWidget *shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    void rebuild();
    void fitWindow();

    meta::FieldState &m_fieldState;
    std::shared_ptr<meta::RecordController> m_controller;
    bool m_loading = false;
    // The definition whose load ended without the report, and why.
    std::string m_failedDefinition;
    std::string m_failure;
    ReportPreviewContent m_content;
    std::string m_shownToken;
    QWidget *m_shown = nullptr;
    QPointer<QWidget> m_watchedWindow;
    int m_listener = -1;
};

} // namespace custom_fields
