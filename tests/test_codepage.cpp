#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cp936_tables.h"
#include "reference.h"
#include "wexlor/codepage936.h"

using namespace wexlor;

namespace {

std::string Bytes(const NarrowText& t) { return t.bytes(); }

}  // namespace

TEST(CodePage, EveryDoubleByteCodeConvertsBothWays)
{
    int assigned = 0;
    std::u16string escapes;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            const char16_t unit = static_cast<char16_t>(cp936::kDoubleToUnit[(lead - 0x81) * 192 + (trail - 0x40)]);
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(Bytes(EditorToNarrow(NarrowToEditor(code))), code) << std::hex << lead << ' ' << trail;
            if (trail == 0x7F || trail == 0xFF) {
                // No pair: the lead byte is no character, escaped, and the byte after it another.
                ASSERT_EQ(NarrowToEditor(code).size(), 2u) << std::hex << lead << ' ' << trail;
                ASSERT_TRUE(IsByteEscape(NarrowToEditor(code)[0]));
                continue;
            }
            if (unit == 0) {
                // An unassigned pair: one escape of its own, never a character typed in.
                const std::u16string shown = NarrowToEditor(code);
                ASSERT_EQ(shown.size(), 1u) << std::hex << lead << ' ' << trail;
                ASSERT_TRUE(IsPairEscape(shown[0])) << std::hex << lead << ' ' << trail;
                ASSERT_EQ(Bytes(WideToNarrow(shown)), "?");
                ASSERT_EQ(FirstNonCharacter(code), 0u);
                escapes += shown;
                continue;
            }
            ++assigned;
            ASSERT_FALSE(IsEditorEscape(unit));
            ASSERT_EQ(Bytes(WideToNarrow(&unit, 1)), code) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(NarrowToEditor(code), std::u16string(1, unit));
        }
    }
    EXPECT_EQ(assigned, 21791);  // GBK's double-byte codes (CP936 without user-defined areas)
    // Every unassigned pair has an escape, each another, in pair order.
    ASSERT_EQ(escapes.size(), kUnassignedPairs);
    for (std::size_t k = 0; k < escapes.size(); ++k)
        ASSERT_EQ(escapes[k], kEditorPairEscape + k);
}

TEST(CodePage, KnownCharacters)
{
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    // clang-format off
    const Case cases[] = {
        {u"中文", "\xD6\xD0\xCE\xC4"},
        {u"世界", "\xCA\xC0\xBD\xE7"},
        {u"丄", "\x81\x41"},
        {u"€", "\x80"},
        {u"A z~", "A z~"},
        {u"說", "\xD5\x66"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(WideToNarrow(c.wide)), c.narrow);
        EXPECT_EQ(NarrowToEditor(c.narrow), c.wide);
    }
}

TEST(CodePage, WideToNarrowTakesExactlyCountUnits)
{
    const char16_t units[] = {u'A', 0, u'中', 0xDC00, 0xD800, 0xD83D, 0xDE00, 0x0E01, 0xFFFF, u'B', 0xD83D, 0xDE00};
    // zero unit -> zero byte; a lone low and a lone high surrogate, a pair
    // (one character: one '?'), Thai and U+FFFF -> '?' each
    EXPECT_EQ(Bytes(WideToNarrow(units, 12)), std::string("A\0\xD6\xD0", 4) + "?????B?");
    EXPECT_EQ(Bytes(WideToNarrow(units, 11)), std::string("A\0\xD6\xD0", 4) + "?????B?");  // a pair cut: its half
    EXPECT_EQ(Bytes(WideToNarrow(units, 2)), std::string("A\0", 2));
    EXPECT_TRUE(WideToNarrow(units, 0).empty());
}

TEST(CodePage, CharacterStartsByRuleAndCursorAgree)
{
    struct Case {
        std::string text;
        std::string starts;  // 'S' where a character starts, '.' elsewhere
    };
    // clang-format off
    const Case cases[] = {
        {"ab", "SS"},
        {"\xD6\xD0\xCE\xC4", "S.S."},
        {"\x81\x41\x41", "S.S"},                 // 丄A: a second byte below 0x80
        {"\x81\x81\x81", "S.S"},                 // a run of lead bytes, the last one alone
        {"a\xB0\xA1\xB0", "SS.S"},               // a lead byte at the end
        {"\xB0\xA1\xB0\xA1\xB0\xA1x", "S.S.S.S"},
        {"\xFF\x81", "SS"},                      // 0xFF is no lead byte
    };
    // clang-format on
    for (const Case& c : cases) {
        LeadByteUnitCursor cursor(c.text);
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            const bool expected = c.starts[i] == 'S';
            EXPECT_EQ(reference::IsCharStart(c.text, i), expected) << c.starts << " at " << i;
            EXPECT_EQ(cursor.IsStart(i), expected) << c.starts << " at " << i;
        }
    }
}

