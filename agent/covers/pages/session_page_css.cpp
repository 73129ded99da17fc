// The session prompt's own rules, after SHIELD_CSS in its style element.
#include <string_view>

namespace orbitkeeper {

// Declared extern so this const string has external linkage and other files can name it. A const
// at namespace scope would otherwise stay internal to this file.
extern const std::string_view SESSION_PAGE_CSS;

// #box is a flex column capped at 88vh. #boxScroll takes the spare height and scrolls with its bar
// hidden. Its min-height of 0 lets it shrink below its content, so #boxAct, which never flexes,
// stays in view. The picked class marks a chosen chip. #chipWord[hidden] is needed because the id
// rule's display: block would otherwise override the hidden attribute. #start.second is the
// outlined look used when a resume button is offered. The disabled rules dim buttons while a post
// is pending.
const std::string_view SESSION_PAGE_CSS = R"css(
#box {
  box-sizing: border-box;
  display: flex;
  flex-direction: column;
  width: min(56vw, 720px);
  max-height: 88vh;
  padding: 4vh 2.6vw 3vh;
  text-align: left;
}
#boxScroll {
  flex: 1 1 auto;
  min-height: 0;
  overflow-y: auto;
  scrollbar-width: none;
}
#boxScroll::-webkit-scrollbar { display: none; }
#boxAct {
  flex: none;
  display: flex;
  flex-direction: column;
  align-items: stretch;
  gap: 1.2vh;
  padding-top: 2vh;
}
#sHead {
  margin: 0 0 1.6vh;
  font-family: var(--serif);
  font-size: 3.2vw;
  font-weight: 700;
  line-height: 1.15;
}
.lead {
  margin: 0 0 2.4vh;
  font-size: 1.05rem;
  line-height: 1.55;
  color: var(--muted);
}
.lbl {
  display: block;
  margin: 0 0 1vh;
  font-size: 0.8rem;
  font-weight: 600;
  letter-spacing: 0.16em;
  text-transform: uppercase;
  color: var(--blue);
}
#sDesc, #sNote {
  box-sizing: border-box;
  display: block;
  width: 100%;
  padding: 1.4vh 1vw;
  resize: none;
  border: 1px solid var(--card-border);
  border-radius: 10px;
  background: rgba(0, 0, 0, 0.45);
  color: var(--ink);
  font: 400 1rem/1.5 var(--sans);
  user-select: text;
  -webkit-user-select: text;
}
#sDesc { min-height: 20vh; }
#sNote { min-height: 8vh; margin-top: 1vh; }
#sDesc:focus, #sNote:focus, #chipWord:focus {
  outline: none;
  border-color: var(--blue);
  box-shadow: 0 0 0 3px rgba(157, 184, 255, 0.3);
}
#sDesc::placeholder, #sNote::placeholder, #chipWord::placeholder { color: var(--muted-dim); }
#sEmoWrap { margin-top: 2.4vh; }
#sEmoWrap[hidden] { display: none; }
#sEmo {
  display: flex;
  flex-wrap: wrap;
  gap: 1vh;
}
.chip {
  padding: 0.9vh 1.6vh;
  border: 1px solid rgba(255, 255, 255, 0.24);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 500 0.95rem var(--sans);
  cursor: pointer;
  transition: border-color 0.15s, background-color 0.15s;
}
.chip:hover { border-color: rgba(255, 255, 255, 0.4); }
.chip.picked {
  background: rgba(157, 184, 255, 0.35);
  border-color: rgba(157, 184, 255, 0.7);
}
#chipWord {
  display: block;
  margin: 1.2vh 0 0;
  padding: 0.8vh 1.4vh;
  border: 1px solid rgba(255, 255, 255, 0.24);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 500 0.95rem var(--sans);
  user-select: text;
  -webkit-user-select: text;
}
#chipWord[hidden] { display: none; }
.nprompt { margin-top: 2vh; font-size: 0.95rem; opacity: 0.75; }
.nline { margin-top: 0.5vh; font-size: 0.85rem; opacity: 0.5; }
#start, #resume {
  width: 100%;
  padding: 1.5vh 1vw;
  border: 0;
  border-radius: 12px;
  background: var(--blue);
  color: #000;
  font: 700 1.05rem var(--sans);
  cursor: pointer;
}
#start:hover, #resume:hover { background: var(--blue-bright); }
#start.second {
  border: 1px solid var(--card-border);
  background: transparent;
  color: var(--ink);
  font-weight: 500;
}
#start:disabled, #resume:disabled { opacity: 0.55; cursor: default; }
#cancel {
  align-self: center;
  padding: 0.8vh 1.6vw;
  border: 1px solid var(--card-border);
  border-radius: 999px;
  background: transparent;
  color: var(--muted);
  font: 500 0.9rem var(--sans);
  cursor: pointer;
}
#cancel:disabled { opacity: 0.5; cursor: default; }
#hint {
  text-align: center;
  font-size: 0.8rem;
  color: var(--muted-dim);
}
)css";

}  // namespace orbitkeeper
