// Service worker: one native port to the bridge per tab (see ports.js).
import { NATIVE_HOST, PORT_NAME, startPorts } from "./ports.js";

startPorts(chrome.runtime, NATIVE_HOST, PORT_NAME);
