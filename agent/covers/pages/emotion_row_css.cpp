// The check-in row's rules, after the cover page's own in its style element.
// Sizes follow the screen (vh), as the rest of a cover does.
#include <string_view>

namespace orbitkeeper {

// Declared extern so this const gets external linkage and is visible outside this file.
extern const std::string_view EMOTION_ROW_CSS;

// #emoWrap stays display none until the script adds class ask; the break page's :has(#emoWrap.ask)
// rules then tighten its stack. #emoMicro starts hidden at opacity 0, and .shown displays it and
// fades it to 0.9, which forwards then holds. #chipWord[hidden] needs its own rule because display
// block would otherwise beat the hidden attribute. #emoSave:disabled and #emoSave.saved have equal
// specificity, so the later .saved wins, and a saved, disabled button shows at full opacity in
// green.
const std::string_view EMOTION_ROW_CSS = R"css(
#emoWrap {
  display: none;
  box-sizing: border-box;
  width: 64vw;
  max-width: 64vw;
  margin: 3.5vh auto 0;
  text-align: center;
}
#emoWrap.ask { display: block; }
#emoHead {
  margin-bottom: 1.4vh;
  font-size: 1.5vh;
  letter-spacing: 0.18em;
  text-transform: uppercase;
  opacity: 0.55;
}
#emoChips {
  display: flex;
  flex-wrap: wrap;
  justify-content: center;
  gap: 1vh;
}
#emoWrap .chip {
  padding: 0.9vh 1.6vh;
  border: 1px solid rgba(255, 255, 255, 0.24);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 500 1.5vh var(--sans);
  cursor: pointer;
  transition: border-color 0.15s, background-color 0.15s;
}
#emoWrap .chip:hover {
  border-color: rgba(255, 255, 255, 0.42);
  background: rgba(36, 36, 36, 0.86);
}
#emoWrap .chip:disabled { opacity: 0.35; cursor: default; }
#emoWrap .chip.picked {
  background: rgba(157, 184, 255, 0.35);
  border-color: rgba(157, 184, 255, 0.7);
}
#chipWord {
  display: block;
  margin: 1.2vh auto 0;
  padding: 0.9vh 1.6vh;
  border: 1px solid rgba(255, 255, 255, 0.24);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 500 1.5vh var(--sans);
  text-align: center;
  outline: none;
  user-select: text;
  -webkit-user-select: text;
}
#chipWord[hidden] { display: none; }
#chipWord:focus { border-color: rgba(157, 184, 255, 0.7); }
#emoStatus {
  min-height: 1.8vh;
  margin-top: 1vh;
  font-size: 1.4vh;
  color: #8ef0b8;
}
#emoMicro {
  display: none;
  margin-top: 0.6vh;
  font-size: 1.6vh;
  line-height: 1.45;
  color: var(--blue-bright);
  opacity: 0;
}
#emoMicro.shown {
  display: block;
  animation: emo-micro-in 0.6s ease forwards;
}
@keyframes emo-micro-in { to { opacity: 0.9; } }
#emoNoteWrap {
  margin-top: 1.6vh;
  text-align: left;
}
#emoNoteWrap .emo-prompt { font-size: 1.4vh; opacity: 0.75; }
#emoNoteWrap .emo-why { margin-top: 0.4vh; font-size: 1.25vh; opacity: 0.5; }
#emoNote {
  box-sizing: border-box;
  display: block;
  width: 100%;
  min-height: 6vh;
  margin-top: 0.8vh;
  padding: 1.2vh;
  resize: none;
  border: 1px solid rgba(255, 255, 255, 0.22);
  border-radius: 1vh;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 400 1.5vh/1.45 var(--sans);
  outline: none;
  user-select: text;
  -webkit-user-select: text;
}
#emoNote:focus { border-color: rgba(157, 184, 255, 0.7); }
#emoNote::placeholder, #chipWord::placeholder { color: var(--muted-dim); }
#emoSave {
  display: block;
  margin: 0.8vh 0 0 auto;
  padding: 0.8vh 2.2vh;
  border: 1px solid rgba(255, 255, 255, 0.24);
  border-radius: 999px;
  background: rgba(11, 11, 11, 0.82);
  color: var(--ink);
  font: 700 1.3vh var(--sans);
  letter-spacing: 0.14em;
  cursor: pointer;
}
#emoSave:disabled { opacity: 0.45; cursor: default; }
#emoSave.saved {
  opacity: 1;
  color: #8ef0b8;
  border-color: rgba(142, 240, 184, 0.4);
}
)css";

}  // namespace orbitkeeper
