#pragma once

// The state of the link template form, free of widgets: the template it was opened on
// (`row`, none for a new one), the working copy every input writes into, the test key and the
// chosen test record, the last successful evaluation and the lock while a call runs; and the
// three things its app-bar buttons do (create, update, validate), each followed by the
// evaluation. An answer that arrives after the state is gone changes nothing.

#include "admin/link_template_rules.h"
#include "admin/link_template_service.h"

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace admin {

class LinkTemplateFormState final : public QObject {
    Q_OBJECT
public:
    using ErrorShower = LinkTemplateErrorShower;

    // The form works on its own deep copy of `row`; a new template gets a version-1 id.
    explicit LinkTemplateFormState(std::optional<LinkTemplate> row, QObject *parent = nullptr);

    const std::optional<LinkTemplate> &row() const { return m_row; }
    // The working copy.
    const LinkTemplate &linkDefinition() const { return m_working; }
    // The object type and id the object-key test reads.
    const miravolt_api::ObjectKey &testKey() const { return m_testKey; }
    const std::optional<miravolt_api::ObjectKey> &testRecord() const { return m_testRecord; }
    // The last successful evaluation; none before one.
    const std::optional<LinkEvaluation> &evaluation() const { return m_evaluation; }
    bool isFormLock() const { return m_formLock; }

    std::vector<LinkTemplateAction> actions() const;
    QString title() const;

    // An edit of one of the five texts, written at once.
    void setText(LinkTemplateText field, const QString &text);
    // A type returned by the object type selector: it becomes the working copy's and the test
    // key's type, and the test record is dropped; the evaluation stays.
    void chooseObjectType(miravolt_api::ObjectType type);
    // A record returned by the record selector.
    void chooseTestRecord(const miravolt_api::ObjectKey &key);

    // A press of the button of `action`: nothing while a call runs. Failures of the calls go to
    // `showError`; after a failed create or update no evaluation follows.
    QCoro::Task<void> press(LinkTemplateAction action, ErrorShower showError);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> createLinkTemplate(ErrorShower showError);
    QCoro::Task<bool> updateLinkTemplate(ErrorShower showError);
    // Sends the working copy with `save` under the lock; on success it becomes the row.
    using Save = std::function<QCoro::Task<meta::Result<>>(const LinkTemplate &sent)>;
    QCoro::Task<bool> saveWorkingCopy(Save save, ErrorShower showError);
    QCoro::Task<void> validateExpressions(ErrorShower showError);
    void setFormLock(bool locked);

    std::optional<LinkTemplate> m_row;
    LinkTemplate m_working;
    miravolt_api::ObjectKey m_testKey;
    std::optional<miravolt_api::ObjectKey> m_testRecord;
    std::optional<LinkEvaluation> m_evaluation;
    bool m_formLock = false;
};

} // namespace admin
