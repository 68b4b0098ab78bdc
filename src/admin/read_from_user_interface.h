#pragma once

// The bar at the foot of the dashboard that reads the user interface's asset ids from the
// server's extension service, shows how many it holds and opens them as a list of assets.

#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QToolButton;

namespace query {
class ContextQuery;
}

namespace widgets {
class IconButton;
}

namespace admin {

// What the bar shows and does, without a display.
class ReadFromUserInterfaceState : public QObject {
    Q_OBJECT

public:
    // Reads the ids (by default `ExtensionService.ReadFromUserInterface` of the current session).
    using Reader = std::function<QCoro::Task<meta::Result<std::vector<std::int32_t>>>()>;

    explicit ReadFromUserInterfaceState(Reader reader = {}, QObject *parent = nullptr);
    ~ReadFromUserInterfaceState() override;

    bool loading() const { return m_loading; }
    const std::vector<std::int32_t> &ids() const { return m_ids; }
    // "  Loading.." while a reading runs, else "  <count> Assets".
    QString countText() const;
    // The count is greyed while no id is held.
    bool countGreyed() const { return m_ids.empty(); }

    // Reads the ids: the loading flag is flipped at the start and again at the end, and a
    // failure leaves no id (it is not reported).
    QCoro::Task<void> read();
    // The assets of the ids (none while there is no id): "v_Assets.AssetID" any of the ids,
    // without the list's default criteria, under the value key "Assets".
    std::optional<query::ContextQuery> assetQuery() const;

Q_SIGNALS:
    void changed();

private:
    Reader m_reader;
    bool m_loading = false;
    std::vector<std::int32_t> m_ids;
};

class ReadFromUserInterface final : public QWidget {
    Q_OBJECT

public:
    explicit ReadFromUserInterface(ReadFromUserInterfaceState::Reader reader = {}, QWidget *parent = nullptr);

    ReadFromUserInterfaceState *state() const { return m_state; }
    // The text button: the home icon and the count.
    QToolButton *button() const { return m_button; }
    widgets::IconButton *refreshButton() const { return m_refresh; }
    // What a press of the text button does: opens the list "Assets" of the ids (nothing
    // without ids).
    void openAssets();

private:
    void rebuild();

    ReadFromUserInterfaceState *m_state;
    QToolButton *m_button;
    widgets::IconButton *m_refresh;
};

} // namespace admin