TEST(CodePage, CursorMatchesRuleOnRandomText)
{
    std::mt19937 random(936);
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 64, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 3 == 0 ? 'a' + random() % 3 : 0x80 + random() % 128);
        LeadByteUnitCursor cursor(text);
        std::size_t q = 0;
        while (q < text.size()) {
            const bool start = cursor.IsStart(q);
            ASSERT_EQ(start, reference::IsCharStart(text, q)) << round << " at " << q;
            q += 1 + random() % 3;  // rising positions with gaps, as a search asks them
            if (start && random() % 4 == 0 && q < text.size()) {
                // Restart is only ever given a real start; take the next one.
                while (!reference::IsCharStart(text, q))
                    ++q;
                cursor.Restart(q);
            }
        }
    }
}

TEST(CodePage, EditorRoundTripOnNastyTexts)
{
    // clang-format off
    const std::string cases[] = {
        "line\r\nbreak",
        "lone\rCR",
        "lone\nLF",
        "\n\r\r\n\n\r",
        "\xFF",
        "end with lead \xB0",
        "\x81\x20 lead before a blank",
        "\xA1\xA0 unassigned pair",
        "\xAA\xA1 user-defined area",
        "tab\there \x01\x1F\x7F controls",
        "\x80 euro",
        "\xD6\xD0\r\n\xCE\xC4",
    };
    // clang-format on
    for (const std::string& text : cases)
        EXPECT_EQ(Bytes(EditorToNarrow(NarrowToEditor(text))), text) << text;
    EXPECT_EQ(NarrowToEditor("a\r\nb\nc\rd"), std::u16string(u"a\u2029b\u2028c") + char16_t(0xDC0D) + u"d");
}

TEST(CodePage, EditorRoundTripOnRandomBytes)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, '\0');
        for (char& c : text)
            c = static_cast<char>(1 + random() % 255);  // the editors never hold a zero byte
        const std::u16string shown = NarrowToEditor(text);
        ASSERT_EQ(Bytes(EditorToNarrow(shown)), text) << round;
        ASSERT_TRUE(EditorTextEquals(shown, text)) << round;
        if (!text.empty()) {
            ASSERT_FALSE(EditorTextEquals(shown, text.substr(1))) << round;
            ASSERT_FALSE(EditorTextEquals(shown, text + "x")) << round;
            std::string changed = text;
            changed[random() % changed.size()] ^= 0x01;
            ASSERT_EQ(EditorTextEquals(shown, changed), Bytes(EditorToNarrow(shown)) == changed) << round;
        }
    }
}

TEST(CodePage, EditorRoundTripOnLongMixedText)
{
    // Long runs of each kind reach the block-wise fast paths and their ends.
    std::mt19937 random(7);
    const std::string pieces[] = {"plain ascii words and more of them ",
                                  "\r\n",
                                  "\n",
                                  "\r",
                                  "\xD6\xD0\xCE\xC4",
                                  "\x81\x41",
                                  "\xFF",
                                  "\x80",
                                  "\t",
                                  "\xB0"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t length = random() % 3000;
        while (text.size() < length)
            text += pieces[random() % 3 == 0 ? random() % std::size(pieces) : 0].substr(0, 1 + random() % 40);
        ASSERT_EQ(Bytes(EditorToNarrow(NarrowToEditor(text))), text) << round;
    }
}

TEST(CodePage, TypedTextHasTheDocumentsLineBreaks)
{
    struct Case {
        std::u16string typed;
        std::string crlf;  // into a document of CR LF lines (or a new one)
        std::string lf;  // into a document of lone LF lines
        std::size_t replaced;
    };
    // clang-format off
    const Case cases[] = {
        {u"a\r\nb",               "a\r\nb",             "a\nb",          0},
        {u"a\nb\rc",              "a\r\nb\r\nc",         "a\nb\nc",       0},
        {u"\n\r\r\n",             "\r\n\r\n\r\n",        "\n\n\n",        0},
        {u"p\u2029q\u2028r",      "p\r\nq\r\nr",         "p\nq\nr",       0},
        {u"\u4E2D\uD55C",         "\xD6\xD0?",          "\xD6\xD0?",     1},
        {u"\U0001F600\uD55Ca?",   "??a?",              "??a?",         2},
        {std::u16string(u"xy\0z", 4), "xy",            "xy",           0},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::size_t replaced = 99;
        EXPECT_EQ(Bytes(TypedToNarrow(c.typed)), c.crlf);
        EXPECT_EQ(Bytes(TypedToNarrow(c.typed, "\r\n", &replaced)), c.crlf);
        EXPECT_EQ(replaced, c.replaced) << c.crlf;
        EXPECT_EQ(Bytes(TypedToNarrow(c.typed, "\n")), c.lf);
    }
}

TEST(CodePage, PastedTextOutsideTheCodePageReadsAsQuestionMarks)
{
    // 💀 is D83D DC80: its low half lies in the escape range but belongs to the pair.
    EXPECT_EQ(Bytes(EditorToNarrow(u"a\U0001F480b")), "a?b");
    EXPECT_EQ(Bytes(EditorToNarrow(u"한")), "?");
}
