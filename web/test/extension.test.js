import { describe, expect, it } from "vitest";
import { startPorts } from "../extension/ports.js";
import { extensionRuntime, pageWindow, runContentScript, settle } from "./world.js";

const ORIGIN = "https://files.example.com";

function echoHost(native) {
  native.receive((m) => native.send({ type: "echo", id: m.id, origin: m.origin }));
}

function setUp({ host = echoHost, origin = ORIGIN, tab = 7 } = {}) {
  const runtime = extensionRuntime(host);
  startPorts(runtime, "com.quendal.bridge", "quendal-bridge");
  const win = pageWindow(origin);
  runContentScript(win, runtime, { origin, url: origin + "/page", tab: { id: tab } });
  const answers = [];
  win.addEventListener("message", (e) => {
    if (e.data.channel === "quendal-extension") answers.push(e.data);
  });
  const send = (message) => win.postMessage({ channel: "quendal-page", kind: "message", message }, origin);
  return { runtime, win, answers, send };
}

describe("content script and service worker", () => {
  it("tells the page it is there at start and again when asked", async () => {
    const { win, answers } = setUp();
    await settle();
    win.postMessage({ channel: "quendal-page", kind: "hello" }, ORIGIN);
    await settle();
    expect(answers.map((a) => a.kind)).toEqual(["ready", "ready"]);
  });

  it("gives the bridge the origin from the browser, never the page's own claim", async () => {
    const { runtime, answers, send } = setUp();
    send({ type: "hello", id: "q1", origin: "https://allowed.example" });
    await settle();
    expect(runtime.natives).toHaveLength(1);
    expect(runtime.natives[0].received[0].origin).toBe(ORIGIN);
    expect(answers.at(-1).message).toEqual({ type: "echo", id: "q1", origin: ORIGIN });
  });

  it("relays nothing from frames, other windows or other channels", async () => {
    const { runtime, win } = setUp();
    await settle();
    const message = { channel: "quendal-page", kind: "message", message: { type: "hello", id: "x" } };
    win.postFromElsewhere(message);
    win.postFromElsewhere(message, "https://evil.example");
    win.postMessage({ channel: "other", kind: "message", message: { type: "hello" } }, ORIGIN);
    win.postMessage({ channel: "quendal-page", kind: "message", message: "text" }, ORIGIN);
    await settle();
    expect(runtime.natives).toHaveLength(0);
  });

  it("keeps one bridge per tab: a new page in the tab ends the old one's", async () => {
    const runtime = extensionRuntime(echoHost);
    startPorts(runtime, "com.quendal.bridge", "quendal-bridge");
    const pages = [pageWindow(ORIGIN), pageWindow(ORIGIN), pageWindow(ORIGIN)];
    const tabs = [1, 1, 2];
    for (const [i, win] of pages.entries()) {
      runContentScript(win, runtime, { origin: ORIGIN, url: ORIGIN + "/", tab: { id: tabs[i] } });
      win.postMessage({ channel: "quendal-page", kind: "message", message: { type: "hello", id: "a" } }, ORIGIN);
      await settle();
    }
    await settle(40);
    expect(runtime.natives).toHaveLength(3);
    expect(runtime.natives.map((n) => n.closed)).toEqual([true, false, false]);
  });

  it.each([
    ["no bridge installed", null, "bridge-missing"],
    ["the bridge exits", (native) => native.receive(() => native.exit()), "bridge-ended"],
  ])("answers every waiting request when %s", async (_, host, code) => {
    const { answers, send } = setUp({ host });
    send({ type: "hello", id: "q1" });
    await settle();
    const errors = answers.filter((a) => a.message && a.message.type === "error").map((a) => a.message);
    expect(errors).toEqual([
      { type: "error", id: "q1", code },
      { type: "error", id: null, code },
    ]);
  });

  it("counts module news as news, not as the answer of the job", async () => {
    const host = (native) =>
      native.receive((m) => {
        native.send({ type: "module", id: m.id, state: "running" });
        setTimeout(() => native.exit(), 5);
      });
    const { answers, send } = setUp({ host });
    send({ type: "upload", id: "q4" });
    await settle(40);
    const errors = answers.map((a) => a.message).filter((m) => m && m.type === "error");
    expect(errors.map((e) => e.id)).toEqual(["q4", null]);
  });
});
