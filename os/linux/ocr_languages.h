#pragma once
// Which Tesseract languages to recognise with: the user's, from the locale.

#include <functional>
#include <string>
#include <vector>

namespace orbitkeeper {

/// The user's languages as the locale names them, most preferred first:
/// every entry of LANGUAGE (a colon list), then LC_ALL, LC_MESSAGES and LANG.
/// Each is a locale name such as "de_DE.UTF-8" or "sr@latin"; "C" and
/// "POSIX" name no language and are left out. env reads one variable
/// (nullptr when unset).
std::vector<std::string> locale_languages(const std::function<const char*(const char*)>& env);

/// Tesseract's code for a locale name ("de_AT.UTF-8" → "deu", "pt_BR" →
/// "por", "zh_TW" → "chi_tra"), or "" for a language without a model.
std::string tesseract_code(const std::string& locale);

/// The language set to start Tesseract with: the codes of the user's
/// languages whose data is installed, in preference order without repeats,
/// then English, joined by "+" ("deu+eng"). English alone when no other
/// language is installed.
std::string tesseract_languages(const std::vector<std::string>& locales,
                                const std::function<bool(const std::string&)>& installed);

}  // namespace orbitkeeper
