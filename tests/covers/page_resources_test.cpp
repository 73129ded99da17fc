// Which page-resource addresses name a shipped file, and which are refused.

#include "agent/covers/page_resources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <optional>
#include <string>

namespace orbitkeeper {
namespace {

TEST(FontUrl, NamesTheFileUnderTheFontsFolder) {
  // The name is appended unchanged to the scheme and the fonts folder.
  EXPECT_EQ(font_url("Inter-Bold.otf"), "orbitkeeper-resource://fonts/Inter-Bold.otf");
}

struct ResourceCase {
  const char* name;
  const char* uri;
  // A bare file name expected directly under the fonts folder.
  std::optional<std::string> file;  // nullopt: refused
  // Checked only for accepted addresses; refused cases leave it empty.
  const char* mime_type;
};

// Makes failure output name the case instead of dumping its fields.
void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }

class ResolvePageResourceTest : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(ResolvePageResourceTest, AnswersOnlyFontsInsideTheFontsFolder) {
  const std::optional<PageResource> found = resolve_page_resource(GetParam().uri, "/opt/ok/fonts");
  if (!GetParam().file) {
    // The streamed path is evaluated only when the expectation fails, which means a value came
    // back, so it shows which file was wrongly accepted.
    EXPECT_EQ(found, std::nullopt) << found->file;
    return;
  }
  ASSERT_TRUE(found.has_value());
  // An accepted address maps to the folder joined with the bare name, nothing more.
  EXPECT_EQ(found->file, std::filesystem::path("/opt/ok/fonts") / *GetParam().file);
  EXPECT_EQ(found->mime_type, GetParam().mime_type);
}

// Only .woff2, .otf and .ttf names directly in fonts/ are accepted; raw or encoded parent steps,
// subfolders, backslashes, hidden names, a bare extension, other types, queries, other folders or
// schemes, an empty name and a doubled slash are all refused. Case names become test names, so
// each must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePageResourceTest,
    ::testing::Values(
        ResourceCase{"Woff2", "orbitkeeper-resource://fonts/playfair-display-latin-700-normal.woff2",
                     "playfair-display-latin-700-normal.woff2", "font/woff2"},
        ResourceCase{"OpenType", "orbitkeeper-resource://fonts/Inter-Regular.otf", "Inter-Regular.otf", "font/otf"},
        ResourceCase{"TrueType", "orbitkeeper-resource://fonts/Some_Face.ttf", "Some_Face.ttf", "font/ttf"},
        ResourceCase{"ParentFolder", "orbitkeeper-resource://fonts/../blacklist.txt", std::nullopt, ""},
        ResourceCase{"ParentFolderAsFont", "orbitkeeper-resource://fonts/../../etc/x.otf", std::nullopt, ""},
        ResourceCase{"EncodedParent", "orbitkeeper-resource://fonts/%2e%2e%2fx.otf", std::nullopt, ""},
        ResourceCase{"Subfolder", "orbitkeeper-resource://fonts/sub/x.otf", std::nullopt, ""},
        ResourceCase{"Backslash", "orbitkeeper-resource://fonts/..\\x.otf", std::nullopt, ""},
        ResourceCase{"HiddenFile", "orbitkeeper-resource://fonts/.x.otf", std::nullopt, ""},
        ResourceCase{"BareExtension", "orbitkeeper-resource://fonts/.otf", std::nullopt, ""},
        ResourceCase{"ExtensionOnlyNoDot", "orbitkeeper-resource://fonts/otf", std::nullopt, ""},
        ResourceCase{"NotAFont", "orbitkeeper-resource://fonts/orbitkeeper.png", std::nullopt, ""},
        ResourceCase{"QueryString", "orbitkeeper-resource://fonts/Inter-Regular.otf?v=1", std::nullopt, ""},
        ResourceCase{"OtherFolder", "orbitkeeper-resource://assets/Inter-Regular.otf", std::nullopt, ""},
        ResourceCase{"EmptyName", "orbitkeeper-resource://fonts/", std::nullopt, ""},
        ResourceCase{"OtherScheme", "https://fonts/Inter-Regular.otf", std::nullopt, ""},
        ResourceCase{"AbsolutePath", "orbitkeeper-resource://fonts//etc/x.otf", std::nullopt, ""}),
    [](const ::testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
