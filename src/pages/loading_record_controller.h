#pragma once

// The page's own record controller until the full record controller is wired in: it loads the
// object through its record model once, builds its record, and follows the states the record
// store holds for its key (edits, stashing). It runs no save and no job monitor, and leaves
// `onCleared` to the full controller.

#include "pages/object_page_dependencies.h"

#include <QObject>

#include <map>
#include <memory>

namespace record {
class ObjectRecordModel;
}

namespace pages {

class LoadingRecordController final : public QObject, public PageRecordController {
    Q_OBJECT
public:
    LoadingRecordController(meta::RecordKey key, InitialSourceLoader initialSource, std::function<void()> onCleared);
    ~LoadingRecordController() override;

    meta::RecordStatePtr currentState() const override { return m_state; }
    meta::RecordModel *model() const override;
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return std::nullopt; }
    void markAsDirty(const meta::Field &, bool) override {}
    bool hasRunningJob() const override { return false; }
    void refresh() override;
    int subscribe(std::function<void()> listener) override;
    void unsubscribe(int subscription) override { m_listeners.erase(subscription); }

    bool loaded() const override;
    miravolt_api::ObjectKey objectKey() const override { return m_key.objectKey(); }
    bool disposed() const override { return m_disposed; }
    void dispose() override;

private:
    QCoro::Task<void> load();
    void setState(meta::RecordStatePtr state);
    void followStore();

    meta::RecordKey m_key;
    std::unique_ptr<record::ObjectRecordModel> m_model;
    std::function<void()> m_onCleared;
    meta::RecordStatePtr m_state;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace pages
