// The login page's own rules, after SHIELD_CSS and BRAND_CSS in its style element.
#include <string_view>

namespace orbitkeeper {

// Namespace-scope const variables have internal linkage in C++ unless they are declared extern.
// This declaration gives LOGIN_PAGE_CSS external linkage, so the page builder can reach it through
// its header.
extern const std::string_view LOGIN_PAGE_CSS;

// The scroll box caps at 88vh minus 7.2vh, which is the card's 3.6vh top plus 3.6vh bottom
// padding. It hides its scrollbar in both engines, through scrollbar-width and the WebKit
// pseudo-element, and still scrolls. Inputs turn text selection on. #msg takes the no or ok class
// for its failure or success colour, and its min-height keeps the layout still when the message
// empties. Device rows keep their spacing through white-space: pre.
const std::string_view LOGIN_PAGE_CSS = R"css(
.login-card {
  width: min(42vw, 560px);
  padding: 3.6vh 3.2vh;
  box-sizing: border-box;
}
.login-scroll {
  max-height: calc(88vh - 7.2vh);
  overflow-y: auto;
  scrollbar-width: none;
}
.login-scroll::-webkit-scrollbar {
  display: none;
}
.lead {
  color: var(--muted);
  font-size: 1.6vh;
  line-height: 1.5;
  margin: 2.4vh 0;
}
label {
  display: block;
  font-size: 1.2vh;
  letter-spacing: 0.2em;
  text-transform: uppercase;
  font-variant: small-caps;
  opacity: 0.55;
  margin-bottom: 0.8vh;
}
label ~ label {
  margin-top: 2.4vh;
}
input {
  display: block;
  width: 100%;
  box-sizing: border-box;
  background: rgba(0, 0, 0, 0.35);
  border: 1px solid rgba(255, 255, 255, 0.22);
  border-radius: 1.2vh;
  padding: 1.5vh 1.6vh;
  font: inherit;
  font-size: 1.8vh;
  color: var(--ink);
  outline: none;
  user-select: text;
  -webkit-user-select: text;
}
input:focus {
  border-color: rgba(157, 184, 255, 0.85);
  box-shadow: 0 0 0 3px rgba(157, 184, 255, 0.2);
}
input::placeholder {
  color: rgba(242, 242, 242, 0.35);
}
button.primary {
  display: block;
  width: 100%;
  margin-top: 3.2vh;
  padding: 1.9vh;
  font: inherit;
  font-size: 1.9vh;
  font-weight: 700;
  letter-spacing: 0.03em;
  color: #000;
  background: var(--blue);
  border: none;
  border-radius: 1.4vh;
  box-shadow: 0 8px 24px -8px rgba(157, 184, 255, 0.6);
  cursor: pointer;
}
button.primary:hover {
  background: var(--blue-bright);
}
button.primary:active {
  transform: translateY(1px);
}
button.primary:disabled {
  opacity: 0.5;
  cursor: default;
}
#msg {
  font-size: 1.6vh;
  min-height: 2vh;
  margin-top: 1.6vh;
}
#msg.no {
  color: #ffb4b4;
}
#msg.ok {
  color: #8ef0b8;
}
#devices {
  border-top: 1px solid rgba(255, 255, 255, 0.12);
  margin-top: 1.6vh;
  padding-top: 1.2vh;
}
#devices .row {
  font-size: 1.5vh;
  padding: 0.5vh 0;
}
#devices .row span {
  opacity: 0.6;
  white-space: pre;
}
#hint {
  text-align: center;
  font-size: 1.2vh;
  opacity: 0.4;
  margin-top: 2vh;
}
#later {
  display: block;
  margin: 1.6vh auto 0;
  background: none;
  border: none;
  color: var(--ink);
  font: inherit;
  font-size: 1.2vh;
  text-transform: uppercase;
  letter-spacing: 0.2em;
  opacity: 0.4;
  cursor: pointer;
}
#later:hover {
  opacity: 0.75;
}
)css";

}  // namespace orbitkeeper
