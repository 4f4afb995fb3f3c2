// End to end: Debian's Chromium against the upload page of a running browser
// receiver. Usage: node upload_page_test.mjs SERVER_PROGRAM OUTPUT_DIR NODE_DIR
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

import { launchChromium } from "./chromium.mjs";
import { startJsonLinesProgram } from "./json_lines_program.mjs";

const [serverProgram, outputDir, nodeDir, logoFile] = process.argv.slice(2);
const require = createRequire(path.join(nodeDir, "package.json"));
const { chromium } = require("playwright-core");

const deviceName = `Desk <b>"7"</b> & Co's`;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "kv-browser-"));
fs.mkdirSync(outputDir, { recursive: true });

function startServer() {
  const args = ["--root", path.join(work, "root"), "--device-name", deviceName];
  if (logoFile) args.push("--logo", logoFile);
  return startJsonLinesProgram(serverProgram, args, { name: "the server" });
}

function writeFile(name, bytes) {
  const file = path.join(work, "picked", name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

async function main() {
  const server = startServer();
  const session = await server.next((line) => line.url, "session");
  assert.match(session.url, /^http:\/\/[0-9.]+:[0-9]+\/\?token=[0-9a-f]{48}$/);
  assert.match(session.code, /^[1-9][0-9]{5}$/);
  // The server listens on every IPv4 address; loopback is always there.
  const address = new URL(session.url);
  address.hostname = "127.0.0.1";
  const pageUrl = address.href;

  const context = await launchChromium(chromium, path.join(work, "profile"));
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error.message));
    page.on("dialog", (dialog) => {
      pageErrors.push(`a dialog opened: ${dialog.message()}`);
      dialog.dismiss();
    });

    // Without the token there is no page.
    const refused = await page.goto(`http://127.0.0.1:${address.port}/`);
    assert.equal(refused.status(), 404);
    assert.equal(await page.textContent("body"), "Not found.");

    const loaded = await page.goto(pageUrl);
    assert.equal(loaded.status(), 200);
    assert.equal(await page.title(), "Send to Kestrovane");
    assert.equal(await page.getByRole("img", { name: "Kestrovane", exact: true }).count(), 1,
      "the brand line is named for assistive technology");
    assert.equal(await page.textContent(".destination strong"), deviceName);
    assert.equal(await page.locator("#selection").isHidden(), true);
    assert.equal(await page.locator("#status").isHidden(), true);
    assert.equal(await page.isDisabled("#send"), true);
    const logoLoaded = await page.$eval("img", (img) => img.complete && img.naturalWidth > 0);
    assert.equal(logoLoaded, true, "the logo shows");

    // The code field keeps digits only, six at most.
    await page.fill("#code", "");
    await page.type("#code", "12ab3-4 5678");
    assert.equal(await page.inputValue("#code"), "123456");

    // Sizes as the page writes them, and duplicates skipped.
    const sized = [
      ["zero.bin", 0, "0 B"],
      ["bytes.bin", 1023, "1023 B"],
      ["kilo.bin", 1536, "1.5 KB"],
      ["ten.bin", 10 * 1024, "10 KB"],
      ["mega.bin", 1.5 * 1024 * 1024, "1.5 MB"],
    ].map(([name, size, text]) => ({ file: writeFile(name, Buffer.alloc(size, 7)), text }));
    await page.setInputFiles("#files", sized.map((entry) => entry.file));
    await page.setInputFiles("#files", [sized[0].file, sized[1].file]);
    assert.deepEqual(
      await page.$$eval("#file-list .file-size", (cells) => cells.map((cell) => cell.textContent)),
      sized.map((entry) => entry.text),
    );
    assert.equal(await page.textContent("#summary"), "5 files \u00b7 1.5 MB");
    await page.click("#file-list li:nth-child(2) .remove");
    assert.equal(await page.locator("#file-list li").count(), 4);
    await page.click("#clear");
    assert.equal(await page.locator("#selection").isHidden(), true);
    assert.equal(await page.isDisabled("#send"), true);
    // The very files of the last choice, chosen again after clearing, are listed again.
    await page.setInputFiles("#files", [sized[0].file, sized[1].file]);
    assert.equal(await page.locator("#file-list li").count(), 2);
    await page.click("#clear");

    // Dragging: highlighted while over the zone, a drop adds the file.
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File(["dropped"], "dropped.txt", { lastModified: 1 }));
      return data;
    });
    const zone = page.locator("#drop-zone");
    await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
    await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
    await zone.dispatchEvent("dragleave", { dataTransfer: transfer });
    assert.equal(await zone.evaluate((node) => node.classList.contains("dragging")), true);
    await zone.dispatchEvent("dragleave", { dataTransfer: transfer });
    assert.equal(await zone.evaluate((node) => node.classList.contains("dragging")), false);
    await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
    await zone.dispatchEvent("drop", { dataTransfer: transfer });
    assert.equal(await zone.evaluate((node) => node.classList.contains("dragging")), false);
    assert.deepEqual(await page.$$eval(".file-name", (cells) => cells.map((c) => c.textContent)), [
      "dropped.txt",
    ]);
    assert.equal((await page.textContent("#send-label")).trim(), "Send file");
    await page.click("#clear");

    // Two files chosen; a wrong code first.
    const first = writeFile("alpha notes.txt", "alpha\n");
    const second = writeFile("<img src=x onerror=alert(1)> & data.bin", Buffer.alloc(300 * 1024, 0x5a));
    await page.setInputFiles("#files", [first, second]);
    assert.equal(await page.locator("#file-list li").count(), 2);
    assert.equal((await page.textContent("#send-label")).trim(), "Send files");
    await page.fill("#code", "000000");
    assert.equal(await page.isEnabled("#send"), true);
    await page.click("#send");
    await page.waitForSelector("#status.error");
    assert.equal((await page.textContent("#status")).trim(), "The upload code is incorrect.");
    assert.equal(await page.isEnabled("#code"), true);
    assert.equal(await page.locator("#file-list li").count(), 2);

    await page.fill("#code", session.code);
    await page.screenshot({ path: path.join(outputDir, "upload-page-1280.png"), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(outputDir, "upload-page-390.png"), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });

    await page.click("#send");
    await page.waitForSelector("#status.success", { timeout: 20000 });
    assert.equal((await page.textContent("#status")).trim(), "2 files sent successfully.");
    assert.equal(await page.inputValue("#code"), "");
    assert.equal(await page.locator("#selection").isHidden(), true);
    assert.equal(await page.isEnabled("#code"), true);
    await page.screenshot({ path: path.join(outputDir, "upload-page-sent-1280.png") });

    for (const [picked, name] of [
      [first, "alpha notes.txt"],
      [second, "<img src=x onerror=alert(1)> & data.bin"],
    ]) {
      const line = await server.next((l) => l.uploaded && l.uploaded[0].name === name, name);
      const saved = line.uploaded[0];
      assert.equal(saved.size, fs.statSync(picked).size);
      assert.deepEqual(fs.readFileSync(saved.location), fs.readFileSync(picked));
    }

    // Nine wrong codes more make ten; then even the right code is turned away
    // for the rest of the minute, and the page says why.
    await page.setInputFiles("#files", [first]);
    for (let wrong = 2; wrong <= 10; ++wrong) {
      await page.fill("#code", String(100000 + ((Number(session.code) - 100000 + wrong) % 900000)));
      await page.click("#send");
      await page.waitForSelector("#status.error");
      assert.equal((await page.textContent("#status")).trim(), "The upload code is incorrect.", `wrong code ${wrong}`);
    }
    await page.fill("#code", session.code);
    await page.click("#send");
    await page.waitForFunction(() => document.querySelector("#status").textContent.includes("Too many"));
    assert.equal((await page.textContent("#status")).trim(), "Too many incorrect codes. Wait a minute and try again.");
    assert.equal(await page.isEnabled("#code"), true);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(outputDir, "upload-page-too-many-codes-390.png"), fullPage: true });
    assert.deepEqual(pageErrors, []);
  } finally {
    await context.close();
    server.child.stdin.end();
  }
}

main()
  .then(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`browser test passed; screenshots in ${outputDir}`);
  })
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
