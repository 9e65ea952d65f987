#include "core/TextForms.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

struct Case {
    const char* name;
    const char* converted;
};

void expectConversions(const TextForms& forms, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(ConvertForms(c.name, forms), c.converted) << c.name;
}

TextForms only(bool TextForms::*form)
{
    TextForms forms;
    forms.*form = true;
    return forms;
}

TextForms all()
{
    return { true, true, true, true };
}

} // namespace

TEST(TextForms, FullWidthAsciiToHalfWidth)
{
    expectConversions(only(&TextForms::halfWidthAscii),
        {
            { "ＣＡＰ０１.bmp", "CAP01.bmp" },
            { "ＣＡＰ_01ａｂｃ！＃＄％＆＋－＝＠［］｛｝～．ＢＭＰ",
                "CAP_01abc!#$%&+-=@[]{}~.BMP" },
            { "画像ＡＢＣ０９", "画像ABC09" }, { "a／b", "a／b" }, // no name can hold a slash
            { "一　二", "一　二" }, // the ideographic space is no ASCII
            { "ｽｸﾘｰﾝ ガ", "ｽｸﾘｰﾝ ガ" }, // kana keep their width
            { "CAP01.bmp", "CAP01.bmp" }, { "", "" },
            { "\377ＡＢ\376", "\377AB\376" }, // bytes that do not decode stay where they are
        });
}

TEST(TextForms, HalfWidthKanaToFullWidthWithTheirMarksJoined)
{
    expectConversions(only(&TextForms::fullWidthKana),
        {
            { "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞ", "ガギグゲゴザジズゼゾ" },
            { "ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ", "ダヂヅデドバビブベボ" },
            { "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "パピプペポ" },
            { "ｳﾞｧｲｵﾘﾝ", "ヴァイオリン" },
            { "ﾜﾞｦﾞ", "ヷヺ" },
            { "ｽｸﾘｰﾝｼｮｯﾄ", "スクリーンショット" },
            { "ｧｨｩｪｫｬｭｮｯ", "ァィゥェォャュョッ" },
            { "｡｢｣､･ｰ", "。「」、・ー" },
            { "ｱﾞ", "ア\u3099" }, // no composed form: the mark stays a combining one
            { "ｶﾒﾗABC01.BMP", "カメラABC01.BMP" }, // ASCII keeps its width
            { "スクリーンＡ", "スクリーンＡ" },
            { "", "" },
            { "ｶﾞ\377ﾊﾟ", "ガ\377パ" },
        });
}

TEST(TextForms, CanonicalComposition)
{
    expectConversions(only(&TextForms::composed),
        {
            { "か\u3099めら", "がめら" },
            { "Cafe\u0301.txt", "Café.txt" },
            { "ハ\u309Aン", "パン" },
            { "がCafé", "がCafé" },
            { "ｶﾞ", "ｶﾞ" }, // width is no canonical difference
            { "e\u0301\377", "é\377" },
        });
}

TEST(TextForms, NamesInTheJapaneseCodePageDecoded)
{
    expectConversions(only(&TextForms::fromShiftJis),
        {
            { "\x89\xe6\x91\x9c\x30\x31.bmp", "画像01.bmp" },
            { "\xbd\xb8\xd8\xb0\xdd\xbc\xae\xaf\xc4.png", "ｽｸﾘｰﾝｼｮｯﾄ.png" },
            { "\x83\x5c\x83\x74\x83\x67", "ソフト" }, // a second byte that is a backslash
            { "\x87\x40", "①" },
            { "caf\xe9.txt", "caf\xe9.txt" }, // Latin-1: a lead byte without its second
            { "\x80\x61", "\x80\x61" },
            { "\x81\x20", "\x81\x20" },
            { "画像.bmp", "画像.bmp" }, // valid UTF-8 is never read as the code page
            { "ＡＢ", "ＡＢ" },
        });
}

TEST(TextForms, AllTogetherAndWithLetterCase)
{
    expectConversions(all(),
        {
            { "ｶﾞﾒﾗ ＣＡＰ０１.BMP", "ガメラ CAP01.BMP" },
            { "\xbd\xb8\xd8\xb0\xdd\x82\x60\x82\x61.png", "スクリーンAB.png" },
            { "Cafe\u0301ｶﾞ", "Caféガ" },
            { "caf\xe9ｶﾞ", "caf\xe9ガ" },
            { "スクリーンショット.png", "スクリーンショット.png" },
        });
    EXPECT_EQ(AnsiUpperCase(ConvertForms("ｶﾞﾒﾗｃａｐe\u0301.bmp", all())), "ガメラCAPÉ.BMP");
    // Read as the code page before the case maps: the second byte of ア is an "A".
    EXPECT_EQ(AnsiLowerCase(ConvertForms("\x83\x41\x42\x43", all())), "アbc");
}
