// The service worker's part: for every page that connects (one content
// script port per tab), one native port to the bridge, started on the
// page's first message. The page's origin is taken from the browser's own
// sender information and written over whatever the page put in its message,
// so the bridge can trust it; a page never names its own origin.

export const NATIVE_HOST = "com.quendal.bridge";
export const PORT_NAME = "quendal-bridge";

// What the browser says when the bridge cannot be started, and the codes the
// page gets for them. Chromium and Firefox word these differently.
const MISSING = /not found|forbidden|no such native application/i;

export function originOf(sender) {
  if (sender && typeof sender.origin === "string" && sender.origin !== "null") return sender.origin;
  try {
    return new URL(sender.url).origin;
  } catch {
    return null;
  }
}

// Answers every request still waiting with one error, so no page promise
// hangs when the bridge is gone.
function failPending(page, pending, code) {
  for (const id of pending) page.postMessage({ type: "error", id, code });
  pending.clear();
  page.postMessage({ type: "error", id: null, code });
}

export function startPorts(runtime, hostName, portName) {
  const byTab = new Map();

  runtime.onConnect.addListener((page) => {
    if (page.name !== portName) return;
    const tab = page.sender && page.sender.tab ? page.sender.tab.id : -1;
    const origin = originOf(page.sender);
    // A tab that loads a new page gets a new bridge: one per page.
    const earlier = byTab.get(tab);
    if (earlier) earlier.close();

    let native = null;
    let ended = false;
    const pending = new Set();
    const session = {
      close() {
        ended = true;
        if (native) native.disconnect();
        native = null;
      },
    };
    byTab.set(tab, session);

    function open() {
      native = runtime.connectNative(hostName);
      native.onMessage.addListener((message) => {
        // "module" messages are news about a job, not answers.
        if (message && message.id !== undefined && message.type !== "module") pending.delete(message.id);
        page.postMessage(message);
      });
      native.onDisconnect.addListener(() => {
        const error = runtime.lastError ? String(runtime.lastError.message || "") : "";
        native = null;
        if (!ended) failPending(page, pending, MISSING.test(error) ? "bridge-missing" : "bridge-ended");
      });
    }

    page.onMessage.addListener((message) => {
      if (!message || typeof message !== "object" || Array.isArray(message)) return;
      if (!native) open();
      if (message.id !== undefined) pending.add(message.id);
      native.postMessage({ ...message, origin });
    });
    page.onDisconnect.addListener(() => {
      if (byTab.get(tab) === session) byTab.delete(tab);
      session.close();
    });
  });
  return byTab;
}
