/*
 * Tests how `RUDuzodize` picks the current language from its configured options: a stored
 * `AppleLanguages` choice first, then the `LANGUAGE` environment, then English. It also checks the
 * language's title with and without a flag emoji. User defaults are cleared before and after each
 * test, and `RUDuzodize` after, so neither a stored choice nor a configuration carries into the
 * next test.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Vendors/UI/RUDuzodize.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <gtest/gtest.h>

using namespace Vendors;

namespace {

class RUDuzodizeTest : public ::testing::Test {
protected:
    void SetUp() override { TestAccess::resetForTesting<Foundation::UserDefaults>(); }
    void TearDown() override
    {
        TestAccess::resetForTesting<RUDuzodize>();
        TestAccess::resetForTesting<Foundation::UserDefaults>();
    }
    TempRoot root_;
};

TEST_F(RUDuzodizeTest, TheCurrentLanguageIsTheStoredChoiceElseTheEnvironmentsElseEnglish)
{
    RUDuzodize::configureSupportedLanguages({SupportedLanguageOption::english,
                                             SupportedLanguageOption::simplifiedChinese,
                                             SupportedLanguageOption::german, SupportedLanguageOption::english});
    // The repeated English is dropped, leaving English at 0, Simplified Chinese at 1 and German at
    // 2.
    ASSERT_EQ(RUDuzodize::supportedLanguagesModel().size(), 3u);
    // `C.UTF-8` matches nothing, so English. `zh_TW` maps to Chinese and `de_AT@euro` to German. A
    // supported stored choice overrides the environment. An unsupported (`fr`) or empty stored
    // choice falls through to the environment.
    const struct {
        const char* stored;
        const char* environment;
        long index;
    } cases[] = {
        {nullptr, "C.UTF-8", 0}, {nullptr, "zh_TW.UTF-8", 1}, {nullptr, "de_AT@euro", 2},
        {"de", "zh_CN", 2},      {"zh-Hant", "de", 1},        {"fr", "de", 2},
        {"", "zh", 1},
    };
    for (const auto& c : cases) {
        ScopedEnvironment language("LANGUAGE", c.environment);
        // A null stored value removes the key, so only the environment decides.
        if (c.stored)
            Foundation::UserDefaults::standard().set(Foundation::PropertyListValue::Array {std::string(c.stored)},
                                                     Foundation::Bundle::appleLanguagesKey);
        else
            (void)Foundation::UserDefaults::standard().removeObject(Foundation::Bundle::appleLanguagesKey);
        EXPECT_EQ(RUDuzodize::currentLanguageIndex(), c.index) << (c.stored ? c.stored : "-") << " " << c.environment;
    }
    // One title form for the items and the current name.
    Foundation::UserDefaults::standard().set(Foundation::PropertyListValue::Array {std::string("zh-Hans")},
                                             Foundation::Bundle::appleLanguagesKey);
    EXPECT_EQ(RUDuzodize::currentLanguageName(), "简体中文");
    RUDuzodize::setShowFlagEmoji(true);
    // With flags on, the current name and the menu item's title share one form.
    EXPECT_EQ(RUDuzodize::currentLanguageName(), RUDuzodize::title(RUDuzodize::supportedLanguagesModel()[1]));
    EXPECT_EQ(RUDuzodize::currentLanguageName(), "🇨🇳 简体中文");
}

} // namespace
