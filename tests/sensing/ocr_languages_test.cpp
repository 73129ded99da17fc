#include "os/linux/ocr_languages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace orbitkeeper {
namespace {

struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> installed;
  std::string languages;
};

class OcrLanguages : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(OcrLanguages, FollowTheLocaleAndTheInstalledData) {
  const LocaleCase& c = GetParam();
  const auto env = [&c](const char* name) -> const char* {
    auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  const auto installed = [&c](const std::string& code) { return c.installed.contains(code); };
  EXPECT_EQ(tesseract_languages(locale_languages(env), installed), c.languages);
}

const std::set<std::string> MANY = {"eng", "deu", "rus", "spa", "fra", "por", "chi_tra", "srp_latn"};

INSTANTIATE_TEST_SUITE_P(
    Cases, OcrLanguages,
    ::testing::Values(
        LocaleCase{"GermanLang", {{"LANG", "de_DE.UTF-8"}}, MANY, "deu+eng"},
        LocaleCase{"RussianLcAll", {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, MANY, "rus+eng"},
        LocaleCase{"SpanishMessages", {{"LC_MESSAGES", "es_MX"}}, MANY, "spa+eng"},
        LocaleCase{"LanguageListFirstThenTheRest",
                   {{"LANGUAGE", "fr_CA:pt_BR:fr"}, {"LANG", "de_AT.UTF-8"}}, MANY, "fra+por+deu+eng"},
        LocaleCase{"NotInstalledIsLeftOut", {{"LANGUAGE", "it:de"}}, MANY, "deu+eng"},
        LocaleCase{"EnglishLocale", {{"LANG", "en_GB.UTF-8"}}, MANY, "eng"},
        LocaleCase{"CLocale", {{"LC_ALL", "C.UTF-8"}, {"LANG", "POSIX"}}, MANY, "eng"},
        LocaleCase{"NothingSet", {}, MANY, "eng"},
        LocaleCase{"OnlyEnglishInstalled", {{"LANG", "ru_RU.UTF-8"}}, {"eng"}, "eng"},
        LocaleCase{"UnknownLanguage", {{"LANG", "xx_YY.UTF-8"}}, MANY, "eng"},
        LocaleCase{"TraditionalChinese", {{"LANG", "zh_TW.UTF-8"}}, MANY, "chi_tra+eng"},
        LocaleCase{"ScriptModifier", {{"LANG", "sr_RS.UTF-8@latin"}}, MANY, "srp_latn+eng"},
        LocaleCase{"EmptyListEntries", {{"LANGUAGE", ":de::"}}, MANY, "deu+eng"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodeCase {
  const char* name;
  std::string locale;
  std::string code;
};

class TesseractCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(TesseractCode, MapsTheLocalesLanguage) {
  EXPECT_EQ(tesseract_code(GetParam().locale), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TesseractCode,
    ::testing::Values(CodeCase{"German", "de", "deu"}, CodeCase{"Russian", "ru_RU.KOI8-R", "rus"},
                      CodeCase{"Spanish", "es_ES@euro", "spa"}, CodeCase{"French", "fr", "fra"},
                      CodeCase{"Italian", "it_IT", "ita"}, CodeCase{"Portuguese", "pt_BR", "por"},
                      CodeCase{"Dutch", "nl_BE", "nld"}, CodeCase{"Polish", "pl", "pol"},
                      CodeCase{"Ukrainian", "uk_UA", "ukr"}, CodeCase{"Turkish", "tr_TR", "tur"},
                      CodeCase{"SimplifiedChinese", "zh_CN.GB2312", "chi_sim"},
                      CodeCase{"SerbianCyrillic", "sr_RS", "srp"}, CodeCase{"NoModel", "tlh", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
