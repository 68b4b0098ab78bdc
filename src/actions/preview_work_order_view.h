#pragma once

// The preview tab of the issue-work-order form (PreviewWorkOrderView): a centred message, an
// error in red, or the exported PDF in a PdfFileViewer with its two draggable scroll thumbs.

#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QLabel;
class QScrollBar;

namespace actions {

class WorkOrderReport;

// Where a thumb of `thumb` pixels stands on a track of `track` pixels for a scroll `value` of
// 0 … `maximum`, and the value a thumb dragged to `offset` gives.
int thumbOffset(int value, int maximum, int track, int thumb);
int valueForThumbOffset(int offset, int maximum, int track, int thumb);

// A grey bar with corner radius 4 that scrolls `bar` while dragged.
class ScrollThumb final : public QWidget {
    Q_OBJECT
public:
    ScrollThumb(QScrollBar *bar, Qt::Orientation orientation, QWidget *parent);
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int track() const;
    QScrollBar *m_bar;
    Qt::Orientation m_orientation;
    int m_grab = 0;
};

class PdfFileViewer final : public QWidget {
    Q_OBJECT
public:
    // The view comes from the PDF viewer's module; when it cannot be loaded the viewer says so.
    explicit PdfFileViewer(const QString &path, QWidget *parent = nullptr);

    // The QPdfDocument and the QPdfView; null without the module.
    QObject *document() const { return m_document; }
    QAbstractScrollArea *view() const { return m_view; }
    QLabel *failure() const { return m_failure; }
    ScrollThumb *verticalThumb() const { return m_vertical; }
    ScrollThumb *horizontalThumb() const { return m_horizontal; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QObject *m_document = nullptr;
    QAbstractScrollArea *m_view = nullptr;
    QLabel *m_failure = nullptr;
    ScrollThumb *m_vertical = nullptr;
    ScrollThumb *m_horizontal = nullptr;
};

class PreviewWorkOrderView final : public QWidget {
    Q_OBJECT
public:
    PreviewWorkOrderView(std::optional<miravolt_api::Report> report, WorkOrderReport *model, QWidget *parent = nullptr);

    // The message or error shown; null while the PDF is.
    QLabel *message() const { return m_message; }
    PdfFileViewer *viewer() const { return m_viewer; }

private:
    void refresh();

    std::optional<miravolt_api::Report> m_report;
    QPointer<WorkOrderReport> m_model;
    QLabel *m_message = nullptr;
    PdfFileViewer *m_viewer = nullptr;
    QString m_shownFile;
};

} // namespace actions
