/*
 * Gives each bundled picture a compile-time name, so that the icon rules and MiravoltIcon refer to
 * a constant instead of repeating a path. The constants hold just the path: nothing is loaded
 * here, and a wrong path shows up only when the picture is first read at run time.
 */
#pragma once

// The client's pictures, named by their asset path (under assets/, drawn by MiravoltIcon).

#include <string_view>

namespace icons {

// A view that does not own its text: the characters must outlive every copy, as the string
// literals below do. Widgets may therefore keep the struct by value.
struct MiravoltIconImage {
    std::string_view assetPath;

    // Compares the path's characters, not their address, so two constants with the same path are
    // equal.
    friend constexpr bool operator==(const MiravoltIconImage &, const MiravoltIconImage &) = default;
};

namespace images {
inline constexpr MiravoltIconImage action{"images/icons/action.png"};
inline constexpr MiravoltIconImage actionCategory{"images/icons/action_category.png"};
inline constexpr MiravoltIconImage actionCompleted{"images/icons/action_completed.png"};
inline constexpr MiravoltIconImage actionCyclic{"images/icons/action_cyclic.png"};
inline constexpr MiravoltIconImage asset{"images/icons/asset.png"};
inline constexpr MiravoltIconImage assetDisposed{"images/icons/asset_disposed.png"};
inline constexpr MiravoltIconImage contractorResource{"images/icons/contractor_resource.png"};
inline constexpr MiravoltIconImage defect{"images/icons/defect.png"};
inline constexpr MiravoltIconImage defectCompleted{"images/icons/defect_completed.png"};
inline constexpr MiravoltIconImage equipmentResource{"images/icons/equipment_resource.png"};
inline constexpr MiravoltIconImage expiryDateCalculator{"images/icons/expiry_date_calculator.png"};
inline constexpr MiravoltIconImage folderIcon{"images/icons/folder_icon.png"};
inline constexpr MiravoltIconImage inspection{"images/icons/inspection.png"};
inline constexpr MiravoltIconImage logbook{"images/icons/logbook.png"};
inline constexpr MiravoltIconImage materialResource{"images/icons/material_resource.png"};
inline constexpr MiravoltIconImage personResource{"images/icons/person_resource.png"};
inline constexpr MiravoltIconImage replacementCostModification{"images/icons/replacement_cost_modification.png"};
inline constexpr MiravoltIconImage request{"images/icons/request.png"};
inline constexpr MiravoltIconImage resourceLibrary{"images/icons/resource_library.png"};
// The object type rules show this one on light surfaces and typeWhite on dark ones.
inline constexpr MiravoltIconImage type{"images/icons/type.png"};
inline constexpr MiravoltIconImage typeWhite{"images/icons/type_white.png"};
} // namespace images

} // namespace icons
