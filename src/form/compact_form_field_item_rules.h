#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <optional>
#include <string>

namespace meta {
class FieldState;
}

namespace form {

// The rules of the frame of one labelled form field: its background, whether the input is
// framed and filled, the drop-down arrow, the path shown on a long press, and the layout.
class CompactFormFieldItemRules {
public:
    struct Inputs {
        bool highlighted = false;
        bool readOnly = false;
        bool hideDecoration = false;
        bool showDropDownArrow = false;
        bool hasFieldState = false;
        // Of the field state, when there is one.
        bool fieldStateReadOnly = false;
        std::optional<miravolt_api::ValueType> valueType;
        std::optional<std::string> fieldPath;
        bool operator==(const Inputs &) const = default;
    };
    struct Flags {
        bool highlighted = false;
        bool readOnly = false;
        bool hideDecoration = false;
        bool showDropDownArrow = false;
    };

    explicit CompactFormFieldItemRules(Inputs inputs) : m_in(std::move(inputs)) {}
    // The inputs read from `fieldState` (none: an item without field state).
    static CompactFormFieldItemRules of(const meta::FieldState *fieldState, Flags flags);

    enum class Background { None, Highlighted, ReadOnly };
    Background background() const;

    bool isDropDownInput() const;
    bool shouldHideBoxDecoration() const;
    bool framed() const { return !shouldHideBoxDecoration(); }
    // The frame's grey fill: the field state's read-only flag, else the item's.
    bool frameReadOnly() const { return m_in.hasFieldState ? m_in.fieldStateReadOnly : m_in.readOnly; }
    bool showsDropDownArrow() const { return (m_in.showDropDownArrow || isDropDownInput()) && !m_in.readOnly; }
    // The path a long press on the input shows; none when there is nothing to show.
    std::optional<std::string> longPressText() const;

    // Compact view with hideDecoration: the bare input, without frame, arrow or action bar.
    bool bareInput(bool compactView) const { return compactView && m_in.hideDecoration; }
    // The action bar stands beside the input only in the compact view; else on the label.
    bool actionBarBesideInput(bool compactView) const { return compactView && !m_in.hideDecoration; }

    const Inputs &inputs() const { return m_in; }

    // Layout, in pixels.
    static constexpr int labelColumnWidth = 200;
    static constexpr int compactLabelTop = 7;
    static constexpr int compactInputLeft = 12;
    static constexpr int compactInputTop = 8;
    static constexpr int stackedInputLeft = 10;
    static constexpr int stackedInputTop = 8;
    static constexpr int stackedInputRight = 20;
    static constexpr int actionBarLeft = 3;
    static constexpr int actionBarTop = 6;
    static constexpr int actionBarRight = 15;
    static constexpr int arrowSize = 24;
    static constexpr int arrowInset = 7;
    static constexpr int frameRadius = 4;

private:
    Inputs m_in;
};

// The device setting "Show labels inline"; off when it yields nothing.
bool compactViewEnabled();

} // namespace form
