// The page around the program: the module's settings (its canvas, where its messages
// go, what the page says when it ends) and the frame whose size is the window's.
"use strict";

var Module = (function () {
  var canvas = document.getElementById("canvas");
  var frame = document.getElementById("frame");
  var status = document.getElementById("status");
  var messages = document.getElementById("messages");
  var running = false;

  function say(text) {
    status.textContent = text;
  }

  function message(text) {
    messages.hidden = false;
    messages.textContent += text + "\n";
  }

  // The size the frame gives the canvas, in whole pixels, as a desktop window has it.
  function observeFrame() {
    new ResizeObserver(function () {
      if (running) {
        Module._kelvaneGlutResize(frame.clientWidth, frame.clientHeight);
      }
    }).observe(frame);
  }

  // The program's end unwinds the callback it ended in with an ExitStatus: the end the
  // page reports (onExit), not an error.
  window.addEventListener("error", function (event) {
    if (event.error && event.error.name === "ExitStatus") {
      event.preventDefault();
    }
  });

  return {
    canvas: canvas,
    print: message,
    printErr: message,
    onRuntimeInitialized: function () {
      running = true;
      say("kelvane is running.");
      canvas.focus();
      observeFrame();
    },
    // The status as a shell sees it: exit(-1) is 255.
    onExit: function (code) {
      running = false;
      say("kelvane ended with status " + (code & 255) + ". Reload the page to start it again.");
    },
    onAbort: function (what) {
      running = false;
      say("kelvane stopped: " + what + ". Reload the page to start it again.");
    },
  };
})();
