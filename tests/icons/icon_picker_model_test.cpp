/*
 * Checks the model behind an icon picker, which shows the names and glyphs of one icon type at a
 * time and narrows them by a search text. The helpers turn the model, the Font Awesome entries and
 * the Fluent catalogue into plain lists of names, so the tests can compare whole lists, order
 * included. The tests drive the model through chooseType and searchChanged and read back what it
 * shows; one also attaches a palette model whose rows have to keep up with each search. Expected
 * Fluent lists are mostly worked out from the catalogue at run time, and the fixed totals for them
 * are checked only when the catalogue is not a sample.
 */
#include "icons/font_awesome_icon.h"
#include "icons/icon_catalogue.h"
#include "icons/icon_palette_model.h"
#include "icons/icon_picker_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace icon_picker_model_test {

using icons::IconPickerModel;

QStringList shownNames(const IconPickerModel &model)
{
    QStringList names;
    for (std::size_t row = 0; row < model.shownCount(); ++row)
        names << model.shownEntry(row).name;
    return names;
}

QStringList fontAwesomeNames()
{
    QStringList names;
    // The key is passed together with its length, so nothing here relies on a terminating zero.
    for (const icons::FontAwesomeIconEntry &entry : icons::fontAwesomeIcons())
        names << QString::fromLatin1(entry.key.data(), qsizetype(entry.key.size()));
    return names;
}

// Keeps the catalogue's order, which the tests expect the model to keep too. The marker is matched
// with its case.
QStringList cataloguedTitles(const icons::IconCatalogue &catalogue, const char *marker)
{
    QStringList titles;
    for (const icons::IconDefinition &definition : catalogue)
        if (definition.title().contains(QLatin1String(marker)))
            titles << definition.title();
    return titles;
}

// Code points count up from 0xE000, so three titles get 0xE000, 0xE001 and 0xE002. The last
// constructor argument is 0 for each title, so only the title can tell a 24 from a 32 or a 48.
icons::IconCatalogue smallCatalogue(std::initializer_list<const char *> titles)
{
    icons::IconCatalogue catalogue;
    int code = 0xE000;
    for (const char *title : titles)
        catalogue.emplace_back(meta::IconGlyph{code++, "FluentSystemIcons-Regular", "miravolt_fluent_icons"},
                               QString::fromLatin1(title), 0);
    return catalogue;
}

TEST(IconPickerModelTest, StartsOnFontAwesomeAndFillsEachTypesWholeSet)
{
    IconPickerModel model;
    EXPECT_EQ(IconPickerModel::iconTypes(), (QStringList{"Font Awesome", "Fluent Icons"}));
    EXPECT_EQ(model.selectedIconType(), "Font Awesome");
    EXPECT_FALSE(model.isFluentIconSelected());
    // An assertion that stops the test, because entry 0 is read below.
    ASSERT_EQ(model.shownCount(), 1553u);
    EXPECT_EQ(shownNames(model), fontAwesomeNames());
    EXPECT_EQ(model.shownEntry(0).glyph, icons::fontAwesomeIcons()[0].glyph);

    model.chooseType(QStringLiteral("Fluent Icons"));
    EXPECT_TRUE(model.isFluentIconSelected());
    const QStringList size48 = cataloguedTitles(icons::iconCatalogue(), "_48_");
    EXPECT_EQ(shownNames(model), size48) << "the size-48 definitions in list order, by title";
    EXPECT_EQ(model.fluentPalette().size(), std::size_t(size48.size()));
    // Found by size while the list above was found by title, so both ways of picking out size 48
    // must agree on the first entry.
    const icons::IconDefinition &first = *std::find_if(
        icons::iconCatalogue().begin(), icons::iconCatalogue().end(),
        [](const icons::IconDefinition &definition) { return definition.size() == 48; });
    // Compares addresses: the shown entry has to point at the catalogue's own glyph, and an equal
    // copy would fail.
    EXPECT_EQ(model.shownEntry(0).glyph, &first.iconData());
    if (!icons::iconCatalogueIsSample()) {
        EXPECT_EQ(size48.size(), 1032);
        EXPECT_EQ(size48.filter(QStringLiteral("_regular")).size(), 514);
        // The filled titles start right after the regular ones: 514 regular titles take the
        // indexes 0 to 513, so the first filled one is at 514.
        EXPECT_EQ(size48.indexOf(size48.filter(QStringLiteral("_filled")).front()), 514);
    }

    // A choice without a value is "Font Awesome".
    model.chooseType(std::nullopt);
    EXPECT_EQ(model.selectedIconType(), "Font Awesome");
    EXPECT_EQ(model.shownCount(), 1553u);
}

