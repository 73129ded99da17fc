// The cards' stylesheet. Cards carry no sky and keep their own copy of the
// cover tokens; sizes are pixels because a card's window has a fixed size.
#include <string_view>

#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/font_faces.h"

namespace orbitkeeper {

namespace {

// Declares its own copy of the cover tokens and the serif and sans stacks. html and body fill the
// fixed window with overflow hidden, so the page itself never scrolls. #scroll is a flex item with
// min-height 0, which lets it shrink below its content and become the only region that scrolls.
// Empty #detail, #why and #ev collapse through :empty, which is how a warning drops the parts it
// was given as empty text. Selection is off on body and switched back on only for #note and
// #chipWord.
constexpr std::string_view CARD_RULES = R"css(:root {
  --blue: #9db8ff;
  --blue-bright: #b6c9ff;
  --ink: #f2f2f2;
  --muted: rgba(242, 242, 242, .74);
  --muted-dim: rgba(242, 242, 242, .55);
  --card-border: rgba(200, 220, 255, 0.18);
  --warn: #fbbf24;
  --good: #34d399;
  --serif: "Playfair Display", "Iowan Old Style", "Times New Roman", serif;
  --sans: "Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
}
html, body {
  margin: 0;
  width: 100%;
  height: 100%;
  overflow: hidden;
}
body {
  /* The cover sky's three soft washes (sky_css.cpp), without its field. */
  background:
    radial-gradient(58% 44% at 22% 10%, rgba(255, 255, 255, 0.055), transparent 68%),
    radial-gradient(46% 38% at 82% 32%, rgba(255, 255, 255, 0.035), transparent 70%),
    radial-gradient(70% 50% at 50% 106%, rgba(255, 255, 255, 0.04), transparent 72%),
    #000;
  color: var(--ink);
  font-family: var(--sans);
  -webkit-font-smoothing: antialiased;
  user-select: none;
  -webkit-user-select: none;
  cursor: default;
}
#cardmark {
  position: fixed;
  top: 14px;
  right: 16px;
  width: 22px;
  height: 22px;
  opacity: 0.34;
  pointer-events: none;
}
#cardmark[src=""] { visibility: hidden; }
#card {
  box-sizing: border-box;
  display: flex;
  flex-direction: column;
  height: 100%;
  padding: 16px 20px;
  border-left: 3px solid var(--blue);
}
.label {
  flex: none;
  margin-bottom: 10px;
  font-size: 10px;
  letter-spacing: 0.24em;
  text-transform: uppercase;
  color: rgba(182, 201, 255, 0.9);
}
#scroll {
  flex: 1 1 auto;
  min-height: 0;
  overflow-y: auto;
  scrollbar-width: none;
}
#scroll::-webkit-scrollbar { display: none; }
#line {
  font-family: var(--serif);
  font-size: 19px;
  line-height: 1.35;
  font-weight: 600;
}
#detail { margin-top: 8px; font-size: 12px; color: var(--muted-dim); }
#why { margin-top: 7px; font-size: 11px; opacity: 0.72; }
#ev { margin-top: 8px; font-size: 10.5px; line-height: 1.45; opacity: 0.55; }
#detail:empty, #why:empty, #ev:empty { display: none; }
#chips {
  display: flex;
  flex-wrap: wrap;
  gap: 6px;
  margin-top: 12px;
}
.chip {
  padding: 5px 12px;
  border: 1px solid var(--card-border);
  border-radius: 999px;
  background: rgba(255, 255, 255, 0.08);
  color: var(--ink);
  font: 500 12px var(--sans);
  cursor: pointer;
}
.chip:hover { background: rgba(255, 255, 255, 0.14); }
.chip:disabled { opacity: 0.35; cursor: default; }
.chip.picked {
  background: rgba(157, 184, 255, 0.35);
  border-color: rgba(157, 184, 255, 0.7);
}
#chipWord {
  display: block;
  margin-top: 6px;
  padding: 5px 12px;
  border: 1px solid var(--card-border);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 500 12px var(--sans);
  outline: none;
  user-select: text;
  -webkit-user-select: text;
}
#chipWord[hidden] { display: none; }
#chipWord:focus { border-color: var(--blue); }
#status { min-height: 15px; margin-top: 6px; font-size: 12px; color: var(--good); }
#notePrompt { margin-top: 12px; font-size: 12px; opacity: 0.75; }
#noteWhy { margin-top: 3px; font-size: 10.5px; line-height: 1.4; opacity: 0.5; }
#note {
  box-sizing: border-box;
  display: block;
  width: 100%;
  min-height: 56px;
  margin-top: 8px;
  padding: 8px 10px;
  resize: none;
  border: 1px solid rgba(255, 255, 255, 0.22);
  border-radius: 8px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 400 12px/1.4 var(--sans);
  outline: none;
  user-select: text;
  -webkit-user-select: text;
}
body.mission-end #note { min-height: 52px; }
#note:focus { border-color: var(--blue); }
#note::placeholder, #chipWord::placeholder { color: var(--muted-dim); }
#noteStatus { min-height: 14px; margin-top: 4px; font-size: 11.5px; color: var(--muted-dim); }
#noteStatus.ok { color: var(--good); }
.buttons {
  flex: none;
  display: flex;
  justify-content: flex-end;
  gap: 8px;
  margin-top: 12px;
}
.buttons button {
  padding: 7px 14px;
  border: 1px solid var(--card-border);
  border-radius: 999px;
  background: rgba(255, 255, 255, 0.08);
  color: var(--ink);
  font: 700 11px var(--sans);
  letter-spacing: 0.14em;
  cursor: pointer;
}
.buttons button:hover { background: rgba(255, 255, 255, 0.14); }
#act {
  background: rgba(157, 184, 255, 0.18);
  border-color: rgba(157, 184, 255, 0.6);
}
#act:hover { background: rgba(157, 184, 255, 0.28); }
)css";

}  // namespace

// A namespace-scope std::string, so it is built once during dynamic initialisation, before main
// runs. The @font-face rules come before the card rules, supplying the Playfair Display and Inter
// faces that --serif and --sans name.
const std::string CARD_CSS = font_faces_css() + std::string(CARD_RULES);

}  // namespace orbitkeeper
