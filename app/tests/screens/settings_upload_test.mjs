// End to end: the browser receiver started from the Settings section, and
// Debian's Chromium uploading through the address and code the panel shows.
// The file lands in the receive folder and shows up in Files.
// Usage: node settings_upload_test.mjs PROGRAM OUTPUT_DIR NODE_DIR
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

import { launchChromium, uploadWithCode } from "../browser/chromium.mjs";
import { startJsonLinesProgram } from "../browser/json_lines_program.mjs";

const [program, outputDir, nodeDir] = process.argv.slice(2);
const require = createRequire(path.join(nodeDir, "package.json"));
const { chromium } = require("playwright-core");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "kv-settings-upload-"));
fs.mkdirSync(outputDir, { recursive: true });

async function main() {
  const shown = startJsonLinesProgram(program, [outputDir], { waitMs: 30000 });
  const session = await shown.next((line) => line.url, "address");
  // The panel groups the code's digits; a person types it as shown.
  assert.match(session.code, /^[0-9]{3} [0-9]{3}$/);
  assert.match(session.url, /^http:\/\/[0-9.]+:[0-9]+\/\?token=[0-9a-f]{48}$/);
  // The receiver listens on every IPv4 address; loopback is always there.
  const address = new URL(session.url);
  address.hostname = "127.0.0.1";

  const picked = path.join(work, "holiday notes.txt");
  fs.writeFileSync(picked, "three days by the sea\n".repeat(200));

  const context = await launchChromium(chromium, path.join(work, "profile"));
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    assert.equal(await uploadWithCode(page, address.href, [picked], session.code), "1 file sent successfully.");
  } finally {
    await context.close();
  }

  const listed = await shown.next((line) => line.files && line.files.length > 0, "Files rows");
  shown.child.stdin.end();
  assert.equal(listed.files.length, 1);
  const row = listed.files[0];
  assert.equal(row.name, "holiday notes.txt");
  assert.equal(row.peer, "Web browser");
  assert.equal(path.dirname(row.location), session.receiveFolder);
  assert.deepEqual(fs.readFileSync(row.location), fs.readFileSync(picked));
  assert.equal(row.shown, true, "the item has its row in Files");
  assert.ok(row.texts.includes("holiday notes.txt"), JSON.stringify(row.texts));
  assert.ok(row.texts.includes("4.3 KB"), JSON.stringify(row.texts));
}

main()
  .then(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`settings upload test passed; pictures in ${outputDir}`);
  })
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
