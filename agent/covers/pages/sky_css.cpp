// The sky's stylesheet. Its first part is generated data (the star tiles, the
// layers' insets and drifts and the figures' places, from
// generate_sky_data.py); the agent reads the star layers back out of it at
// start, so the .kp-far, .kp-mid and .kp-near rules keep one declaration per
// line in the order background-image, background-size, animation. No element
// carries those three classes: the star field script draws the stars itself.
#include "agent/covers/pages/sky.h"

namespace orbitkeeper {

// The layer rules must stay top-level, with three non-blank lines each. background-size must
// repeat one value. The animation must name a kp-drift-a, -b or -c keyframes block written as from
// translate(0, 0) to translate(x%, y%). Each layer's inset is a separate one-line rule: whole
// pixels, then a percentage. Circles must keep cx, cy, r, fill and opacity in that order, or they
// are skipped. Comments here are stripped before reading. The @media blocks and other keyframes
// have nested braces and are skipped.
const std::string_view SKY_CSS = R"css(
.kp-far {
  background-image: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='1180' height='1180'%3E%3Ccircle cx='716.8' cy='908.6' r='0.94' fill='%23fff' opacity='0.51'/%3E%3Ccircle cx='846.7' cy='1019.2' r='0.98' fill='%23fff' opacity='0.53'/%3E%3Ccircle cx='799.3' cy='1061.9' r='0.87' fill='%23fff' opacity='0.48'/%3E%3Ccircle cx='423.2' cy='354.1' r='1.13' fill='%23fff' opacity='0.52'/%3E%3Ccircle cx='38.5' cy='386.2' r='0.93' fill='%23fff' opacity='0.56'/%3E%3Ccircle cx='490.1' cy='249.1' r='1.34' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='860.7' cy='442.3' r='1.31' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='292.0' cy='838.0' r='1.32' fill='%23fff' opacity='0.64'/%3E%3Ccircle cx='437.6' cy='445.4' r='1.26' fill='%23fff' opacity='0.63'/%3E%3Ccircle cx='1101.7' cy='809.3' r='1.25' fill='%23fff' opacity='0.67'/%3E%3Ccircle cx='444.3' cy='388.9' r='1.33' fill='%23fff' opacity='0.68'/%3E%3Ccircle cx='479.7' cy='114.1' r='1.03' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='391.4' cy='1035.6' r='0.86' fill='%23fff' opacity='0.65'/%3E%3Ccircle cx='806.4' cy='75.2' r='1.16' fill='%23fff' opacity='0.67'/%3E%3Ccircle cx='841.4' cy='856.3' r='1.19' fill='%23fff' opacity='0.77'/%3E%3Ccircle cx='1074.9' cy='395.3' r='1.1' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='294.0' cy='424.6' r='1.22' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='502.9' cy='55.6' r='1.22' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='1049.7' cy='875.8' r='1.28' fill='%23fff' opacity='0.71'/%3E%3Ccircle cx='311.0' cy='736.2' r='1.05' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='729.5' cy='103.9' r='1.27' fill='%23fff' opacity='0.56'/%3E%3Ccircle cx='518.1' cy='444.1' r='0.84' fill='%23fff' opacity='0.53'/%3E%3Ccircle cx='581.9' cy='1157.3' r='1.18' fill='%23fff' opacity='0.52'/%3E%3Ccircle cx='337.2' cy='70.0' r='1.29' fill='%23fff' opacity='0.64'/%3E%3Ccircle cx='1134.9' cy='62.4' r='1.04' fill='%23fff' opacity='0.7'/%3E%3Ccircle cx='934.4' cy='794.3' r='1.25' fill='%23fff' opacity='0.58'/%3E%3Ccircle cx='1048.5' cy='117.0' r='1.18' fill='%23fff' opacity='0.46'/%3E%3Ccircle cx='836.3' cy='198.6' r='0.98' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='480.8' cy='1071.4' r='1.13' fill='%23fff' opacity='0.48'/%3E%3Ccircle cx='702.3' cy='502.4' r='1.3' fill='%23fff' opacity='0.49'/%3E%3Ccircle cx='1172.5' cy='488.4' r='1.06' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='353.2' cy='925.4' r='1.03' fill='%23fff' opacity='0.63'/%3E%3Ccircle cx='999.6' cy='106.6' r='0.97' fill='%23fff' opacity='0.56'/%3E%3Ccircle cx='262.9' cy='857.9' r='1.01' fill='%23fff' opacity='0.68'/%3E%3Ccircle cx='913.7' cy='500.2' r='1.17' fill='%23fff' opacity='0.61'/%3E%3Ccircle cx='32.7' cy='11.0' r='1.26' fill='%23fff' opacity='0.58'/%3E%3Ccircle cx='674.1' cy='373.6' r='0.99' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='621.7' cy='1104.7' r='1.09' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='955.6' cy='960.8' r='1.23' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='518.5' cy='721.1' r='0.82' fill='%23fff' opacity='0.63'/%3E%3Ccircle cx='65.6' cy='495.6' r='0.96' fill='%23fff' opacity='0.71'/%3E%3Ccircle cx='853.9' cy='798.9' r='0.96' fill='%23fff' opacity='0.52'/%3E%3Ccircle cx='302.4' cy='943.3' r='0.82' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='729.7' cy='118.7' r='1.22' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='177.1' cy='126.0' r='1.25' fill='%23fff' opacity='0.56'/%3E%3Ccircle cx='586.4' cy='837.3' r='1.23' fill='%23fff' opacity='0.58'/%3E%3Ccircle cx='165.1' cy='463.3' r='1.12' fill='%23fff' opacity='0.68'/%3E%3Ccircle cx='724.5' cy='1048.7' r='1.07' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='472.8' cy='84.5' r='1.19' fill='%23fff' opacity='0.54'/%3E%3Ccircle cx='902.1' cy='861.5' r='1.28' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='342.7' cy='198.1' r='1.09' fill='%23fff' opacity='0.61'/%3E%3Ccircle cx='686.3' cy='928.1' r='1.0' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='752.0' cy='719.9' r='0.81' fill='%23fff' opacity='0.67'/%3E%3Ccircle cx='143.0' cy='1021.3' r='0.8' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='815.8' cy='647.4' r='1.18' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='1086.4' cy='1090.6' r='1.35' fill='%23fff' opacity='0.66'/%3E%3Ccircle cx='1170.4' cy='319.7' r='0.96' fill='%23fff' opacity='0.51'/%3E%3Ccircle cx='819.7' cy='998.1' r='0.83' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='159.2' cy='867.0' r='1.06' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='703.2' cy='760.9' r='1.07' fill='%23fff' opacity='0.55'/%3E%3Ccircle cx='126.0' cy='478.9' r='1.23' fill='%23fff' opacity='0.63'/%3E%3Ccircle cx='995.0' cy='398.5' r='1.24' fill='%23fff' opacity='0.77'/%3E%3Ccircle cx='89.8' cy='586.7' r='1.06' fill='%23fff' opacity='0.62'/%3E%3Ccircle cx='113.1' cy='692.4' r='1.12' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='413.8' cy='849.8' r='0.97' fill='%23fff' opacity='0.67'/%3E%3Ccircle cx='409.7' cy='617.9' r='1.1' fill='%23fff' opacity='0.51'/%3E%3Ccircle cx='742.9' cy='547.0' r='1.1' fill='%23fff' opacity='0.74'/%3E%3Ccircle cx='1175.0' cy='525.2' r='1.01' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='1042.0' cy='160.6' r='0.96' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='790.4' cy='185.3' r='1.09' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='952.6' cy='1130.0' r='1.18' fill='%23fff' opacity='0.61'/%3E%3Ccircle cx='565.9' cy='869.9' r='0.81' fill='%23fff' opacity='0.77'/%3E%3Ccircle cx='854.2' cy='905.4' r='0.94' fill='%23fff' opacity='0.46'/%3E%3Ccircle cx='466.3' cy='1036.1' r='0.96' fill='%23fff' opacity='0.57'/%3E%3Ccircle cx='780.4' cy='523.4' r='1.15' fill='%23fff' opacity='0.52'/%3E%3Ccircle cx='142.7' cy='998.1' r='0.94' fill='%23fff' opacity='0.65'/%3E%3Ccircle cx='226.1' cy='385.4' r='0.84' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='1130.9' cy='375.8' r='1.28' fill='%23fff' opacity='0.63'/%3E%3Ccircle cx='746.2' cy='296.2' r='1.24' fill='%23fff' opacity='0.6'/%3E%3Ccircle cx='147.6' cy='600.8' r='1.26' fill='%23fff' opacity='0.64'/%3E%3Ccircle cx='886.3' cy='1075.5' r='1.31' fill='%23fff' opacity='0.57'/%3E%3Ccircle cx='229.1' cy='472.9' r='0.9' fill='%23fff' opacity='0.51'/%3E%3Ccircle cx='48.2' cy='150.6' r='1.09' fill='%23fff' opacity='0.61'/%3E%3Ccircle cx='831.6' cy='496.4' r='0.84' fill='%23fff' opacity='0.48'/%3E%3Ccircle cx='684.2' cy='813.8' r='1.01' fill='%23fff' opacity='0.72'/%3E%3Ccircle cx='634.4' cy='816.8' r='1.2' fill='%23fff' opacity='0.7'/%3E%3Ccircle cx='744.2' cy='902.3' r='0.97' fill='%23fff' opacity='0.59'/%3E%3Ccircle cx='477.3' cy='892.3' r='0.81' fill='%23fff' opacity='0.62'/%3E%3Ccircle cx='518.9' cy='1086.9' r='0.97' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='671.1' cy='766.6' r='1.29' fill='%23fff' opacity='0.5'/%3E%3Ccircle cx='61.2' cy='234.8' r='0.95' fill='%23fff' opacity='0.48'/%3E%3Ccircle cx='676.4' cy='383.8' r='1.14' fill='%23fff' opacity='0.72'/%3E%3Ccircle cx='229.8' cy='504.6' r='0.87' fill='%23fff' opacity='0.68'/%3E%3Ccircle cx='58.9' cy='489.5' r='1.06' fill='%23fff' opacity='0.47'/%3E%3Ccircle cx='353.3' cy='87.2' r='0.96' fill='%23fff' opacity='0.68'/%3E%3C/svg%3E");
  background-size: 1180px 1180px;
  animation: kp-drift-a 240s linear infinite;
}
.kp-mid {
  background-image: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='830' height='830'%3E%3Ccircle cx='517.6' cy='717.6' r='1.25' fill='%23fff' opacity='0.89'/%3E%3Ccircle cx='609.8' cy='645.5' r='1.81' fill='%23fff' opacity='0.8'/%3E%3Ccircle cx='131.6' cy='310.0' r='1.26' fill='%23fff' opacity='0.78'/%3E%3Ccircle cx='810.4' cy='94.2' r='1.43' fill='%23fff' opacity='0.84'/%3E%3Ccircle cx='32.9' cy='318.1' r='1.51' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='642.0' cy='445.7' r='1.85' fill='%23fff' opacity='0.88'/%3E%3Ccircle cx='290.9' cy='397.0' r='1.7' fill='%23fff' opacity='0.73'/%3E%3Ccircle cx='251.2' cy='351.6' r='1.56' fill='%23fff' opacity='0.91'/%3E%3Ccircle cx='172.0' cy='291.7' r='1.43' fill='%23fff' opacity='0.87'/%3E%3Ccircle cx='813.0' cy='601.0' r='1.35' fill='%23fff' opacity='0.77'/%3E%3Ccircle cx='631.5' cy='440.9' r='1.55' fill='%23fff' opacity='0.82'/%3E%3Ccircle cx='723.0' cy='525.0' r='1.62' fill='%23fff' opacity='0.8'/%3E%3Ccircle cx='232.4' cy='256.0' r='1.49' fill='%23fff' opacity='0.8'/%3E%3Ccircle cx='198.2' cy='386.1' r='1.56' fill='%23fff' opacity='0.88'/%3E%3Ccircle cx='622.6' cy='257.2' r='1.26' fill='%23fff' opacity='0.88'/%3E%3Ccircle cx='235.9' cy='370.9' r='1.5' fill='%23fff' opacity='0.78'/%3E%3Ccircle cx='664.8' cy='576.5' r='1.44' fill='%23fff' opacity='0.76'/%3E%3Ccircle cx='624.9' cy='681.1' r='1.31' fill='%23fff' opacity='0.83'/%3E%3Ccircle cx='355.0' cy='330.4' r='1.56' fill='%23fff' opacity='0.85'/%3E%3Ccircle cx='545.8' cy='99.5' r='1.63' fill='%23fff' opacity='0.86'/%3E%3Ccircle cx='166.3' cy='230.4' r='1.74' fill='%23fff' opacity='0.75'/%3E%3Ccircle cx='773.8' cy='229.0' r='1.29' fill='%23fff' opacity='0.69'/%3E%3Ccircle cx='648.9' cy='742.7' r='1.52' fill='%23fff' opacity='0.86'/%3E%3Ccircle cx='194.6' cy='104.3' r='1.61' fill='%23fff' opacity='0.68'/%3E%3Ccircle cx='155.5' cy='201.2' r='1.85' fill='%23fff' opacity='0.89'/%3E%3Ccircle cx='258.8' cy='20.6' r='1.39' fill='%23fff' opacity='0.7'/%3E%3Ccircle cx='430.4' cy='680.0' r='1.53' fill='%23fff' opacity='0.91'/%3E%3Ccircle cx='541.4' cy='388.9' r='1.47' fill='%23fff' opacity='0.83'/%3E%3Ccircle cx='191.8' cy='654.6' r='1.29' fill='%23fff' opacity='0.85'/%3E%3Ccircle cx='446.7' cy='351.3' r='1.22' fill='%23fff' opacity='0.88'/%3E%3Ccircle cx='713.9' cy='151.6' r='1.81' fill='%23fff' opacity='0.8'/%3E%3Ccircle cx='217.0' cy='235.8' r='1.66' fill='%23fff' opacity='0.89'/%3E%3Ccircle cx='101.5' cy='657.8' r='1.75' fill='%23fff' opacity='0.92'/%3E%3Ccircle cx='761.5' cy='747.9' r='1.59' fill='%23fff' opacity='0.71'/%3E%3Ccircle cx='818.1' cy='561.0' r='1.17' fill='%23fff' opacity='0.71'/%3E%3Ccircle cx='254.0' cy='282.1' r='1.28' fill='%23fff' opacity='0.82'/%3E%3Ccircle cx='691.7' cy='454.9' r='1.84' fill='%23fff' opacity='0.92'/%3E%3Ccircle cx='478.0' cy='71.5' r='1.87' fill='%23fff' opacity='0.7'/%3E%3Ccircle cx='780.9' cy='685.0' r='1.25' fill='%23fff' opacity='0.84'/%3E%3Ccircle cx='43.7' cy='633.7' r='1.46' fill='%23fff' opacity='0.72'/%3E%3C/svg%3E");
  background-size: 830px 830px;
  animation: kp-drift-b 150s linear infinite;
}
.kp-near {
  background-image: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='645' height='645'%3E%3Ccircle cx='320.9' cy='3.9' r='2.62' fill='%23fff' opacity='0.99'/%3E%3Ccircle cx='386.9' cy='396.5' r='1.9' fill='%23fff' opacity='0.95'/%3E%3Ccircle cx='626.5' cy='564.9' r='2.58' fill='%23fff' opacity='0.93'/%3E%3Ccircle cx='295.4' cy='230.1' r='2.34' fill='%23fff' opacity='1.0'/%3E%3Ccircle cx='609.0' cy='482.7' r='2.09' fill='%23fff' opacity='0.91'/%3E%3Ccircle cx='355.4' cy='597.5' r='2.41' fill='%23fff' opacity='0.92'/%3E%3Ccircle cx='13.7' cy='359.6' r='2.49' fill='%23fff' opacity='0.97'/%3E%3Ccircle cx='468.8' cy='247.2' r='1.81' fill='%23fff' opacity='0.98'/%3E%3Ccircle cx='397.3' cy='412.0' r='2.28' fill='%23fff' opacity='0.93'/%3E%3Ccircle cx='38.8' cy='8.9' r='2.5' fill='%23fff' opacity='0.99'/%3E%3Ccircle cx='366.8' cy='610.9' r='2.09' fill='%23fff' opacity='0.99'/%3E%3Ccircle cx='351.9' cy='209.2' r='2.48' fill='%23fff' opacity='0.94'/%3E%3Ccircle cx='459.5' cy='397.4' r='1.81' fill='%23fff' opacity='0.95'/%3E%3Ccircle cx='291.1' cy='613.0' r='2.48' fill='%23fff' opacity='0.98'/%3E%3Ccircle cx='55.0' cy='235.3' r='2.03' fill='%23fff' opacity='0.93'/%3E%3C/svg%3E");
  background-size: 645px 645px;
  animation: kp-drift-c 92s linear infinite;
}
.kp-far { inset: -1240px -12%; }
.kp-mid { inset: -890px -12%; }
.kp-near { inset: -705px -12%; }
.kp-const--a { left:1%;top:6%; --w: 250px; --rot: -24deg; --sc: 0.82; }
.kp-const--b { left:4%;top:56%; --w: 220px; --rot: 17deg; --sc: 0.72; }
.kp-const--c { right:0%;top:11%; --w: 300px; --rot: 41deg; --sc: 0.66; }
.kp-const--d { right:3%;top:58%; --w: 265px; --rot: -13deg; --sc: 0.78; }
.kp-const--cas { left:36%;top:80%; --w: 210px; --rot: -9deg; --sc: 0.62; }
.kp-const--leo { left:55%;top:4%; --w: 235px; --rot: 11deg; --sc: 0.78; }
.kp-const--ori { left:-46%;top:22%; --w: 320px; --rot: 8deg; --sc: 0.9; }
.kp-const--dra { left:-32%;top:66%; --w: 300px; --rot: -21deg; --sc: 0.8; }
.kp-const--cyg { left:-60%;top:44%; --w: 270px; --rot: 31deg; --sc: 0.85; }
@keyframes kp-drift-a { from { transform: translate(0, 0); } to { transform: translate(-2.4%, 1.6%); } }
@keyframes kp-drift-b { from { transform: translate(0, 0); } to { transform: translate(3.2%, -2.2%); } }
@keyframes kp-drift-c { from { transform: translate(0, 0); } to { transform: translate(-4.4%, -3%); } }

.kp-sky {
  position: fixed;
  inset: 0;
  z-index: 0;
  overflow: hidden;
  pointer-events: none;
  background: #000;
}
.kp-stars {
  position: absolute;
  inset: 0;
  width: 100%;
  height: 100%;
}
.kp-consts {
  position: absolute;
  inset: 0;
  transform-origin: 50% 130%;
}
.kp-const {
  position: absolute;
  width: var(--w);
  transform: rotate(var(--rot)) scale(var(--sc));
}
.kp-const svg { display: block; width: 100%; height: auto; overflow: visible; }
.kp-cline {
  fill: none;
  stroke: rgba(255, 255, 255, 0.5);
  stroke-width: 2.4;
  stroke-linecap: round;
  stroke-dasharray: 1;
  stroke-dashoffset: 1;
}
.kp-cnode {
  fill: #fff;
  opacity: 0;
  --tw: kp-tw-a;
  --twd: 2.8s;
}
.kp-cnode--b { filter: drop-shadow(0 0 5px rgba(255, 255, 255, 0.9)); }
.kp-on .kp-cline { animation: kp-draw 1.5s cubic-bezier(0.4, 0, 0.2, 1) var(--d) both; }
.kp-on .kp-cnode {
  animation: kp-node-in 0.7s ease-out var(--d) both, var(--tw) var(--twd) linear var(--d) both;
}
/* A page that cannot answer the motion query keeps the single palette above. */
@media (prefers-reduced-motion: no-preference) {
  .kp-cnode:nth-child(4n + 2) { --tw: kp-tw-b; }
  .kp-cnode:nth-child(4n + 3) { --tw: kp-tw-c; }
  .kp-cnode:nth-child(4n) { --tw: kp-tw-d; }
  .kp-cnode:nth-child(3n + 1) { --twd: 2.2s; }
  .kp-cnode:nth-child(3n + 2) { --twd: 3.4s; }
  .kp-cnode:nth-child(3n) { --twd: 2.6s; }
}
@media (prefers-reduced-motion: reduce) {
  .kp-on .kp-cline { animation: none; stroke-dashoffset: 0; }
  .kp-on .kp-cnode { animation: none; opacity: 1; }
}
@keyframes kp-draw { from { stroke-dashoffset: 1; } to { stroke-dashoffset: 0; } }
@keyframes kp-node-in { from { opacity: 0; } to { opacity: 1; } }
@keyframes kp-tw-a {
  0% { fill: #ffaebc; } 9% { fill: #ffedad; } 18% { fill: #b0f5c8; } 27% { fill: #aac9ff; }
  36% { fill: #f4b8ec; } 45% { fill: #ffedad; } 54% { fill: #b6ecf7; } 63% { fill: #ffb3b3; }
  72% { fill: #b0f5c8; } 81% { fill: #aac9ff; } 100% { fill: #ffffff; }
}
@keyframes kp-tw-b {
  0% { fill: #b0f5c8; } 9% { fill: #f4b8ec; } 18% { fill: #ffe3ad; } 27% { fill: #b6ecf7; }
  36% { fill: #ffb3b3; } 45% { fill: #aac9ff; } 54% { fill: #ffedad; } 63% { fill: #d3b8f7; }
  72% { fill: #b5f5d3; } 81% { fill: #ffaebc; } 100% { fill: #ffffff; }
}
@keyframes kp-tw-c {
  0% { fill: #ffedad; } 9% { fill: #aac9ff; } 18% { fill: #ffb3b3; } 27% { fill: #c8f5ad; }
  36% { fill: #b6ecf7; } 45% { fill: #f4b8ec; } 54% { fill: #ffe3ad; } 63% { fill: #b0f5c8; }
  72% { fill: #ffd3ad; } 81% { fill: #aac9ff; } 100% { fill: #ffffff; }
}
@keyframes kp-tw-d {
  0% { fill: #b6ecf7; } 9% { fill: #ffd3ad; } 18% { fill: #d3b8f7; } 27% { fill: #b5f5d3; }
  36% { fill: #ffedad; } 45% { fill: #ffaebc; } 54% { fill: #aac9ff; } 63% { fill: #c8f5ad; }
  72% { fill: #f4b8ec; } 81% { fill: #ffe3ad; } 100% { fill: #ffffff; }
}
/* The wash and the vignette, drawn by the sky script once per size into one
   image (--kp-light on the document element). */
.kp-light {
  position: absolute;
  inset: 0;
  background: var(--kp-light, none) 0 0 / 100% 100% no-repeat;
}
#kpEye {
  position: fixed;
  top: 14px;
  right: 16px;
  z-index: 2147483000;
  width: 30px;
  height: 30px;
  padding: 0;
  display: flex;
  align-items: center;
  justify-content: center;
  border: 0;
  background: transparent;
  color: rgba(255, 255, 255, 0.34);
  cursor: pointer;
}
#kpEye:hover { color: rgba(255, 255, 255, 0.66); }
#kpEye svg { width: 19px; height: 19px; }
#kpEye .kp-eye-shut { display: none; }
/* Hidden, not removed: nothing reflows, and hidden controls take no clicks. */
body.kp-blackout { background: #000; }
body.kp-blackout > :not(#kpEye) { visibility: hidden; }
body.kp-blackout #kpEye { color: rgba(255, 255, 255, 0.14); }
body.kp-blackout #kpEye:hover { color: rgba(255, 255, 255, 0.42); }
body.kp-blackout #kpEye .kp-eye-open { display: none; }
body.kp-blackout #kpEye .kp-eye-shut { display: block; }
)css";

}  // namespace orbitkeeper
