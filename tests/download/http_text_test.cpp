// One-line service answers fetched into memory (the version query).
#include "http_text.h"

#include <gtest/gtest.h>

#include "test_servers.h"

namespace lumora {
namespace {

TEST(HttpText, AnswersAndFailures) {
  test::NginxServer nginx;
  ASSERT_TRUE(nginx.Running()) << nginx.Error();
  nginx.Put(L"v.txt", "version=2211,size=5,url=http://h/u\n");
  nginx.Put(L"empty.txt", "");
  nginx.Put(L"big.txt", std::string(70000, 'x'));
  const struct {
    const char* name;
    std::wstring path;
    bool ok;
    long status;
    std::string body;
  } cases[] = {
      // A static file ignores the query string, as the test service relies on.
      {"answer", L"v.txt?uiver=ui1&exever=2210", true, 200, "version=2211,size=5,url=http://h/u\n"},
      {"empty answer", L"empty.txt", true, 200, ""},
      {"missing", L"none.txt", false, 404, ""},
      {"longer than any reply", L"big.txt", false, 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpTextResult r = FetchHttpText(nginx.Url() + c.path);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
  }
  // Nobody listening: a failure, not a hang.
  const HttpTextResult refused = FetchHttpText(L"http://127.0.0.1:1/v.txt", 1024, 5);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.curlCode, 0);
}

}  // namespace
}  // namespace lumora
