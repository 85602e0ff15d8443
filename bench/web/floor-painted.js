// What both floor pages share: the frame after the drawing, and a task after it, the time the
// drawing is painted (as the measurement takes it for the page too).
"use strict";

function paintedNext() {
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => (window.floorPainted = performance.now());
    channel.port2.postMessage(null);
  });
}
