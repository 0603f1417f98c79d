// Page library of the Quendal transfer module: finds the browser extension,
// lets the user pick local files, hands upload and download jobs to the
// module through the extension and its bridge, and reports the module's
// news. Files are named by the tokens the bridge gave for the user's own
// choice; a page never names a local path or a save folder.

export const PROTOCOL_VERSION = 1;

const FROM_PAGE = "quendal-page";
const FROM_EXTENSION = "quendal-extension";

// Errors that arise before a message reaches the bridge, so the bridge's
// catalogs cannot word them.
const LOCAL_TEXTS = {
  "extension-missing": {
    en: "The Quendal transfer extension is not installed or not enabled for this site.",
    ko: "Quendal 전송 확장 프로그램이 설치되지 않았거나 이 사이트에서 사용할 수 없습니다.",
  },
  "bridge-missing": {
    en: "The Quendal transfer module is not installed on this computer.",
    ko: "이 컴퓨터에 Quendal 전송 모듈이 설치되어 있지 않습니다.",
  },
  "bridge-ended": {
    en: "The connection to the Quendal transfer module ended.",
    ko: "Quendal 전송 모듈과의 연결이 끊어졌습니다.",
  },
  closed: {
    en: "This connection to the transfer module was closed.",
    ko: "전송 모듈과의 연결이 닫혔습니다.",
  },
};

export class TransferError extends Error {
  constructor(code, text, field) {
    const texts = text && typeof text === "object" ? text : LOCAL_TEXTS[code] || { en: code, ko: code };
    super(texts.en);
    this.name = "TransferError";
    this.code = code;
    this.texts = texts;
    if (field !== undefined) this.field = field;
  }
  // The text in the page's language, English when there is none in it.
  textIn(language) {
    return this.texts[language] || this.texts.en;
  }
}

function fromAnswer(answer) {
  return new TransferError(String(answer.code || "bad-message"), answer.text, answer.field);
}

class Bridge {
  constructor(win, version) {
    this.version = version;
    this._win = win;
    this._next = 1;
    this._waiting = new Map();
    this._listeners = new Set();
    this._closed = false;
    this._onMessage = (event) => this._receive(event);
    win.addEventListener("message", this._onMessage);
  }

  _receive(event) {
    const message = ownMessage(this._win, event);
    if (!message) return;
    if (message.kind === "disconnected") {
      this._failAll("bridge-ended");
      return;
    }
    const answer = message.message;
    if (message.kind !== "message" || !answer || typeof answer !== "object") return;
    if (answer.type === "module") {
      for (const listener of this._listeners) listener(answer);
      return;
    }
    if (answer.id === null && answer.type === "error") {
      this._failAll(answer.code);
      return;
    }
    const waiter = this._waiting.get(answer.id);
    if (!waiter) return;
    this._waiting.delete(answer.id);
    if (answer.type === "error") waiter.reject(fromAnswer(answer));
    else waiter.resolve(answer);
  }

  _failAll(code) {
    for (const waiter of this._waiting.values()) waiter.reject(new TransferError(code));
    this._waiting.clear();
  }

  _request(type, fields) {
    if (this._closed) return Promise.reject(new TransferError("closed"));
    const id = `q${this._next++}`;
    return new Promise((resolve, reject) => {
      this._waiting.set(id, { resolve, reject });
      send(this._win, { ...fields, type, id });
    });
  }

  // Shows the system's file dialog; the user's choice comes back as
  // [{token, name, size}], empty when the user cancelled.
  async pickFiles({ multiple = true } = {}) {
    const answer = await this._request("pick-files", { multiple: Boolean(multiple) });
    return answer.files;
  }

  // Hands the module an upload of picked files (job.files: [{token}]).
  // Resolves once the module shows the files; the user starts the transfer.
  upload(job) {
    return this._request("upload", { job });
  }

  // Hands the module a download (job.files: [{url, name, size}]); the files
  // go into the folder the user chooses in the module's window.
  download(job) {
    return this._request("download", { job });
  }

  // {upload: state, download: state}, each "idle", "starting", "running"
  // or "ended".
  status() {
    return this._request("status", {});
  }

  // listener({product, state, id, exit}) on each change of a module this
  // page started; returns the function that removes it.
  onModule(listener) {
    this._listeners.add(listener);
    return () => this._listeners.delete(listener);
  }

  // Ends this page's bridge session; the modules it started are asked to
  // close.
  async close() {
    if (this._closed) return;
    try {
      await this._request("close", {});
    } finally {
      this._closed = true;
      this._win.removeEventListener("message", this._onMessage);
      this._failAll("closed");
    }
  }
}

function ownMessage(win, event) {
  if (event.source !== win || event.origin !== win.location.origin) return null;
  const data = event.data;
  if (!data || typeof data !== "object" || data.channel !== FROM_EXTENSION) return null;
  return data;
}

function send(win, message) {
  win.postMessage({ channel: FROM_PAGE, kind: "message", message }, win.location.origin);
}

// Resolves true when the extension answers within timeoutMs.
export function detect({ timeoutMs = 1500, window: win = globalThis.window } = {}) {
  return new Promise((resolve) => {
    const onMessage = (event) => {
      const message = ownMessage(win, event);
      if (!message || message.kind !== "ready") return;
      done(true);
    };
    const timer = setTimeout(() => done(false), timeoutMs);
    function done(found) {
      clearTimeout(timer);
      win.removeEventListener("message", onMessage);
      resolve(found);
    }
    win.addEventListener("message", onMessage);
    win.postMessage({ channel: FROM_PAGE, kind: "hello" }, win.location.origin);
  });
}

// Finds the extension and greets the bridge. Rejects with a TransferError:
// "extension-missing", "bridge-missing", "origin-not-allowed",
// "unsupported-version", ...
export async function connect({ timeoutMs = 1500, window: win = globalThis.window } = {}) {
  if (!(await detect({ timeoutMs, window: win }))) throw new TransferError("extension-missing");
  const bridge = new Bridge(win, 0);
  const answer = await bridge._request("hello", { versions: [PROTOCOL_VERSION] });
  bridge.version = answer.version;
  return bridge;
}
