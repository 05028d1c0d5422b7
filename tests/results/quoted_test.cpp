#include "results/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace trellion {
namespace {

using namespace std::string_literals;

struct TQuoteCase {
  std::string name;
  std::string text;
  std::string shown;
};

void PrintTo(const TQuoteCase& row, std::ostream* out) {
  *out << row.name;
}

std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

class EscapedTest : public testing::TestWithParam<TQuoteCase> {};

TEST_P(EscapedTest, ShowsTheTextSafely) {
  EXPECT_EQ(Escaped(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapedTest,
    testing::Values(TQuoteCase{"PlainText", "4096,0,12a", "4096,0,12a"},
                    TQuoteCase{"Empty", "", ""},
                    TQuoteCase{"TerminalTitleAndClear", "\x1b]0;title\x07\x1b[2J",
                               "\\x1b]0;title\\x07\\x1b[2J"},
                    TQuoteCase{"NulBeforeALetter", "ia32\0x"s, "ia32\\0x"},
                    TQuoteCase{"NulAtTheEnd", "1\0"s, "1\\0"},
                    TQuoteCase{"NulBeforeAnOctalDigit", "1\00023"s, "1\\x0023"},  // NUL, "23"
                    TQuoteCase{"NulBeforeEight", "\0008"s, "\\08"},
                    TQuoteCase{"LineEndsAndTab", "a\r\n\tb", "a\\r\\n\\tb"},
                    TQuoteCase{"Delete", "a\x7f", "a\\x7f"},
                    TQuoteCase{"Backslash", "a\\x1b", "a\\\\x1b"},
                    TQuoteCase{"DoubleQuoteOutsideQuotes", "say \"hi\"", "say \"hi\""},
                    TQuoteCase{"Utf8Letters", "Größe 中 😀", "Größe 中 😀"},
                    TQuoteCase{"LargestCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                    TQuoteCase{"C1ControlSequenceIntroducer", "\xc2\x9bK", "\\u009bK"},
                    TQuoteCase{"DirectionOverride", "abc\xe2\x80\xaezyx", "abc\\u202ezyx"},
                    TQuoteCase{"ZeroWidthSpace", "a\xe2\x80\x8b", "a\\u200b"},
                    TQuoteCase{"ByteOrderMark", "\xef\xbb\xbfmemsize", "\\ufeffmemsize"},
                    TQuoteCase{"StrayContinuationByte", "a\x80z", "a\\x80z"},
                    TQuoteCase{"SequenceCutShort", "\xe4\xb8", "\\xe4\\xb8"},
                    TQuoteCase{"SequenceBrokenByASCII", "\xe4z", "\\xe4z"},
                    TQuoteCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                    TQuoteCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                    TQuoteCase{"PastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                    TQuoteCase{"NeverALeadByte", "\xff\xfe", "\\xff\\xfe"},
                    TQuoteCase{"LongTextIsNotCut", std::string(1000, 'x'), std::string(1000, 'x')}),
    [](const testing::TestParamInfo<TQuoteCase>& info) { return info.param.name; });

class QuotedTest : public testing::TestWithParam<TQuoteCase> {};

TEST_P(QuotedTest, QuotesTheTextSafelyAndCutsItShort) {
  EXPECT_EQ(Quoted(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotedTest,
    testing::Values(TQuoteCase{"Word", "ia32", "\"ia32\""}, TQuoteCase{"Empty", "", "\"\""},
                    TQuoteCase{"DoubleQuoteInside", "a\"b", "\"a\\\"b\""},
                    TQuoteCase{"Escapes", "1\r\0x"s, "\"1\\r\\0x\""},
                    TQuoteCase{"SixtyCharactersWhole", std::string(60, 'x'),
                               '"' + std::string(60, 'x') + '"'},
                    TQuoteCase{"SixtyOneCut", std::string(61, 'x'),
                               '"' + std::string(60, 'x') + "…\" (61 bytes)"},
                    TQuoteCase{"ThreeMegabytes", std::string(3'000'000, '7'),
                               '"' + std::string(60, '7') + "…\" (3000000 bytes)"},
                    TQuoteCase{"CountsCharactersNotBytes", Repeat("é", 61),
                               '"' + Repeat("é", 60) + "…\" (122 bytes)"},
                    TQuoteCase{"AnEscapeCountsAsOne", Repeat("\x1b", 61),
                               '"' + Repeat("\\x1b", 60) + "…\" (61 bytes)"},
                    TQuoteCase{"CutNeverSplitsACharacter", std::string(59, 'x') + "中文",
                               '"' + std::string(59, 'x') + "中…\" (65 bytes)"}),
    [](const testing::TestParamInfo<TQuoteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trellion
