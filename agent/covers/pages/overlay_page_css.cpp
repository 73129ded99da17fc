// The block cover page's own rules, after SHIELD_CSS in its style element.
#include <string_view>

namespace orbitkeeper {

// Gives this namespace-scope const external linkage; without extern it would be internal to this
// file, and the page builder's reference would not link. The rules use custom properties such as
// --blue, --ink, --muted, --serif and --sans, which they do not define themselves. Only --kp-glass
// and --kp-glass-blur are set here, per element.
extern const std::string_view OVERLAY_PAGE_CSS;

// The body stacks its children in a centred column. #h shrinks from 5vw to 3.4vw once the script
// adds the end class as the end line replaces the heading. #c uses tabular figures so the count
// keeps its width as the digits change. The .corner buttons are fixed over the sky: #chalBtn sits
// top left with its own radius, #quoteBtn is a 6vh circle at bottom left, and #reasonBtn sits at
// bottom right. #panel covers the view and stays hidden until the script adds open, and #chalForm
// likewise until shown. #chalTxt turns text selection on for typing.
const std::string_view OVERLAY_PAGE_CSS = R"css(
body {
  flex-direction: column;
  text-align: center;
}
#h {
  margin: 0 0 1vh;
  max-width: 24ch;
  font-family: var(--serif);
  font-size: 5vw;
  font-weight: 700;
  line-height: 1.1;
  letter-spacing: -0.01em;
}
#h.end {
  font-size: 3.4vw;
}
#c {
  font-family: var(--serif);
  font-size: 14vw;
  font-weight: 600;
  font-variant-numeric: tabular-nums;
  line-height: 1;
  color: var(--blue);
  text-shadow: 0 0 4vw rgba(157, 184, 255, 0.25);
}
.line {
  margin: 2.4vh 0 0;
  max-width: 46ch;
  font-size: 1.6vw;
  font-weight: 400;
  line-height: 1.45;
  color: var(--muted);
}
.note {
  margin: 1.6vh 0 0;
  max-width: 60ch;
  font-size: 1.3vw;
  line-height: 1.45;
  color: var(--ink);
}
.corner {
  position: fixed;
  z-index: 2;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 0.3vh;
  padding: 1.2vh 1.4vw;
  border: 1px solid var(--card-border);
  border-radius: 999px;
  --kp-glass: rgba(12, 14, 20, 0.55);
  --kp-glass-blur: 8px;
  color: var(--ink);
  font-family: var(--sans);
  cursor: pointer;
  transition: border-color 150ms ease, --kp-glass 150ms ease;
}
.corner:hover {
  border-color: rgba(200, 220, 255, 0.36);
  --kp-glass: rgba(28, 32, 44, 0.7);
}
.corner:active { transform: translateY(1px); }
.corner:focus-visible { outline: 2px solid var(--blue); outline-offset: 2px; }
#chalBtn {
  top: 3.5vh;
  left: 3.5vw;
  bottom: auto;
  border-radius: 18px;
}
#chalBtn b {
  font-size: 0.95vw;
  font-weight: 700;
  letter-spacing: 0.16em;
}
#chalBtn small {
  font-size: 0.7vw;
  letter-spacing: 0.02em;
  color: var(--muted-dim);
}
#quoteBtn {
  bottom: 3.5vh;
  left: 3.5vw;
  width: 6vh;
  height: 6vh;
  padding: 0;
  border-radius: 50%;
  font-family: var(--serif);
  font-size: 4.4vh;
  line-height: 1;
  color: var(--blue-bright);
  /* An opening quote sits high in its line; nudge it to the optical centre. */
  padding-top: 1.6vh;
}
#reasonBtn {
  bottom: 3.5vh;
  right: 3.5vw;
  font-size: 0.85vw;
  font-weight: 600;
  letter-spacing: 0.18em;
}
#panel {
  position: fixed;
  inset: 0;
  z-index: 10;
  display: none;
  align-items: center;
  justify-content: center;
  --kp-glass: rgba(0, 0, 0, 0.82);
  --kp-glass-blur: 10px;
}
#panel.open { display: flex; }
#panelBox {
  box-sizing: border-box;
  max-width: 60vw;
  min-width: min(36vw, 60vw);
  padding: 3.6vh 2.6vw 2.6vh;
  text-align: left;
}
#panelLbl {
  margin-bottom: 1.8vh;
  font-size: 0.8vw;
  font-weight: 600;
  letter-spacing: 0.18em;
  text-transform: uppercase;
  color: var(--blue);
}
#panelTxt {
  font-size: 1.15vw;
  line-height: 1.6;
  color: var(--ink);
}
#panelTxt.quote {
  padding-left: 1.4vw;
  border-left: 3px solid var(--blue);
  font-family: var(--serif);
  font-size: 1.5vw;
  font-style: italic;
  line-height: 1.55;
}
#chalForm { display: none; margin-top: 2.4vh; }
#chalForm.shown { display: block; }
#chalTxt {
  box-sizing: border-box;
  display: block;
  width: 100%;
  min-height: 16vh;
  padding: 1.4vh 1vw;
  resize: vertical;
  border: 1px solid var(--card-border);
  border-radius: 10px;
  background: rgba(0, 0, 0, 0.45);
  color: var(--ink);
  font: 400 1vw/1.5 var(--sans);
  user-select: text;
  -webkit-user-select: text;
}
#chalTxt:focus { outline: none; border-color: var(--blue-deep); }
#chalTxt::placeholder { color: var(--muted-dim); }
.chal-row {
  display: flex;
  align-items: center;
  gap: 1.2vw;
  margin-top: 1.6vh;
}
#chalSend {
  flex: none;
  padding: 1.1vh 1.6vw;
  border: 0;
  border-radius: 999px;
  background: var(--blue);
  color: #0b1020;
  font: 700 0.8vw var(--sans);
  letter-spacing: 0.14em;
  cursor: pointer;
  transition: background-color 150ms ease;
}
#chalSend:hover { background: var(--blue-bright); }
#chalSend:disabled { opacity: 0.55; cursor: default; }
#chalMsg {
  font-size: 0.9vw;
  line-height: 1.4;
  color: var(--muted);
}
#panelHint {
  margin-top: 2.4vh;
  font-size: 0.75vw;
  letter-spacing: 0.06em;
  color: var(--muted-dim);
  text-align: center;
}
)css";

}  // namespace orbitkeeper
