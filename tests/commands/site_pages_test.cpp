// The site's escaping: every text of a disk safe in a page and in the search
// data a classic script holds, whatever bytes it has.

#include "commands/site_pages.hpp"

#include <gtest/gtest.h>

namespace samdsk::commands::site {
namespace {

TEST(SitePages, EscapesTextForHtml) {
  const struct {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"</script>", "&lt;/script&gt;"},
      {"a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
      {"one\rtwo", "one\ntwo"},                            // a SAM line end is a line end
      {std::string("x\0y\x7F", 4), "x&#xFFFD;y&#xFFFD;"},  // no control character stands
      {"\xE2\x80\xA8", "\xE2\x80\xA8"},                    // U+2028 is text in a page
      {"\xFF", "\xEF\xBF\xBD"},                            // a byte that is no UTF-8
  };
  for (const auto& each : cases) EXPECT_EQ(escapeHtml(each.raw), each.escaped) << each.raw;
}

TEST(SitePages, ScriptDataHoldsNothingThatEndsOrBreaksAScript) {
  const std::string data = scriptJson({{"x", "</script><!-- & \xE2\x80\xA8\xE2\x80\xA9 \"q\""}});
  EXPECT_EQ(data, R"({"x":"\u003c/script\u003e\u003c!-- \u0026 \u2028\u2029 \"q\""})");
}

}  // namespace
}  // namespace samdsk::commands::site