TEST(IconPickerModelTest, FallsBackToTheSize32SetWithoutSize48Titles)
{
    // The two _24_ titles must drop out and the three _32_ titles stay in catalogue order. The
    // catalogue is a named local declared before the model, so it outlives the model built on it.
    const icons::IconCatalogue catalogue = smallCatalogue(
        {"add_24_regular", "add_32_regular", "home_32_regular", "add_32_filled", "home_24_filled"});
    IconPickerModel model(catalogue);
    model.chooseType(QStringLiteral("Fluent Icons"));
    EXPECT_EQ(shownNames(model), (QStringList{"add_32_regular", "home_32_regular", "add_32_filled"}));

    // A single _48_ title is enough to keep the _32_ title out.
    const icons::IconCatalogue with48 = smallCatalogue({"add_32_regular", "add_48_regular"});
    IconPickerModel other(with48);
    other.chooseType(QStringLiteral("Fluent Icons"));
    EXPECT_EQ(shownNames(other), QStringList{"add_48_regular"}) << "the _32_ set only when no _48_ title";
}

TEST(IconPickerModelTest, SwitchingBackAndForthLeavesEveryFluentGlyphOnce)
{
    IconPickerModel model;
    // The last two choices are the same type, so a fill that added to the list instead of
    // replacing it would show up as doubled names.
    for (const char *type : {"Fluent Icons", "Font Awesome", "Fluent Icons", "Fluent Icons"})
        model.chooseType(QString::fromLatin1(type));
    const QStringList expected = cataloguedTitles(icons::iconCatalogue(), "_48_");
    EXPECT_EQ(shownNames(model), expected);
    // Each expected title holds "_48_" and so matches "_", which means the search may drop
    // nothing. Leftovers from an earlier fill would appear here as extra names.
    model.searchChanged(QStringLiteral("_"));
    EXPECT_EQ(shownNames(model), expected) << "the search runs over the palette alone";
    // A set drops duplicates, so equal sizes mean that no title occurs twice in the expected list
    // itself.
    EXPECT_EQ(std::set<QString>(expected.begin(), expected.end()).size(), std::size_t(expected.size()));
}

TEST(IconPickerModelTest, ATypeChangeShowsTheWholeSetUntilTheSearchBoxNextChanges)
{
    IconPickerModel model;
    model.searchChanged(QStringLiteral("bank"));
    // The text "bank" was typed before the change, yet the new type is shown unfiltered until
    // searchChanged is called again.
    model.chooseType(QStringLiteral("Fluent Icons"));
    EXPECT_EQ(shownNames(model), cataloguedTitles(icons::iconCatalogue(), "_48_"));
    // A mere move of the cursor filters again with the same text.
    model.searchChanged(QStringLiteral("bank"));
    EXPECT_EQ(shownNames(model), (QStringList{"building_bank_48_regular", "building_bank_48_filled"}));
}

struct SearchRow {
    const char *type;
    const char *text;
    // Names the result holds; with `exact` nothing else.
    QStringList holds;
    bool exact = false;
};

TEST(IconPickerModelTest, SearchFindsNamesHoldingTheLowerCasedTextUntrimmed)
{
    // These four names must be among the results, but others may match too, so the rows using them
    // leave `exact` off. "address book" finds nothing because "addressBook" lower-cased is
    // "addressbook", without a space.
    const QStringList book{"addressBook", "solidAddressBook", "book", "bookOpen"};
    const std::vector<SearchRow> rows{
        {"Font Awesome", "book", book},
        {"Font Awesome", "BOOK", book},
        {"Font Awesome", "address book", {}, true},
        {"Font Awesome", " book", {}, true},
        {"Fluent Icons", " bank", {}, true},
        {"Fluent Icons", "bank", {"building_bank_48_filled", "building_bank_48_regular"}, true},
        {"Fluent Icons", "zzzz", {}, true},
    };
    for (const SearchRow &row : rows) {
        // Each row gets a new model, so no row starts from the narrowed list of the one before.
        IconPickerModel model;
        model.chooseType(QString::fromLatin1(row.type));
        model.searchChanged(QString::fromLatin1(row.text));
        const QStringList shown = shownNames(model);
        for (const QString &name : row.holds)
            EXPECT_TRUE(shown.contains(name)) << row.text << ": " << name.toStdString();
        // All held names were found above, so an equal count leaves no room for another name.
        if (row.exact) {
            EXPECT_EQ(shown.size(), row.holds.size()) << row.text;
        }
    }

    IconPickerModel fluent;
    fluent.chooseType(QStringLiteral("Fluent Icons"));
    const QStringList whole = shownNames(fluent);
    // Each name of the size-48 set contains "48", so this search must keep the whole list.
    fluent.searchChanged(QStringLiteral("48"));
    EXPECT_EQ(shownNames(fluent), whole);
    fluent.searchChanged(QStringLiteral("_filled"));
    EXPECT_EQ(shownNames(fluent), whole.filter(QStringLiteral("_filled")));
    EXPECT_FALSE(shownNames(fluent).isEmpty());
    fluent.searchChanged(QStringLiteral("no such glyph"));
    EXPECT_EQ(fluent.shownCount(), 0u);
    // Clearing the text right after a search without hits must bring everything back, so the model
    // cannot go on narrowing its last result.
    fluent.searchChanged(QString());
    EXPECT_EQ(shownNames(fluent), whole);
}

