#pragma once

// What the interactive map's tests share: a position source the test feeds, a view data
// source holding fixed items, a camera that counts as drawn, and a recording "new_asset"
// command.

#include "map/canvas/core/map_controller.h"
#include "map/data/map_view_data_source.h"
#include "map/position/location.h"
#include "query/context_query.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"

#include <memory>
#include <optional>
#include <vector>

namespace view_testing {

class FakeLocation final : public map::Location {
public:
    bool grant = true;
    int permissionAsked = 0;
    int refreshed = 0;
    bool disposed = false;

    QCoro::Task<void> refresh() override
    {
        ++refreshed;
        co_return;
    }
    QCoro::Task<bool> requestPermission(QObject *) override
    {
        ++permissionAsked;
        co_return grant;
    }
    void dispose() override { disposed = true; }
    void fix(const meta::LatLng &position) { Q_EMIT positionChanged(position); }
};

// A map view whose items are fixed; nothing is fetched.
class FixedViewDataSource final : public map::MapViewDataSource {
public:
    explicit FixedViewDataSource(std::vector<map::MappedItemPtr> items = {})
        : map::MapViewDataSource(query::ContextQuery({ .mapViewID = 7 })), items(std::move(items))
    {
    }
    std::vector<map::MappedItemPtr> mappedItems() const override { return items; }
    std::vector<map::MappedItemPtr> items;
};

// A camera of an 800 × 600 map that has been drawn.
inline std::unique_ptr<map::MapController> drawnCamera(meta::LatLng centre = { -37.81, 144.96 }, double zoom = 17)
{
    map::MapOptions options;
    options.initialCenter = centre;
    options.initialZoom = zoom;
    auto camera = std::make_unique<map::MapController>(options);
    camera->setViewportSize({ 800, 600 });
    camera->markDrawn();
    return camera;
}

// A registry of one command under `id` and `caption` that records its runs.
class RecordingCommand final : public record::RecordCommandViewModel {
public:
    explicit RecordingCommand(std::string caption) : m_caption(std::move(caption)) { }
    std::string caption() const override { return m_caption; }
    QCoro::Task<void> run(QObject *, record::CallerParameters parameters, record::RecordController *) const override
    {
        runs->push_back(std::move(parameters));
        co_return;
    }
    std::shared_ptr<std::vector<record::CallerParameters>> runs = std::make_shared<std::vector<record::CallerParameters>>();

private:
    std::string m_caption;
};

class ScopedCommand {
public:
    ScopedCommand(std::string id, std::string caption) : command(std::make_shared<RecordingCommand>(std::move(caption)))
    {
        auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
        entries->push_back({ .id = std::move(id), .objectTypes = { miravolt_api::ObjectType_Asset }, .view = command });
        m_previous = record::setRecordCommandRegistryProvider(
            [entries] { return record::RecordCommandRegistry(entries); });
    }
    ~ScopedCommand() { record::setRecordCommandRegistryProvider(m_previous); }
    ScopedCommand(const ScopedCommand &) = delete;
    ScopedCommand &operator=(const ScopedCommand &) = delete;

    const std::vector<record::CallerParameters> &runs() const { return *command->runs; }
    std::shared_ptr<RecordingCommand> command;

private:
    record::RecordCommandRegistryProvider m_previous;
};

} // namespace view_testing
