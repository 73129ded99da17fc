#include "os/linux/ocr_languages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orbitkeeper {

namespace {

struct LanguageCode {
  std::string_view locale;  ///< language, or language_TERRITORY where the script differs
  std::string_view tesseract;
};

// Territory-specific entries come before the language's own, so they win.
constexpr std::array<LanguageCode, 52> LANGUAGE_CODES = {{
    {"zh_TW", "chi_tra"}, {"zh_HK", "chi_tra"}, {"zh_MO", "chi_tra"}, {"zh", "chi_sim"},
    {"sr@latin", "srp_latn"}, {"uz@cyrillic", "uzb_cyrl"},
    {"af", "afr"}, {"ar", "ara"}, {"be", "bel"}, {"bg", "bul"}, {"bn", "ben"},
    {"ca", "cat"}, {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"}, {"de", "deu"},
    {"el", "ell"}, {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"},
    {"eu", "eus"}, {"fa", "fas"}, {"fi", "fin"}, {"fr", "fra"}, {"ga", "gle"},
    {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"},
    {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"},
    {"lt", "lit"}, {"lv", "lav"}, {"nb", "nor"}, {"nl", "nld"}, {"nn", "nor"},
    {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
    {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"},
    {"uk", "ukr"},
}};

bool no_language(const std::string& locale) {
  return locale.empty() || locale == "C" || locale.starts_with("C.") || locale == "POSIX";
}

}  // namespace

std::vector<std::string> locale_languages(const std::function<const char*(const char*)>& env) {
  std::vector<std::string> locales;
  auto add = [&locales](std::string locale) {
    if (!no_language(locale)) locales.push_back(std::move(locale));
  };
  if (const char* list = env("LANGUAGE"); list != nullptr) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      add(std::string(rest.substr(0, colon)));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = env(name); value != nullptr) add(value);
  }
  return locales;
}

std::string tesseract_code(const std::string& locale) {
  // language[_TERRITORY][.codeset][@modifier]
  const size_t dot = locale.find('.');
  const size_t at = locale.find('@');
  const std::string modifier = at == std::string::npos ? "" : locale.substr(at);
  const std::string name = locale.substr(0, std::min(dot, at));
  const std::string language = name.substr(0, name.find('_'));
  for (const std::string& key : {name + modifier, language + modifier, name, language}) {
    for (const LanguageCode& code : LANGUAGE_CODES) {
      if (code.locale == key) return std::string(code.tesseract);
    }
  }
  return "";
}

std::string tesseract_languages(const std::vector<std::string>& locales,
                                const std::function<bool(const std::string&)>& installed) {
  std::vector<std::string> codes;
  for (const std::string& locale : locales) {
    const std::string code = tesseract_code(locale);
    if (code.empty() || code == "eng" || !installed(code)) continue;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::string joined;
  for (const std::string& code : codes) joined += code + "+";
  return joined + "eng";
}

}  // namespace orbitkeeper
