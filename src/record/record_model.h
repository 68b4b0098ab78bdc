#pragma once

// The contract of the record models a record controller loads and builds its record
// through, the page-supplied function that makes them, and the models that supply a new
// record's starting changes.

#include "meta/keys/record_key.h"
#include "meta/records/change_map.h"
#include "meta/records/record.h"
#include "meta/records/record_controller.h"
#include "meta/results/result.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/progress_tracker_model.h"
#include "record/record_command_registry.h"
#include "record/record_form_description.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace record {

class RecordModel : public meta::RecordModel {
public:
    RecordModel();
    ~RecordModel() override;

    virtual const meta::RecordKey &recordKey() const = 0;
    // Awaits loadImpl and answers its result unchanged.
    QCoro::Task<meta::Result<>> load();
    virtual QCoro::Task<meta::Result<RecordFormDescription>> buildRecord() = 0;
    // The record's commands; none here.
    virtual std::vector<RecordCommandEntry> commands() const { return {}; }
    // Whether the controller must build the record again after the field commands ran.
    virtual bool reloadRequired() const { return false; }
    // Called each time reloadRequired turns true; the record controller installs it, so that a
    // field command's reaction that ends after the controller's round (one that waited for the
    // user) still has the record built again.
    void setReloadListener(std::function<void()> listener) { m_reloadListener = std::move(listener); }

    // Where the model reports "Record", "Attribute Set" and "Prepare" (setResult), and what
    // the record's page shows of them.
    meta::ProgressTrackerController &progressController() { return *m_progressController; }
    meta::ProgressTrackerModel &progressModel() { return *m_progressModel; }
    // Ends the progress tracker's controller and model.
    void dispose();

protected:
    virtual QCoro::Task<meta::Result<>> loadImpl() = 0;
    void notifyReloadRequired()
    {
        if (m_reloadListener)
            m_reloadListener();
    }

private:
    std::unique_ptr<meta::ProgressTrackerController> m_progressController;
    std::unique_ptr<meta::ProgressTrackerModel> m_progressModel;
    std::function<void()> m_reloadListener;
};

// The base of models whose record tracks its changes (the object record model).
class RecordModelWithTrackedChanges : public RecordModel {};

// A model that supplies the starting changes of a new record.
class ISubmitChangesModel {
public:
    virtual ~ISubmitChangesModel() = default;
    virtual QCoro::Task<meta::ChangeMap> applyNew(meta::RecordKey recordKey, meta::Record record) = 0;
};

// Makes the model of a record key; pages hand one to their record controller.
class RecordServiceWrapper {
public:
    using MakeModel = std::function<std::unique_ptr<RecordModel>(const meta::RecordKey &key, meta::Duration maxAge)>;

    explicit RecordServiceWrapper(MakeModel makeModel) : m_makeModel(std::move(makeModel)) {}

    // A new model at every call, made with the maximum age zero.
    std::unique_ptr<RecordModel> selectModel(const meta::RecordKey &key) const
    {
        return m_makeModel(key, meta::Duration::zero());
    }

private:
    MakeModel m_makeModel;
};

} // namespace record
