#pragma once

// What the upload tests share: new-document commands, the copy of their file in the local
// document directory, and the fixture server's answer to announcing them.

#include "transfer_test_support.h"

#include "documents/files/local_document_files.h"
#include "documents/files/upload_requests.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace document_files_testing {

inline miravolt_api::AddDocumentCommand newDocumentCommand(std::int64_t seconds, int owner = 3,
                                                           const std::string &description = "Pump manual")
{
    miravolt_api::AddDocumentCommand command;
    *command.mutable_objectkey() = assetKey(owner);
    command.set_documentdescription(description);
    command.set_contenttype("application/pdf");
    command.mutable_createtime()->set_seconds(seconds);
    return command;
}

// Writes the copy the file selector makes of "<original>" for the command; answers its path.
inline QString writeLocalCopy(const miravolt_api::AddDocumentCommand &command, const QByteArray &bytes,
                              const QString &original = QStringLiteral("manual.pdf"))
{
    const meta::Result<QString> relative = documents::relativeDocumentFilePathForNewDocument(command, original);
    EXPECT_TRUE(relative.isSuccess()) << relative.error()->toString();
    const QString path = documents::localDocumentBasePath(false, true, *relative.value());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

inline QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 0x9e3779b9u ^ quint32(size);
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return bytes;
}

// The server's answer to announcing the command, and the upload it asks for.
inline documents::UploadRequestParameters announce(const miravolt_api::AddDocumentCommand &command)
{
    const meta::Result<miravolt_api::AddDocumentResult> answer = testing_support::runTask(api::currentApiClient().call(
        [command](const api::Api &api) { return api.documents().addDocument(command); }));
    EXPECT_TRUE(answer.isSuccess()) << (answer.error() ? answer.error()->toString() : "");
    return documents::fromAddDocumentResult(*api::sessionStore().model().apiSession(), *answer.value(),
                                            command.contenttype());
}

// Keeps the error notifications posted while it lives.
class NotificationRecorder {
public:
    NotificationRecorder()
        : m_previous(meta::setNotificationPoster(
              [this](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); }))
    {
    }
    ~NotificationRecorder() { meta::setNotificationPoster(std::move(m_previous)); }

    std::vector<meta::UnknownErrorNotification> posted;

private:
    meta::NotificationPoster m_previous;
};

} // namespace document_files_testing
