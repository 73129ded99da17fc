#include "agent/covers/shield_bridge.h"

#include <algorithm>
#include <cctype>

namespace orbitkeeper {
namespace {

// No "<" inside, so the shim can never end its own element early.
std::string bridge_shim() {
  const std::string handler = std::string("w.webkit.messageHandlers.") + BRIDGE_NAME;
  return "<script>(function(){var w=window;"
         "if(!w.webkit)w.webkit={};"
         "if(!w.webkit.messageHandlers)w.webkit.messageHandlers={};"
         "if(!" + handler + ")" + handler + "={postMessage:function(m){}};"
         "})();</script>";
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Where the end of the first tag named name ("<head", "<html", "<!doctype")
// is, just past its ">"; npos when the page has no such tag. The character
// after the name must end it, so "<header" is not "<head".
size_t after_tag(const std::string& lowered, const std::string& name) {
  size_t at = 0;
  while ((at = lowered.find(name, at)) != std::string::npos) {
    const size_t next = at + name.size();
    if (next < lowered.size() && (lowered[next] == '>' || std::isspace(static_cast<unsigned char>(lowered[next])))) {
      const size_t close = lowered.find('>', next);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
    at = next;
  }
  return std::string::npos;
}

}  // namespace

std::string inject_bridge(const std::string& html) {
  // Before every script of the page, but never ahead of the doctype, which
  // would put the page in quirks mode.
  const std::string lowered = lower(html);
  size_t at = std::string::npos;
  for (const char* tag : {"<head", "<html", "<!doctype"}) {
    at = after_tag(lowered, tag);
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) at = 0;
  std::string page = html;
  page.insert(at, bridge_shim());
  return page;
}

std::string js_str(const Json& value) {
  const std::string encoded = dump_ascii(value);
  std::string out;
  out.reserve(encoded.size());
  for (char c : encoded) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orbitkeeper
