// Compiled by tsc (npm run lint): the declarations describe a page's use
// of the library, and refuse what the bridge would refuse.
import { connect, TransferError, type Bridge, type UploadJob } from "../lib/quendal-transfer.js";

async function use(): Promise<void> {
  const bridge: Bridge = await connect({ timeoutMs: 1000 });
  const files = await bridge.pickFiles({ multiple: true });
  const job: UploadJob = { action: "https://files.example.com/upload", files: files.map((f) => ({ token: f.token })) };
  const started = await bridge.upload(job);
  const product: "QuenUL" | "QuenDL" = started.product;
  bridge.onModule((news) => console.log(news.state, news.exit ?? "", product));
  await bridge.download({ language: "ko", files: [{ url: "https://files.example.com/a.bin", name: "a.bin", size: 3 }] });
  // @ts-expect-error a page names files by token, never by path
  await bridge.upload({ action: "https://x/", files: [{ path: "/etc/passwd" }] });
  // @ts-expect-error the save folder is the user's choice
  await bridge.download({ folder: "/tmp", files: [] });
}

export function explain(error: unknown): string {
  return error instanceof TransferError ? `${error.code}: ${error.textIn("ko")}` : String(error);
}

void use;
