// Debian's Chromium as the browser tests run it, headless with a profile of
// its own, and the upload page used as a person uses it.
import assert from "node:assert/strict";

export function launchChromium(chromium, profileDir) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 1280, height: 900 },
  });
}

// Opens the page at `url`, picks `files`, types `code` as it is shown (a
// space between its halves) and sends; gives the status line once the page
// reports success.
export async function uploadWithCode(page, url, files, code) {
  const loaded = await page.goto(url);
  assert.equal(loaded.status(), 200);
  await page.setInputFiles("#files", files);
  await page.fill("#code", "");
  await page.type("#code", code);
  await page.click("#send");
  await page.waitForSelector("#status.success", { timeout: 20000 });
  return (await page.textContent("#status")).trim();
}
