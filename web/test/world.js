// A page window, the extension's runtime and a native host, in memory, so
// the real content script, service-worker code and page library run
// together. Messages are delivered on later ticks, as browsers do.
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

export async function settle(rounds = 20) {
  for (let i = 0; i < rounds; i++) await tick();
}

// Node's MessageEvent takes only message ports as its source.
function messageEvent(data, origin, source) {
  const e = new Event("message");
  Object.assign(e, { data, origin, source });
  return e;
}

export function pageWindow(origin) {
  const target = new EventTarget();
  const win = {
    location: { origin },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    posted: [],
    postMessage(data, targetOrigin) {
      win.posted.push(data);
      if (targetOrigin !== "*" && targetOrigin !== origin) return;
      // Structured clone: neither side shares objects with the other.
      const copy = structuredClone(data);
      setTimeout(() => target.dispatchEvent(messageEvent(copy, origin, win)), 0);
    },
    // A message from another window (a frame, an opener) at this origin.
    postFromElsewhere(data, from = origin) {
      target.dispatchEvent(messageEvent(data, from, {}));
    },
  };
  return win;
}

function event() {
  const listeners = [];
  return {
    addListener: (f) => listeners.push(f),
    fire: (...args) => listeners.slice().forEach((f) => f(...args)),
  };
}

function portPair(name, sender) {
  const a = { name, onMessage: event(), onDisconnect: event(), open: true };
  const b = { name, sender, onMessage: event(), onDisconnect: event(), open: true };
  const link = (from, to) => {
    from.postMessage = (m) => {
      if (!from.open) throw new Error("Attempting to use a disconnected port object");
      const copy = structuredClone(m);
      setTimeout(() => to.open && to.onMessage.fire(copy), 0);
    };
    from.disconnect = () => {
      if (!from.open) return;
      from.open = to.open = false;
      setTimeout(() => to.onDisconnect.fire(), 0);
    };
  };
  link(a, b);
  link(b, a);
  return [a, b];
}

// hostFactory(native) is called for each connectNative: it gets the host's
// end ({receive(f), send(m), exit(error)}); null means no host installed.
export function extensionRuntime(hostFactory) {
  const runtime = {
    lastError: undefined,
    onConnect: event(),
    natives: [],
    connect({ name }, sender) {
      const [content, worker] = portPair(name, sender);
      setTimeout(() => runtime.onConnect.fire(worker), 0);
      return content;
    },
    connectNative(hostName) {
      const [worker, host] = portPair(hostName);
      const record = { hostName, received: [], host, closed: false };
      runtime.natives.push(record);
      host.onDisconnect.addListener(() => (record.closed = true));
      const fail = (message) =>
        setTimeout(() => {
          worker.open = false;
          runtime.lastError = { message };
          worker.onDisconnect.fire();
          runtime.lastError = undefined;
        }, 0);
      if (!hostFactory) {
        fail("Specified native messaging host not found.");
      } else {
        host.onMessage.addListener((m) => record.received.push(m));
        hostFactory({
          receive: (f) => host.onMessage.addListener(f),
          send: (m) => host.postMessage(m),
          exit: () => fail("Native host has exited."),
        });
      }
      return worker;
    },
  };
  return runtime;
}

const contentScript = readFileSync(new URL("../extension/content.js", import.meta.url), "utf8");

// Runs the real content script in `win`; its port names `sender`.
export function runContentScript(win, runtime, sender) {
  const chrome = { runtime: { connect: (info) => runtime.connect(info, sender) } };
  runInNewContext(contentScript, { window: win, chrome });
}
