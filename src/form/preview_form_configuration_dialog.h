#pragma once

// The preview of a standard action's or standard defect's form configuration: a frameless
// dialog filling the screen with the title and a close button, over the object page of a new
// action (or defect) made from the standard object, every field read-only.

#include "form/record_page_rules.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QVBoxLayout;

#include <functional>
#include <memory>
#include <optional>

namespace form {

// What the preview needs from the pages library: the object page of `key` in preview mode
// with the configuration and the initial source. None installed: the body stays empty.
struct PreviewPageRequest {
    meta::RecordKey recordKey;
    std::optional<miravolt_api::FormConfig> formConfig;
    std::shared_ptr<google::protobuf::Message> initialSource;
};
using PreviewPageFactory = std::function<QWidget *(const PreviewPageRequest &request, QWidget *parent)>;
PreviewPageFactory setPreviewPageFactory(PreviewPageFactory factory);

// The header of the standard object (default: record::fetchHeader).
using StandardHeaderFetch =
    std::function<QCoro::Task<std::optional<miravolt_api::ObjectHeader>>(const miravolt_api::ObjectKey &key)>;

class PreviewFormConfigurationDialog final : public QDialog {
    Q_OBJECT
public:
    PreviewFormConfigurationDialog(const QString &title, std::optional<miravolt_api::FormConfig> formConfiguration,
                                   miravolt_api::ObjectKey objectKey, StandardHeaderFetch fetch = {},
                                   QWidget *parent = nullptr);

    const meta::RecordKey &recordKey() const { return m_recordKey; }
    // The page shown once the header has loaded; null before and after a failed load.
    QWidget *body() const { return m_body; }
    bool headerLoaded() const { return m_loaded; }

private:
    QCoro::Task<void> loadStandardObjectHeader();

    std::optional<miravolt_api::FormConfig> m_config;
    miravolt_api::ObjectKey m_objectKey;
    meta::RecordKey m_recordKey;
    StandardHeaderFetch m_fetch;
    QPointer<QWidget> m_body;
    QVBoxLayout *m_layout;
    bool m_loaded = false;
};

// Installs the dialog as what "Preview Form" of the record form opens.
void installPreviewFormConfigurationDialog();

} // namespace form
