#pragma once

// The rules of the frame around one open record: which app-bar actions it shows and in what
// order, the app-bar colour, the bottom bar, the key of its content and the object type a
// sub-tab lists. Widget-free.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QRgb>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace form {

struct RecordScaffoldRules {
    enum class Action { FormTitle, ObjectTypeButton, Favourite, ObjectLink, SaveOrTasks, LockedDrawerGap };
    enum class ActionSet { Page, Dialog, None };

    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    bool changeSubTabWithText = false;
    bool restored = false;
    bool canBeFavourite = true;
    bool hideObjectLink = false;
    bool isPreviewDialog = false;
    bool showInDialog = false;
    bool isFromCompletionForm = false;
    bool newBrandTheme = false;
    bool lockedDrawer = false;
    bool hasRunningJob = false;
    bool resultIsError = false;

    // A page outside dialogs and completion forms has the page actions; a dialog only
    // "Close"; a completion form or a preview outside a dialog none.
    ActionSet actionSet() const;
    // The page actions in order.
    std::vector<Action> actions() const;
    // The brand colour in a completion form or a dialog; else none (the theme's app bar).
    std::optional<QRgb> appBarColour() const;
    // A dialog's bottom bar, while no server job of the record runs.
    bool showsBottomBar() const { return showInDialog && !hasRunningJob; }
    bool showsErrorIndicator() const { return resultIsError; }

    // The key the content is built under: the object key; for settings also a blank and the
    // number of form items, so that a settings form that gains or loses items is rebuilt.
    static std::string contentKey(const miravolt_api::ObjectKey &key, std::size_t formItems);
    // The object type a sub-tab titled with a list context passes on to the task drawer:
    // actions, defects and requests; none for any other.
    static miravolt_api::ObjectType tabObjectType(const std::string &tabTitle);
};

} // namespace form
