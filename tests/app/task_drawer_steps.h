#pragma once

// An object page opened as a link opens it, with the task its drawer offers.

#include "client_end_to_end.h"
#include "event_loop_stall_meter.h"

#include "meta/keys/object_key.h"
#include "shell/models/routes.h"

namespace end_to_end_testing {

class TaskDrawerEndToEnd : public ClientEndToEnd {
protected:
    // Opens the object's page as a link does and answers it once its drawer offers `task`.
    QAbstractButton *openWithTask(miravolt_api::ObjectType type, int id, const QString &title, const QString &task)
    {
        shell::Routes::clearTabGuard();
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
        StallMeter::inputArrives();
        static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")), title, key));
        EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(title); })) << desktopTabTitles().join(", ").toStdString();
        // The page builds its drawer again as it settles: both are found again at each turn.
        const auto drawer = [&]() -> QWidget * {
            QWidget *page = shown(root(), QStringLiteral("objectPage"), 0);
            return page ? shown(page, QStringLiteral("recordTaskDrawer"), 0) : nullptr;
        };
        QAbstractButton *tile = nullptr;
        waitUntil([&] {
            QWidget *shownDrawer = drawer();
            return shownDrawer && (tile = buttonWith(shownDrawer, task)) != nullptr;
        });
        if (!tile) {
            QStringList offered;
            if (QWidget *shownDrawer = drawer())
                for (QAbstractButton *button : shownDrawer->findChildren<QAbstractButton *>())
                    offered << button->text();
            ADD_FAILURE() << "the drawer offers: " << offered.join(", ").toStdString();
            screenshot(QStringLiteral("drawer_without_") + task);
        }
        return tile;
    }
};

} // namespace end_to_end_testing
