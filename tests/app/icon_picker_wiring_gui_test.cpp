// The icon picker as the program wires it: its type drop-down is the record form's drop-down.
#include "app/icon_picker_wiring.h"

#include "form/combo_box.h"
#include "icons/icon_picker.h"
#include "icons/icon_picker_model.h"
#include "icons/icon_type_selector.h"

#include "support/screenshot.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace icon_picker_wiring_test {

TEST(IconPickerWiring, TheTypeSelectorIsTheFormsDropDownWithItsFilterBox)
{
    // The selector has to be installed before the picker is made, so that the picker can use it
    // for its type drop-down.
    app::installIconTypeSelector();
    icons::IconPicker picker(40, {}, meta::Color::fromArgb(0xFF000000));
    picker.resize(620, 480);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // The cast gives null for any other kind of selector, so it is what proves that the form's
    // drop-down is in use.
    auto *box = qobject_cast<form::ComboBoxBase *>(picker.typeSelector());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->closedText(), "Font Awesome");
    EXPECT_TRUE(box->font().bold());
    EXPECT_TRUE(box->options().inlineStyle);
    EXPECT_EQ(box->options().hint, QStringLiteral("Select Icon Type"));

    box->openMenu();
    ASSERT_TRUE(box->menuOpen());
    EXPECT_EQ(box->filterBox()->placeholderText(), "Filter items");
    EXPECT_EQ(box->shownTexts(), (QStringList{"Font Awesome", "Fluent Icons"}));
    // Rows count from zero, so row 1 is "Fluent Icons", the second text.
    box->chooseShownRow(1);
    EXPECT_TRUE(picker.model().isFluentIconSelected());
    EXPECT_EQ(box->closedText(), "Fluent Icons");
    testing_support::saveScreenshot(&picker, QStringLiteral("icon_picker_form_drop_down"));
    // The factory is set outside the picker and would outlive this test, so it is emptied again
    // for whatever runs next.
    icons::setIconTypeSelectorFactory({});
}

} // namespace icon_picker_wiring_test
