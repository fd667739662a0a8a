// The language table: the odd-line rule, the first translation winning, the
// built-in language reading nothing, and Translate falling back to the text.
#include "language_table.h"

#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "test_support.h"
#include "text.h"
#include "translate.h"

namespace lumora {
namespace {

using test::TempDir;
using test::WriteAll;

TEST(LanguageText, PairsFollowTheOddLineRule) {
  const struct {
    const char* name;
    std::string text;
    LanguageMap expected;
  } cases[] = {
      {"pairs",
       "开始下载\nStart download\n获取数据\nFetching\n",
       {{L"开始下载", L"Start download"}, {L"获取数据", L"Fetching"}}},
      {"CR LF and no final line break",
       "开始下载\r\nStart\r\n获取数据\r\nFetching",
       {{L"开始下载", L"Start"}, {L"获取数据", L"Fetching"}}},
      {"a BOM is no part of the first text",
       "\xEF\xBB\xBF开始下载\nStart\n",
       {{L"开始下载", L"Start"}}},
      {"the first translation wins",
       "a\nfirst\nb\nB\na\nsecond\n",
       {{L"a", L"first"}, {L"b", L"B"}}},
      {"an odd last line is a source with an empty translation",
       "a\nA\nlast\n",
       {{L"a", L"A"}, {L"last", L""}}},
      {"an odd last line already present keeps its translation", "a\nA\na\n", {{L"a", L"A"}}},
      {"empty lines count as lines",
       "\nempty source\nb\n\n",
       {{L"", L"empty source"}, {L"b", L""}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageMap table;
    AddLanguageText(c.text, table);
    EXPECT_EQ(table, c.expected);
  }
}

class LangTest : public testing::Test {
 protected:
  void WriteLanguage(const std::wstring& code, const std::string& text) {
    ASSERT_TRUE(CreateDirectories(ui_ / (L"lang/" + code)));
    WriteAll(ui_ / (L"lang/" + code + L"/qz.lang"), text);
  }
  TempDir ui_;
  CLang lang_;
};

TEST_F(LangTest, OtherLocalesLoadTheirFile) {
  WriteLanguage(L"en_US", "开始下载\nStart download\n开始下载\nignored\n");
  lang_.Load(L"en_US", ui_.Path());
  EXPECT_EQ(lang_.Translate(L"开始下载"), L"Start download");
  EXPECT_EQ(lang_.Translate(L"未翻译"), L"未翻译");
  EXPECT_EQ(lang_.Size(), 1u);
}

// The built-in texts are Chinese: zh_CN reads no file, even one that
// exists, and leaves the table alone.
TEST_F(LangTest, ZhCnLoadsNothing) {
  WriteLanguage(L"zh_CN", "开始下载\nshould never be read\n");
  lang_.Load(L"zh_CN", ui_.Path());
  EXPECT_EQ(lang_.Size(), 0u);
  EXPECT_EQ(lang_.Translate(L"开始下载"), L"开始下载");
}

// A second load starts from an empty table: a language without a file (or
// a refused code) shows the built-in texts, not the last language's.
TEST_F(LangTest, ReloadEmptiesTheTable) {
  WriteLanguage(L"en_US", "a\nA\n");
  lang_.Load(L"en_US", ui_.Path());
  ASSERT_EQ(lang_.Translate(L"a"), L"A");
  for (const wchar_t* code : {L"fr_FR", L"../en_US", L"en_US/..", L""}) {
    SCOPED_TRACE(ToUtf8(code));
    lang_.Load(L"en_US", ui_.Path());
    lang_.Load(code, ui_.Path());
    EXPECT_EQ(lang_.Size(), 0u);
    EXPECT_EQ(lang_.Translate(L"a"), L"a");
  }
}

TEST(TranslateSeam, ShowsTheTextWhenNothingIsLoaded) {
  EXPECT_EQ(Translate(L"最新UI版本:"), L"最新UI版本:");
}

}  // namespace
}  // namespace lumora
