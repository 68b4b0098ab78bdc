#pragma once

// The issue-work-order form (WorkOrderForm): title bar, the tabs "Work Order Detail " and
// "Preview " (the form alone without previews), "Cancel" and "Issue", and while a preview is
// prepared a dark bar "Please wait, …" along the bottom. Every rule is WorkOrderFormState's;
// _WorkOrderList and _RelatedDocumentList are the lists of formats and documents.

#include "commands/record_command.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace lists {
class JobMonitorStore;
}

namespace widgets {
class ButtonsBar;
}

namespace actions {

class ReportExportService;
class WorkOrderFormState;
class WorkOrderReport;
class PreviewWorkOrderView;

// One tappable row of a list: an icon, a title, and (for formats with previews) a spinner or
// a green or red dot.
class WorkOrderListRow final : public QFrame {
    Q_OBJECT
public:
    WorkOrderListRow(QWidget *icon, const QString &title, QWidget *parent = nullptr);
    void setSelected(bool selected);
    // "" for none, "busy", "ready" or "failed".
    void setStatus(const QString &status);
    bool selected() const { return m_selected; }
    QString status() const { return m_statusName; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_status;
    QString m_statusName;
    bool m_selected = false;
};

// The formats of the action: inline in the form, or the content of the selector dialog
// (`select` given), where a tap picks the format the dialog's "Select" takes.
class WorkOrderList final : public QFrame {
    Q_OBJECT
public:
    WorkOrderList(WorkOrderFormState *state, QWidget *parent = nullptr, std::function<void(QVariant)> select = {});
    void refresh();
    const std::vector<WorkOrderListRow *> &rows() const { return m_rows; }

private:
    void tap(std::size_t index);

    QPointer<WorkOrderFormState> m_state;
    std::function<void(QVariant)> m_select;
    int m_picked = -1;
    std::vector<miravolt_api::Report> m_workOrderNames;
    std::vector<WorkOrderListRow *> m_rows;
};

// The documents that may go with the e-mail.
class RelatedDocumentList final : public QFrame {
    Q_OBJECT
public:
    RelatedDocumentList(WorkOrderFormState *state, QWidget *parent = nullptr);
    void refresh();
    const std::vector<WorkOrderListRow *> &rows() const { return m_rows; }

private:
    QPointer<WorkOrderFormState> m_state;
    std::vector<miravolt_api::Document> m_docNames;
    std::vector<WorkOrderListRow *> m_rows;
};

class WorkOrderForm final : public QWidget {
    Q_OBJECT
public:
    WorkOrderForm(commands::FormState formState, commands::SendFunction onSubmit, lists::JobMonitorStore &jobMonitorStore,
                  QWidget *parent = nullptr, std::unique_ptr<ReportExportService> exportService = nullptr);
    ~WorkOrderForm() override;

    WorkOrderFormState &state() { return *m_state; }
    QTabWidget *tabs() const { return m_tabs; }
    QWidget *issueButton() const;
    QWidget *cancelButton() const;
    QLabel *statusMessage() const { return m_status; }
    QWidget *waitBar() const { return m_waitBar; }
    QLabel *waitText() const { return m_waitText; }
    WorkOrderList *workOrderList() const { return m_workOrderList; }
    // None until the issue by e-mail is first ticked.
    RelatedDocumentList *documentList() const { return m_documents; }
    PreviewWorkOrderView *preview() const { return m_preview; }

    // Starts the issue and closes the form; a failure is shown over `opener`.
    void issue();

Q_SIGNALS:
    // The form asks to be closed (Cancel, close, Issue).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> load();
    void buildFields();
    void buildEmailInputs();
    void buildDocumentsSection();
    void refresh();
    void rebuildPreview();
    void placeWaitBar();
    QCoro::Task<void> selectFormat();
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<WorkOrderFormState> m_state;
    QTabWidget *m_tabs = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_formBody = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_issueByRow = nullptr;
    QCheckBox *m_issueBy = nullptr;
    // The address, subject and message, made at their first showing.
    QWidget *m_emailField = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_subjectField = nullptr;
    QLineEdit *m_subject = nullptr;
    QWidget *m_messageField = nullptr;
    QWidget *m_documentsSection = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QLineEdit *m_actionDescription = nullptr;
    QLineEdit *m_referenceId = nullptr;
    // Without previews: the chosen format's name; a tap opens the selector.
    QLineEdit *m_formatField = nullptr;
    WorkOrderList *m_workOrderList = nullptr;
    RelatedDocumentList *m_documents = nullptr;
    QWidget *m_previewTab = nullptr;
    PreviewWorkOrderView *m_preview = nullptr;
    QString m_previewKey;
    std::string m_previewReportId;
    widgets::ButtonsBar *m_buttons = nullptr;
    QVBoxLayout *m_bottom = nullptr;
    QWidget *m_waitBar = nullptr;
    QLabel *m_waitText = nullptr;
};

// Opens the form over `context` in a dialog that fills the window (not closed by a tap
// outside); completes when it has closed. The issue-work-order command's form.
QCoro::Task<void> openWorkOrderForm(QObject *context, commands::FormState formState, commands::SendFunction onSubmit);

} // namespace actions