// The search as a plain scan: every name lower-cased and tested.
QStringList plainScan(const IconPickerModel &model, const QString &text)
{
    // Starts from the full source each time and uses no earlier result, which makes it a check on
    // the model's narrowing.
    QStringList names;
    for (const icons::IconEntry &entry : model.source())
        if (entry.name.toLower().contains(text.toLower()))
            names << entry.name;
    return names;
}

QStringList paletteRows(const icons::IconPaletteModel &palette)
{
    QStringList names;
    for (int row = 0; row < palette.rowCount(); ++row)
        names << palette.data(palette.index(row), Qt::DisplayRole).toString();
    return names;
}

TEST(IconPickerModelTest, NarrowingSearchAndPaletteRowsAgreeWithAPlainScanOverRandomEdits)
{
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937 random(184);
    // The capital B gives mixed-case texts, so lower-casing is exercised along with the narrowing.
    const QString letters = QStringLiteral("aboBkn_4erl1");
    for (const char *type : {"Font Awesome", "Fluent Icons"}) {
        IconPickerModel model;
        model.chooseType(QString::fromLatin1(type));
        icons::IconPaletteModel palette(model);
        // Attached after the type was chosen, so that only resets caused by searches are counted.
        QSignalSpy resets(&palette, &QAbstractItemModel::modelReset);
        QString text;
        for (int step = 0; step < 400; ++step) {
            // Half of the steps insert a letter, a quarter remove one character and a quarter cut
            // the text to a random prefix, possibly an empty one. The text therefore both grows
            // and shrinks, and the shown list has to widen again as well as narrow. With three
            // characters the insert position is 0 to 3, so adding at the end is included.
            switch (random() % 4) {
            case 0:
            case 1: text.insert(qsizetype(random() % (text.size() + 1)), letters[qsizetype(random() % letters.size())]); break;
            case 2:
                if (!text.isEmpty())
                    text.remove(qsizetype(random() % text.size()), 1);
                break;
            default: text = text.left(qsizetype(random() % (text.size() + 1))); break;
            }
            model.searchChanged(text);
            ASSERT_EQ(shownNames(model), plainScan(model, text)) << type << " after \"" << text.toStdString() << "\"";
            ASSERT_EQ(paletteRows(palette), shownNames(model)) << "the rows follow by inserts and removals";
        }
        EXPECT_EQ(resets.count(), 0) << "a search never resets the rows";
    }
}

TEST(IconPickerModelTest, ATapMakesTheIconOfTheShownGlyph)
{
    IconPickerModel model;
    model.searchChanged(QStringLiteral("water"));
    // Row 0 is used below, so an empty result has to end the test here.
    ASSERT_GT(model.shownCount(), 0u);
    const meta::Color colour = meta::Color::fromArgb(0xFF2196F3);
    const meta::Icon icon = model.iconAt(0, 40, colour);
    EXPECT_EQ(icon, (meta::Icon{.glyph = *model.shownEntry(0).glyph, .color = colour, .size = 40.0}));
    EXPECT_EQ(icon.glyph->codePoint, 0xF773);
    EXPECT_EQ(icon.glyph->fontFamily, "FontAwesomeSolid");
    EXPECT_EQ(icon.glyph->fontPackage, std::string(icons::fontAwesomePackage));
}

} // namespace icon_picker_model_test
