// Values placed into pages and the bridge shim.

#include "agent/covers/shield_bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace orbitkeeper {
namespace {

struct JsStrCase {
  const char* name;
  Json value;
  std::string literal;
};

class JsStr : public ::testing::TestWithParam<JsStrCase> {};

// Beyond the exact expected text, no '<' may appear anywhere in the literal, and it must parse
// back to the same JSON value.
TEST_P(JsStr, GivesASafeScriptLiteral) {
  const std::string literal = js_str(GetParam().value);
  EXPECT_EQ(literal, GetParam().literal);
  EXPECT_EQ(literal.find('<'), std::string::npos);
  // The literal still reads back as the value.
  EXPECT_EQ(Json::parse(literal), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsStr,
    ::testing::Values(
        JsStrCase{"closing_script_tag", "a</script><script>alert(1)</script>",
                  R"("a\u003c/script>\u003cscript>alert(1)\u003c/script>")"},
        JsStrCase{"comment_opener", "<!-- x", R"("\u003c!-- x")"},
        JsStrCase{"quotes_and_backslash", "say \"hi\" it's a\\b", R"("say \"hi\" it's a\\b")"},
        JsStrCase{"line_and_paragraph_separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        JsStrCase{"newline_and_non_ascii", "caf\u00e9\nnext", R"("caf\u00e9\nnext")"},
        JsStrCase{"object_with_tag_in_a_key", Json{{"</script>", 1}}, R"({"\u003c/script>":1})"},
        JsStrCase{"number", 42, "42"}, JsStrCase{"null", nullptr, "null"}),
    [](const ::testing::TestParamInfo<JsStrCase>& info) { return std::string(info.param.name); });

TEST(JsStrInvalidText, IsReplacedNotThrown) {
  // 0xff can never start a valid UTF-8 sequence; the result must still be a '<'-free literal that
  // parses as JSON, not an exception.
  const std::string literal = js_str(std::string("bad \xff byte <"));
  EXPECT_EQ(literal.find('<'), std::string::npos);
  EXPECT_TRUE(Json::accept(literal));
}

// The shim goes in as the page's first script, never ahead of the doctype.
struct InjectCase {
  const char* name;
  std::string page;
  std::string before_shim;  // what must precede the shim exactly
};

class InjectBridge : public ::testing::TestWithParam<InjectCase> {};

TEST_P(InjectBridge, PutsTheShimFirst) {
  const std::string page = inject_bridge(GetParam().page);
  // The shim is found by its opening text, which a page's own scripts must not begin with.
  const size_t shim = page.find("<script>(function(){");
  ASSERT_NE(shim, std::string::npos) << page;
  EXPECT_EQ(page.substr(0, shim), GetParam().before_shim);
  EXPECT_NE(page.find("messageHandlers.orbitkeeper", shim), std::string::npos);
  // Nothing of the page is lost: removing the shim gives it back.
  const size_t end = page.find("</script>", shim) + std::string("</script>").size();
  EXPECT_EQ(page.substr(0, shim) + page.substr(end), GetParam().page);
}

// The shim goes straight after a head tag of any case and with any attributes; without one, after
// the html tag or the doctype, and at the very start of a bare fragment. A header tag does not
// count as head.
INSTANTIATE_TEST_SUITE_P(
    Cases, InjectBridge,
    ::testing::Values(
        InjectCase{"head", "<!DOCTYPE html><html lang=\"en\"><HEAD><script>post()</script></head></html>",
                   "<!DOCTYPE html><html lang=\"en\"><HEAD>"},
        InjectCase{"head_with_attributes", "<html><head data-x=\"1\"><title>t</title></head></html>",
                   "<html><head data-x=\"1\">"},
        InjectCase{"header_is_not_head", "<!doctype html><html><body><header>x</header></body></html>",
                   "<!doctype html><html>"},
        InjectCase{"only_a_doctype", "<!doctype html>\n<script>go()</script>", "<!doctype html>"},
        InjectCase{"bare_fragment", "<p>hello</p>", ""}),
    [](const ::testing::TestParamInfo<InjectCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
