// The forced-break page's own rules, after SHIELD_CSS in its style element:
// the block cover's centred stack, quieter.
#include <string_view>

namespace orbitkeeper {

// A namespace-scope const has internal linkage in C++, so it is declared extern first; the
// definition then has external linkage and the page builder can use it.
extern const std::string_view BREAK_PAGE_CSS;

// Sizes are vw, so the stack scales with the screen width. The compact rules apply when
// break_overlay_html adds class compact (fast-forward on), or when the check-in row gains class
// ask. Through :has, the body reacts to that class without any script.
const std::string_view BREAK_PAGE_CSS = R"css(
body {
  flex-direction: column;
  text-align: center;
}
#msg {
  margin: 0 0 1vh;
  max-width: 24ch;
  font-family: var(--serif);
  font-size: 3.4vw;
  font-weight: 700;
  line-height: 1.15;
  letter-spacing: -0.01em;
}
#c {
  font-family: var(--serif);
  font-size: 12vw;
  font-weight: 600;
  font-variant-numeric: tabular-nums;
  line-height: 1;
  color: var(--blue);
  text-shadow: 0 0 4vw rgba(157, 184, 255, 0.25);
}
.bexp {
  margin: 2.4vh 0 0;
  max-width: 46ch;
  font-size: 1.4vw;
  line-height: 1.45;
  color: var(--muted);
}
.bline {
  margin: 2vh 0 0;
  max-width: 46ch;
  font-size: 1.6vw;
  line-height: 1.45;
  color: var(--ink);
}
.bev {
  margin: 2.2vh 0 0;
  max-width: 56vw;
  font-size: 1.05vw;
  line-height: 1.5;
  color: var(--muted-dim);
}
.bev .cite { font-style: italic; }
/* The development controls, or the check-in row once it shows, need the
   room of a full stack: the stack tightens to keep everything on screen. */
body.compact #msg, body:has(#emoWrap.ask) #msg { font-size: 2.6vw; }
body.compact #c, body:has(#emoWrap.ask) #c { font-size: 8.5vw; }
body.compact .bexp, body:has(#emoWrap.ask) .bexp { margin-top: 1.4vh; }
body.compact .bline, body:has(#emoWrap.ask) .bline { margin-top: 1.2vh; }
body.compact .bev, body:has(#emoWrap.ask) .bev { margin-top: 1.2vh; }
body.compact #emoWrap, body:has(#emoWrap.ask) #emoWrap { margin-top: 2vh; }
body.compact .dev { margin-top: 1.8vh; }
)css";

}  // namespace orbitkeeper
