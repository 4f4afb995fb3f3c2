/*
 * Holds the whole browser upload page as one UTF-16 raw string and hands it out as a QString that
 * points at that static text. The page's script keeps a list of chosen or dropped files, skipping
 * any whose name, size and modification time match one already listed. It enables sending only
 * when there is at least one file and exactly six digits in the code field. On submit it posts
 * each file in turn as an octet-stream body to /upload, with the token, code and name in the
 * query. It stops at the first failure and shows the server's reply text, or a fallback message
 * when the reply is empty.
 */
#include "services/web_receiver/web_upload_page.h"

#include <iterator>

namespace web_receive {

namespace {

// One self-contained document: style and script inline, the logo as a data
// address, nothing loaded from elsewhere. File names only ever reach the page
// through textContent, never as markup.
constexpr char16_t pageTemplateText[] = uR"KVPAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="theme-color" content="#f5f8fc">
<title>Send to Kestrovane</title>
<style>
:root {
  --page: #f5f8fc;
  --card: #ffffff;
  --ink: #142033;
  --muted: #5b6b82;
  --faint: #8a98ad;
  --line: #dfe6f0;
  --tint: #eef4fd;
  --accent: #2563eb;
  --accent-deep: #1d4fc4;
  --accent-soft: #dbe7fd;
  --good: #16a34a;
  --good-soft: #e7f6ec;
  --bad: #c2410c;
  --bad-soft: #fdeee6;
  --radius: 20px;
}
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body {
  min-height: 100vh;
  background: var(--page);
  color: var(--ink);
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  -webkit-font-smoothing: antialiased;
  display: flex;
  flex-direction: column;
  align-items: center;
  padding: 32px 16px 40px;
}
.brand {
  display: flex;
  align-items: center;
  gap: 10px;
  margin-bottom: 22px;
  font-weight: 700;
  font-size: 19px;
  letter-spacing: 0.2px;
}
.brand img { width: 36px; height: 36px; border-radius: 9px; display: block; }
.card {
  width: 100%;
  max-width: 560px;
  background: var(--card);
  border: 1px solid var(--line);
  border-radius: var(--radius);
  box-shadow: 0 18px 48px rgba(20, 32, 51, 0.08), 0 2px 6px rgba(20, 32, 51, 0.04);
  overflow: hidden;
  animation: rise 0.35s ease-out;
}
@keyframes rise {
  from { opacity: 0; transform: translateY(8px); }
  to { opacity: 1; transform: none; }
}
.card-header { padding: 28px 28px 22px; border-bottom: 1px solid var(--line); }
.eyebrow {
  display: inline-flex;
  align-items: center;
  gap: 8px;
  margin: 0 0 10px;
  font-size: 12px;
  font-weight: 700;
  font-variant: small-caps;
  text-transform: lowercase;
  letter-spacing: 1.2px;
  color: var(--muted);
}
.eyebrow .dot {
  width: 8px;
  height: 8px;
  border-radius: 50%;
  background: var(--good);
  box-shadow: 0 0 0 3px var(--good-soft);
}
h1 { margin: 0 0 6px; font-size: 24px; line-height: 1.25; letter-spacing: -0.3px; }
.lead { margin: 0 0 18px; color: var(--muted); }
.destination {
  display: flex;
  align-items: center;
  gap: 12px;
  padding: 12px 14px;
  border: 1px solid var(--line);
  border-radius: 14px;
  background: var(--tint);
}
.destination .icon-box {
  flex: none;
  width: 38px;
  height: 38px;
  border-radius: 10px;
  display: grid;
  place-items: center;
  background: var(--card);
  color: var(--accent);
  border: 1px solid var(--line);
}
.destination .where { flex: 1; min-width: 0; }
.destination .where span { display: block; font-size: 12px; color: var(--muted); }
.destination .where strong { display: block; font-size: 15px; overflow-wrap: anywhere; }
.badge {
  flex: none;
  font-size: 12px;
  font-weight: 600;
  color: var(--accent-deep);
  background: var(--accent-soft);
  border-radius: 999px;
  padding: 3px 10px;
}
form { padding: 22px 28px 28px; }
.field-label {
  display: flex;
  justify-content: space-between;
  align-items: baseline;
  margin: 0 0 8px;
  font-size: 14px;
  font-weight: 600;
}
.hint { font-size: 12px; font-weight: 500; color: var(--faint); }
.code-row { position: relative; margin-bottom: 22px; }
.code-row svg {
  position: absolute;
  left: 14px;
  top: 50%;
  transform: translateY(-50%);
  color: var(--faint);
  pointer-events: none;
}
#code {
  width: 100%;
  height: 52px;
  padding: 0 14px 0 44px;
  border: 1px solid var(--line);
  border-radius: 12px;
  background: #fbfcfe;
  color: var(--ink);
  font: 600 22px/1 ui-monospace, SFMono-Regular, Menlo, Consolas, monospace;
  letter-spacing: 6px;
  outline: none;
  transition: border-color 0.15s, box-shadow 0.15s;
}
#code::placeholder { color: #c3ccd9; }
#code:focus { border-color: var(--accent); box-shadow: 0 0 0 4px var(--accent-soft); }
#code:disabled { opacity: 0.6; }
.visually-hidden {
  position: absolute !important;
  width: 1px;
  height: 1px;
  margin: -1px;
  padding: 0;
  overflow: hidden;
  clip: rect(0 0 0 0);
  white-space: nowrap;
  border: 0;
}
.drop {
  display: flex;
  flex-direction: column;
  align-items: center;
  text-align: center;
  gap: 6px;
  padding: 26px 18px;
  border: 2px dashed #c9d6ea;
  border-radius: 16px;
  background: #fafcff;
  cursor: pointer;
  outline: none;
  transition: border-color 0.15s, background 0.15s, transform 0.15s;
}
.drop:hover, .drop:focus-visible { border-color: var(--accent); background: var(--tint); }
.drop.dragging { border-color: var(--accent); background: var(--accent-soft); transform: scale(1.01); }
.drop.disabled { cursor: default; opacity: 0.55; pointer-events: none; }
.drop .icon-circle {
  width: 48px;
  height: 48px;
  border-radius: 50%;
  display: grid;
  place-items: center;
  background: var(--accent-soft);
  color: var(--accent);
  margin-bottom: 4px;
}
.drop strong { font-size: 16px; }
.drop .or { color: var(--muted); }
.drop .or em { font-style: normal; font-weight: 600; color: var(--accent); }
.drop small { color: var(--faint); font-size: 12px; }
.selection { margin-top: 16px; }
.selection-head {
  display: flex;
  justify-content: space-between;
  align-items: center;
  margin-bottom: 8px;
}
#summary { margin: 0; font-size: 13px; font-weight: 600; color: var(--muted); }
.link-button {
  border: 0;
  background: none;
  color: var(--accent);
  font: inherit;
  font-size: 13px;
  font-weight: 600;
  cursor: pointer;
  padding: 4px 6px;
  border-radius: 6px;
}
.link-button:hover { background: var(--tint); }
.link-button:disabled { color: var(--faint); cursor: default; background: none; }
#file-list {
  list-style: none;
  margin: 0;
  padding: 0;
  border: 1px solid var(--line);
  border-radius: 14px;
  max-height: 260px;
  overflow-y: auto;
}
#file-list li {
  display: flex;
  align-items: center;
  gap: 12px;
  padding: 10px 12px;
  border-top: 1px solid var(--line);
}
#file-list li:first-child { border-top: 0; }
#file-list .file-icon {
  flex: none;
  width: 34px;
  height: 34px;
  border-radius: 9px;
  display: grid;
  place-items: center;
  background: var(--tint);
  color: var(--accent);
}
#file-list .file-text { flex: 1; min-width: 0; }
#file-list .file-name {
  display: block;
  font-weight: 600;
  font-size: 14px;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
}
#file-list .file-size { display: block; font-size: 12px; color: var(--muted); }
.remove {
  flex: none;
  width: 30px;
  height: 30px;
  border: 0;
  border-radius: 8px;
  background: none;
  color: var(--faint);
  display: grid;
  place-items: center;
  cursor: pointer;
}
.remove:hover { background: var(--bad-soft); color: var(--bad); }
.remove:disabled { cursor: default; background: none; color: #cfd7e3; }
#send {
  margin-top: 20px;
  width: 100%;
  height: 50px;
  border: 0;
  border-radius: 12px;
  background: var(--accent);
  color: #fff;
  font: inherit;
  font-size: 16px;
  font-weight: 600;
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 10px;
  cursor: pointer;
  box-shadow: 0 8px 20px rgba(37, 99, 235, 0.25);
  transition: background 0.15s, box-shadow 0.15s, opacity 0.15s;
}
#send:hover { background: var(--accent-deep); }
#send:focus-visible { outline: none; box-shadow: 0 0 0 4px var(--accent-soft); }
#send:disabled { background: #a9bde6; box-shadow: none; cursor: default; }
#status {
  display: flex;
  align-items: center;
  gap: 10px;
  margin: 16px 0 0;
  padding: 12px 14px;
  border-radius: 12px;
  font-size: 14px;
  background: var(--tint);
  color: var(--ink);
}
#status[hidden] { display: none; }
#status.success { background: var(--good-soft); color: #14532d; }
#status.error { background: var(--bad-soft); color: #7c2d12; }
#status svg { flex: none; }
#status .status-text { min-width: 0; overflow-wrap: anywhere; }
.spinner {
  flex: none;
  width: 18px;
  height: 18px;
  border-radius: 50%;
  border: 2px solid var(--accent-soft);
  border-top-color: var(--accent);
  animation: spin 0.8s linear infinite;
}
@keyframes spin { to { transform: rotate(360deg); } }
.footnote {
  display: flex;
  align-items: center;
  gap: 8px;
  margin-top: 18px;
  font-size: 13px;
  color: var(--muted);
}
.footnote svg { color: var(--good); }
@media (max-width: 599px) {
  body { padding: 20px 0 28px; }
  .card { max-width: none; border-left: 0; border-right: 0; border-radius: 0; box-shadow: none; }
  .card-header { padding: 22px 18px 18px; }
  form { padding: 18px 18px 22px; }
  h1 { font-size: 21px; }
  .footnote { padding: 0 18px; text-align: center; }
}
@media (prefers-reduced-motion: reduce) {
  *, *::before, *::after {
    animation-duration: 0s !important;
    animation-iteration-count: 1 !important;
    transition-duration: 0s !important;
  }
}
</style>
</head>
<body>
<div class="brand" role="img" aria-label="Kestrovane">
  <img src="__KESTROVANE_LOGO_DATA_URI__" alt="" width="36" height="36">
  <span aria-hidden="true">Kestrovane</span>
