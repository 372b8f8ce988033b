// The bilingual text table: rows set in either language, the unit rule, widgets gone before use.
#include "orvikview/app/kit/BilingualText.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <memory>

namespace {

TEST(BilingualText, RowsTakeTheChosenLanguageWithTheUnitFilledIn)
{
    guiTestApp();
    QLabel threshold;
    QMenu help;
    // An action without a parent, so that it lives on the stack like the other two.
    QAction about(nullptr);
    BilingualText texts;
    // add returns the table, which allows the chain, and rows are numbered in the order added.
    // Each row carries its own setter, so widgets of unrelated classes share one table.
    texts.add(&threshold, &QLabel::setText, "Threshold (%1)", "阈值 (%1)")
        .add(&help, &QMenu::setTitle, "Help", "帮助")
        .add(&about, &QAction::setText, "About", "关于");
    ASSERT_EQ(texts.size(), 3u);

    // The unit goes only into the row that has a %1; the other two come out unchanged.
    texts.apply(BilingualText::Lang::English, QStringLiteral("dBFS"));
    EXPECT_EQ(threshold.text(), "Threshold (dBFS)");
    EXPECT_EQ(help.title(), "Help");
    EXPECT_EQ(about.text(), "About");

    texts.apply(BilingualText::Lang::Chinese, QStringLiteral("dB"));
    EXPECT_EQ(threshold.text(), QString::fromUtf8("阈值 (dB)"));
    EXPECT_EQ(help.title(), QString::fromUtf8("帮助"));
    EXPECT_EQ(about.text(), QString::fromUtf8("关于"));
    // text works out a row without applying it, here with a unit that neither apply call used.
    EXPECT_EQ(texts.text(0, BilingualText::Lang::English, QStringLiteral("ms")), "Threshold (ms)");
    // Index 3 is one past the last row and gives an empty text.
    EXPECT_TRUE(texts.text(3, BilingualText::Lang::English).isEmpty());
}

TEST(BilingualText, UnitRule)
{
    struct Case {
        const char* text;
        const char* unit;
        const char* expected;
    };
    // The "%2" row guards against filling the result a second time: a unit that looks like a
    // placeholder must survive.
    const Case cases[] = {
        {"Volume (%1): ", "dB", "Volume (dB): "},
        {"Attack (Ms)", "dB", "Attack (Ms)"}, // no placeholder: as it is
        {"%1 / %1", "Hz", "Hz / Hz"},         // every placeholder
        {"Level (%1)", "%2", "Level (%2)"},   // the unit comes out literally
        {"Level (%1)", "", "Level ()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BilingualText::withUnit(QString::fromUtf8(c.text), QString::fromUtf8(c.unit)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(BilingualText, AWidgetDestroyedFirstIsSkipped)
{
    guiTestApp();
    auto gone = std::make_unique<QLabel>();
    QLabel kept;
    BilingualText texts;
    texts.add(gone.get(), &QLabel::setText, "Gone", "走").add(&kept, &QLabel::setText, "Kept", "留");
    // The label dies while its row is still in the table. apply must pass over that row and still
    // reach the one after it.
    gone.reset();
    texts.apply(BilingualText::Lang::English);
    EXPECT_EQ(kept.text(), "Kept");
}

} // namespace
