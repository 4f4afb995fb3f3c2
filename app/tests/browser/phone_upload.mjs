// A phone's browser: Debian's Chromium uploads files through the upload page
// at an address, with the code a person read off the receiving screen.
// Prints one JSON line: {"event": "uploaded", "status": ...} with the page's
// status line, or {"event": "failed", "error": ...}.
// Usage: node phone_upload.mjs NODE_DIR URL CODE FILE...
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { launchChromium, uploadWithCode } from "./chromium.mjs";

const [nodeDir, url, code, ...files] = process.argv.slice(2);
const require = createRequire(path.join(nodeDir, "package.json"));
const { chromium } = require("playwright-core");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "kv-phone-"));
const report = (line) => console.log(JSON.stringify(line));

async function main() {
  const context = await launchChromium(chromium, path.join(work, "profile"));
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    report({ event: "uploaded", status: await uploadWithCode(page, url, files, code) });
  } finally {
    await context.close();
  }
}

main()
  .catch((error) => {
    report({ event: "failed", error: String(error) });
    process.exitCode = 1;
  })
  .finally(() => fs.rmSync(work, { recursive: true, force: true }));
