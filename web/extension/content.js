// Content script: relays one page's messages to the service worker and the
// answers back. The page and this script meet over window.postMessage with
// a two-way handshake: each side says it is there when it starts and when
// the other asks, so neither depends on which one loaded first.
"use strict";

(function relay(page, runtime) {
  const FROM_PAGE = "quendal-page";
  const FROM_EXTENSION = "quendal-extension";
  const PORT_NAME = "quendal-bridge";
  let port = null;

  function toPage(kind, message) {
    page.postMessage({ channel: FROM_EXTENSION, kind, message }, page.location.origin);
  }

  function openPort() {
    port = runtime.connect({ name: PORT_NAME });
    port.onMessage.addListener((message) => toPage("message", message));
    // The worker went away (extension reloaded or updated): the next page
    // message opens a new port, and the page hears that work was lost.
    port.onDisconnect.addListener(() => {
      port = null;
      toPage("disconnected");
    });
  }

  page.addEventListener("message", (event) => {
    // Only the page's own window talks to us; frames and other windows
    // are not the page.
    if (event.source !== page || event.origin !== page.location.origin) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data.channel !== FROM_PAGE) return;
    if (data.kind === "hello") {
      toPage("ready");
    } else if (data.kind === "message" && data.message && typeof data.message === "object") {
      if (!port) openPort();
      port.postMessage(data.message);
    }
  });
  toPage("ready");
})(window, chrome.runtime);
