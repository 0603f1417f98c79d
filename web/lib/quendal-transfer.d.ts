// Types of the Quendal transfer page library (quendal-transfer.js).

export declare const PROTOCOL_VERSION: 1;

export type Language = "en" | "ko";

export type ErrorCode =
  | "extension-missing"
  | "bridge-missing"
  | "bridge-ended"
  | "closed"
  | "bad-message"
  | "unsupported-version"
  | "unknown-type"
  | "origin-not-allowed"
  | "origin-changed"
  | "bad-field"
  | "path-not-allowed"
  | "folder-not-allowed"
  | "unknown-token"
  | "too-many-files"
  | "busy"
  | "module-busy"
  | "module-failed";

export declare class TransferError extends Error {
  readonly name: "TransferError";
  readonly code: ErrorCode;
  readonly texts: { en: string; ko: string };
  /** The job field that was refused, for "bad-field" and its kin. */
  readonly field?: string;
  textIn(language: Language): string;
}

/** A file the user chose in the system's dialog. */
export interface PickedFile {
  /** Names the file in a job; valid only for this page's bridge session. */
  token: string;
  name: string;
  size: number;
}

export interface PostField {
  name: string;
  value: string;
}

interface JobCommon {
  /** Language of the module's window and texts (default "en"). */
  language?: Language;
  /** Window title instead of the product name. */
  title?: string;
  /** Where the module posts its per-file and final reports (http or https). */
  completeUrl?: string;
  cookie?: string;
  /** Character set of the server's form texts, e.g. "UTF-8" (the default). */
  charset?: string;
  /** Files at once, 1 to 8. */
  concurrentFiles?: number;
}

export interface UploadJob extends JobCommon {
  /** The upload page (http or https). */
  action: string;
  /** Folder on the server the files go to. */
  targetPath?: string;
  postData?: PostField[];
  /** Bytes per piece, 65536 to 67108864. */
  pieceSize?: number;
  resume?: boolean;
  files: { token: string }[];
}

export interface DownloadFile {
  url: string;
  /** A plain file name: no folders. */
  name: string;
  size?: number;
}

export interface DownloadJob extends JobCommon {
  /** Ask the server for the remaining part with "_filesize=" in the query. */
  useFileSizeQuery?: boolean;
  files: DownloadFile[];
}

export type Product = "QuenUL" | "QuenDL";
export type ModuleState = "idle" | "starting" | "running" | "ended";

export interface JobAnswer {
  type: "job";
  id: string;
  product: Product;
  files: number;
}

export interface StatusAnswer {
  type: "status";
  id: string;
  upload: ModuleState;
  download: ModuleState;
}

export interface ModuleNews {
  type: "module";
  /** The id of the request that started this module. */
  id: string;
  product: Product;
  state: ModuleState;
  /** The module's exit status, once it has ended. */
  exit?: number;
}

export interface Bridge {
  /** The protocol version the bridge speaks. */
  readonly version: number;
  pickFiles(options?: { multiple?: boolean }): Promise<PickedFile[]>;
  upload(job: UploadJob): Promise<JobAnswer>;
  download(job: DownloadJob): Promise<JobAnswer>;
  status(): Promise<StatusAnswer>;
  onModule(listener: (news: ModuleNews) => void): () => void;
  close(): Promise<void>;
}

export interface ConnectOptions {
  /** How long to wait for the extension's answer (default 1500 ms). */
  timeoutMs?: number;
  window?: Window;
}

export declare function detect(options?: ConnectOptions): Promise<boolean>;
export declare function connect(options?: ConnectOptions): Promise<Bridge>;
