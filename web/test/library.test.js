import { describe, expect, it } from "vitest";
import { startPorts } from "../extension/ports.js";
import { connect, detect, TransferError } from "../lib/quendal-transfer.js";
import { extensionRuntime, pageWindow, runContentScript, settle } from "./world.js";

const ORIGIN = "https://files.example.com";
const REFUSED = { en: "This site may not use the transfer module.", ko: "이 사이트는 전송 모듈을 사용할 수 없습니다." };

// A bridge that speaks the protocol's answers, enough for the library.
function scriptedBridge(native) {
  native.receive((m) => {
    const answer = {
      hello: { type: "hello", version: 1 },
      "pick-files": { type: "files", files: [{ token: "t1", name: "a.txt", size: 3 }] },
      upload: { type: "error", code: "path-not-allowed", field: "files[0].path", text: REFUSED },
      download: { type: "job", product: "QuenDL", files: 1 },
      close: { type: "closed" },
    }[m.type];
    native.send({ ...answer, id: m.id });
    if (m.type === "download") native.send({ type: "module", id: m.id, product: "QuenDL", state: "running" });
  });
}

function page({ host = scriptedBridge, extension = true, scriptFirst = true } = {}) {
  const win = pageWindow(ORIGIN);
  const runtime = extensionRuntime(host);
  const load = () => {
    startPorts(runtime, "com.quendal.bridge", "quendal-bridge");
    runContentScript(win, runtime, { origin: ORIGIN, url: ORIGIN + "/", tab: { id: 3 } });
  };
  if (extension && scriptFirst) load();
  return { win, runtime, loadLater: extension && !scriptFirst ? load : () => {} };
}

describe("page library", () => {
  it.each([
    ["the content script loads first", true],
    ["the page asks first", false],
  ])("finds the extension when %s", async (_, scriptFirst) => {
    const { win, loadLater } = page({ scriptFirst });
    const found = detect({ window: win, timeoutMs: 200 });
    await settle(2);
    loadLater();
    expect(await found).toBe(true);
  });

  it("says clearly when the extension is missing, and sends nothing", async () => {
    const { win } = page({ extension: false });
    const error = await connect({ window: win, timeoutMs: 50 }).catch((e) => e);
    expect(error).toBeInstanceOf(TransferError);
    expect(error.code).toBe("extension-missing");
    expect(error.textIn("ko")).toMatch(/확장 프로그램/);
    expect(win.posted.every((m) => m.kind === "hello")).toBe(true);
  });

  it("says clearly when the bridge is not installed", async () => {
    const { win } = page({ host: null });
    const error = await connect({ window: win, timeoutMs: 200 }).catch((e) => e);
    expect([error.code, error.texts.en]).toEqual(["bridge-missing", "The Quendal transfer module is not installed on this computer."]);
  });

  it("carries a request to its answer: files, jobs, module news, refusals with both texts", async () => {
    const { win } = page();
    const bridge = await connect({ window: win, timeoutMs: 200 });
    expect(bridge.version).toBe(1);
    const news = [];
    bridge.onModule((n) => news.push(n));
    const [files, refused, job] = await Promise.all([
      bridge.pickFiles(),
      bridge.upload({ action: "https://x/", files: [{ token: "t1" }] }).catch((e) => e),
      bridge.download({ files: [{ url: "https://x/a", name: "a" }] }),
    ]);
    expect(files).toEqual([{ token: "t1", name: "a.txt", size: 3 }]);
    expect([refused.code, refused.field, refused.textIn("ko")]).toEqual(["path-not-allowed", "files[0].path", REFUSED.ko]);
    expect([job.type, job.product]).toEqual(["job", "QuenDL"]);
    await settle();
    expect(news.map((n) => [n.id, n.state])).toEqual([[job.id, "running"]]);
  });

  it("fails what is waiting when the bridge ends, and refuses requests after close", async () => {
    let exit;
    const host = (native) => {
      exit = native.exit;
      native.receive((m) => m.type === "hello" && native.send({ type: "hello", id: m.id, version: 1 }));
    };
    const { win } = page({ host });
    const bridge = await connect({ window: win, timeoutMs: 200 });
    const waiting = bridge.pickFiles().catch((e) => e);
    await settle();
    exit();
    expect((await waiting).code).toBe("bridge-ended");

  });

  it("refuses requests once the page closed its session", async () => {
    const { win } = page();
    const bridge = await connect({ window: win, timeoutMs: 200 });
    await bridge.close();
    expect((await bridge.status().catch((e) => e)).code).toBe("closed");
  });
});