</div>
<main class="card">
  <header class="card-header">
    <p class="eyebrow"><span class="dot" aria-hidden="true"></span>Browser transfer</p>
    <h1>Send files to this device</h1>
    <p class="lead">Enter the one-time code shown in Kestrovane, then drop in anything you want to send.</p>
    <div class="destination" role="group" aria-label="Transfer destination">
      <span class="icon-box" aria-hidden="true">
        <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/></svg>
      </span>
      <span class="where">
        <span>Files will be sent to</span>
        <strong>__KESTROVANE_DEVICE_NAME__</strong>
      </span>
      <span class="badge">Local network</span>
    </div>
  </header>
  <form id="upload" novalidate>
    <label class="field-label" for="code">One-time code <span class="hint">6 digits</span></label>
    <div class="code-row">
      <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/></svg>
      <input id="code" name="code" type="text" inputmode="numeric" autocomplete="one-time-code" pattern="[0-9]{6}" maxlength="6" placeholder="000000" required aria-describedby="code-description">
      <span id="code-description" class="visually-hidden">Enter the six-digit code displayed on the receiving device.</span>
    </div>
    <label class="field-label" id="files-label" for="files">Files <span class="hint">Multiple files supported</span></label>
    <input id="files" class="visually-hidden" type="file" multiple tabindex="-1" aria-hidden="true">
    <div id="drop-zone" class="drop" role="button" tabindex="0" aria-labelledby="files-label drop-title">
      <span class="icon-circle" aria-hidden="true">
        <svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 16V4M7 9l5-5 5 5"/><path d="M4 16v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2"/></svg>
      </span>
      <strong id="drop-title">Drop your files here</strong>
      <span class="or">or <em>choose files</em> from this device</span>
      <small>Files are sent directly over your local network</small>
    </div>
    <section id="selection" class="selection" hidden>
      <div class="selection-head">
        <p id="summary"></p>
        <button type="button" id="clear" class="link-button">Clear all</button>
      </div>
      <ul id="file-list"></ul>
    </section>
    <button type="submit" id="send" disabled>
      <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M22 2 11 13"/><path d="M22 2 15 22l-4-9-9-4 20-7z"/></svg>
      <span id="send-label">Send files</span>
    </button>
    <p id="status" role="status" aria-live="polite" hidden></p>
  </form>
