/*
 * Checks the rules behind the display widgets without building a widget: label text and help
 * placement, the view a loadable text field derives from its state, and the panel helpers. Each
 * test passes plain values in and compares plain results, so the cases share nothing and can run
 * in any order.
 */
#include "widgets/display/display_panels.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/loadable_text_field.h"

#include "meta/results/err.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets;

TEST(FormFieldLabelRulesTest, StarBlankAndHelpPlacement)
{
    EXPECT_EQ(formFieldLabelText("Name", true), "Name *");
    EXPECT_EQ(formFieldLabelText("Name", false), "Name");
    // A blank label gives an empty string even when the field is required, so no lone star is left
    // standing.
    EXPECT_EQ(formFieldLabelText(" ", true), "");
    EXPECT_EQ(helpTextPlacement(std::nullopt, true), HelpTextPlacement::None);
    EXPECT_EQ(helpTextPlacement(QString("help"), true), HelpTextPlacement::UnderLabel);
    EXPECT_EQ(helpTextPlacement(QString("help"), false), HelpTextPlacement::Icon);
}

TEST(LoadableTextFieldRulesTest, IndicatorRefreshAndTap)
{
    using Indicator = LoadableTextFieldView::Indicator;
    const meta::FailurePtr error = std::make_shared<meta::Err>(meta::ErrStatusCode::not_found, "gone");
    auto view = [](LoadableTextFieldState s) { return LoadableTextFieldView::of(s); };

    // All conditions are set together to pin their precedence: loading beats not-found and the
    // error, which gives Progress and hides the refresh button.
    const LoadableTextFieldView loading = view({.text = "x", .loading = true, .notFound = true,
                                                .notFoundTooltip = QString("t"), .error = error});
    EXPECT_EQ(loading.indicator, Indicator::Progress);
    EXPECT_FALSE(loading.showRefresh);
    EXPECT_TRUE(loading.greyText);

    const LoadableTextFieldView missing = view({.text = "x", .notFound = true, .notFoundTooltip = QString("t"), .error = error});
    EXPECT_EQ(missing.indicator, Indicator::NotFound);
    EXPECT_TRUE(missing.showRefresh);
    EXPECT_TRUE(missing.tapPresentsError);

    // The notFound flag by itself draws no indicator and offers no tap, and an error by itself
    // offers no tap either; the case above carries both of them and a tooltip.
    EXPECT_EQ(view({.notFound = true}).indicator, Indicator::None);
    EXPECT_FALSE(view({.notFound = true}).tapPresentsError);
    EXPECT_FALSE(view({.error = error}).tapPresentsError);
    EXPECT_FALSE(view({.text = "x"}).greyText);
    EXPECT_TRUE(view({.unset = true}).greyText);
    EXPECT_TRUE(view({.weightValueText = QString("2 kg")}).showWeight);
    EXPECT_FALSE(view({.weightValueText = QString()}).showWeight);
}

TEST(PanelRulesTest, AntAndConditionalPadding)
{
    EXPECT_TRUE(shouldShowAnt("No records found", 0));
    EXPECT_FALSE(shouldShowAnt("No records found", 1));
    // A count of zero is not enough: the text has to match as well.
    EXPECT_FALSE(shouldShowAnt("Nothing", 0));
    // A size wider than tall gets 25, which the flag turns into 0; a size taller than wide gives a
    // result that tests false.
    EXPECT_EQ(conditionalTopPadding(QSize(1200, 800), false), 25);
    EXPECT_EQ(conditionalTopPadding(QSize(1200, 800), true), 0);
    EXPECT_FALSE(conditionalTopPadding(QSize(800, 1200), false));
}

} // namespace