</main>
<p class="footnote">
  <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 3 4 6v6c0 4.5 3.4 8.3 8 9 4.6-.7 8-4.5 8-9V6l-8-3z"/><path d="m9 12 2 2 4-4"/></svg>
  Direct to Kestrovane on your local network
</p>
<template id="file-row">
  <li>
    <span class="file-icon" aria-hidden="true">
      <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/></svg>
    </span>
    <span class="file-text"><span class="file-name"></span><span class="file-size"></span></span>
    <button type="button" class="remove" aria-label="Remove file" title="Remove file">
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M18 6 6 18M6 6l12 12"/></svg>
    </button>
  </li>
</template>
<script>
(function () {
  "use strict";
  var token = "__KESTROVANE_TOKEN__";
  var icons = {
    check: '<svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M20 6 9 17l-5-5"/></svg>',
    warning: '<svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 3 2 20h20L12 3z"/><path d="M12 10v4M12 17h.01"/></svg>'
  };

  var form = document.getElementById("upload");
  var codeInput = document.getElementById("code");
  var fileInput = document.getElementById("files");
  var dropZone = document.getElementById("drop-zone");
  var selection = document.getElementById("selection");
  var summary = document.getElementById("summary");
  var clearButton = document.getElementById("clear");
  var list = document.getElementById("file-list");
  var sendButton = document.getElementById("send");
  var sendLabel = document.getElementById("send-label");
  var statusLine = document.getElementById("status");
  var rowTemplate = document.getElementById("file-row");

  var files = [];
  var sending = false;
  var dragDepth = 0;

  function formatSize(bytes) {
    if (bytes === 0) return "0 B";
    var units = ["B", "KB", "MB", "GB", "TB"];
    var unit = 0;
    while (unit < units.length - 1 && bytes >= Math.pow(1024, unit + 1)) unit++;
    var value = bytes / Math.pow(1024, unit);
    var digits = value >= 10 || unit === 0 ? 0 : 1;
    return value.toFixed(digits) + " " + units[unit];
  }

  function codeIsComplete() {
    return /^[0-9]{6}$/.test(codeInput.value);
  }

  function sameFile(a, b) {
    return a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
  }

  function hideStatus() {
    statusLine.hidden = true;
    statusLine.className = "";
    statusLine.textContent = "";
  }

  function showStatus(kind, text) {
    statusLine.className = kind;
    statusLine.textContent = "";
    if (kind === "progress") {
      var spinner = document.createElement("span");
      spinner.className = "spinner";
      spinner.setAttribute("aria-hidden", "true");
      statusLine.appendChild(spinner);
    } else {
      statusLine.insertAdjacentHTML("beforeend", kind === "success" ? icons.check : icons.warning);
    }
    var message = document.createElement("span");
    message.className = "status-text";
    message.textContent = text;
    statusLine.appendChild(message);
    statusLine.hidden = false;
  }

  function update() {
    var count = files.length;
    var total = 0;
    for (var i = 0; i < count; i++) total += files[i].size;
    selection.hidden = count === 0;
    summary.textContent = count + (count === 1 ? " file" : " files") + " \u00b7 " + formatSize(total);
    sendLabel.textContent = count === 1 ? "Send file" : "Send files";
    sendButton.disabled = sending || count === 0 || !codeIsComplete();
    clearButton.disabled = sending;
    var removes = list.querySelectorAll(".remove");
    for (var j = 0; j < removes.length; j++) removes[j].disabled = sending;
  }

  function render() {
    list.textContent = "";
    files.forEach(function (file, index) {
      var row = rowTemplate.content.firstElementChild.cloneNode(true);
      row.querySelector(".file-name").textContent = file.name;
      row.querySelector(".file-name").title = file.name;
      row.querySelector(".file-size").textContent = formatSize(file.size);
      row.querySelector(".remove").addEventListener("click", function () {
        if (sending) return;
        files.splice(index, 1);
        render();
      });
      list.appendChild(row);
    });
    update();
  }

  function addFiles(chosen) {
    if (sending || !chosen) return;
    for (var i = 0; i < chosen.length; i++) {
      var file = chosen[i];
      var listed = files.some(function (other) { return sameFile(other, file); });
      if (!listed) files.push(file);
    }
    hideStatus();
    render();
  }

  function setBusy(busy) {
    sending = busy;
    codeInput.disabled = busy;
    fileInput.disabled = busy;
    dropZone.classList.toggle("disabled", busy);
    dropZone.setAttribute("aria-disabled", busy ? "true" : "false");
    dropZone.tabIndex = busy ? -1 : 0;
    update();
  }

  function openPicker() {
    if (!sending) fileInput.click();
  }

  dropZone.addEventListener("click", openPicker);
  dropZone.addEventListener("keydown", function (event) {
    if (event.key === "Enter" || event.key === " " || event.key === "Spacebar") {
      event.preventDefault();
      openPicker();
    }
  });
  dropZone.addEventListener("dragenter", function (event) {
    event.preventDefault();
    dragDepth++;
    dropZone.classList.add("dragging");
  });
  dropZone.addEventListener("dragover", function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  });
  dropZone.addEventListener("dragleave", function () {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) dropZone.classList.remove("dragging");
  });
  dropZone.addEventListener("drop", function (event) {
    event.preventDefault();
    dragDepth = 0;
    dropZone.classList.remove("dragging");
    if (event.dataTransfer) addFiles(event.dataTransfer.files);
  });

  // Emptied after each choice: a browser reports no change when the same
  // files are chosen again, so a file removed from the list could not return.
  fileInput.addEventListener("change", function () {
    addFiles(fileInput.files);
    fileInput.value = "";
  });

  codeInput.addEventListener("input", function () {
    var digits = codeInput.value.replace(/[^0-9]/g, "").slice(0, 6);
    if (digits !== codeInput.value) codeInput.value = digits;
    update();
  });

  clearButton.addEventListener("click", function () {
    if (sending) return;
    files = [];
    render();
  });

  function uploadAddress(code, file) {
    return "/upload?token=" + token +
      "&code=" + encodeURIComponent(code) +
      "&name=" + encodeURIComponent(file.name);
  }

  async function sendAll(batch, code) {
    for (var i = 0; i < batch.length; i++) {
      var file = batch[i];
      showStatus("progress", "Sending " + file.name + " \u00b7 " + (i + 1) + " of " + batch.length);
      var response;
      try {
        response = await fetch(uploadAddress(code, file), {
          method: "POST",
          headers: { "Content-Type": "application/octet-stream" },
          body: file
        });
      } catch (failure) {
        var reason = failure && failure.message ? failure.message : "";
        throw new Error(reason || "The upload failed. Please try again.");
      }
      if (!response.ok) {
        var text = "";
        try { text = await response.text(); } catch (ignored) { text = ""; }
        throw new Error(text || "The upload failed. Please try again.");
      }
    }
  }

  form.addEventListener("submit", async function (event) {
    event.preventDefault();
    if (sending || files.length === 0 || !codeIsComplete()) return;
    var batch = files.slice();
    var code = codeInput.value;
    setBusy(true);
    try {
      await sendAll(batch, code);
      files = [];
      fileInput.value = "";
      codeInput.value = "";
      render();
      showStatus("success", batch.length + (batch.length === 1 ? " file sent successfully." : " files sent successfully."));
    } catch (failure) {
      showStatus("error", failure.message);
    } finally {
      setBusy(false);
    }
  });

  render();
})();
</script>
</body>
</html>
)KVPAGE";

}  // namespace

// Returns the template with its three placeholder markers still in place: one for the logo data
// address, one for the device name and one for the token. The header's uploadPage is declared to
// take exactly these values. The QString wraps the static array instead of copying it. That works
// because the array lives for the whole program. Under Qt's implicit sharing, a caller that
// modifies the result gets its own copy first.
QString pageTemplate() {
  // The length leaves out the terminating null that std::size counts. For example, a literal u"ab"
  // has std::size 3 and yields a QString of length 2. Without the minus one, every page would end
  // with a stray null character after the closing html tag and its newline. The cast relies on
  // QChar being a single 16-bit UTF-16 code unit, the same layout as char16_t.
  return QString::fromRawData(reinterpret_cast<const QChar*>(pageTemplateText),
                              qsizetype(std::size(pageTemplateText)) - 1);
}

}  // namespace web_receive
