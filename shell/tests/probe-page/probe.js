// Test page for the desktop tests: counts its runs in local storage, calls native commands, tries to leave the
// application's page in every way a page can, and reports what it saw to the test's loopback listener.
const report = (body) =>
  fetch('http://127.0.0.1:47311/report', { method: 'POST', mode: 'no-cors', body: JSON.stringify(body) });

const key = 'orbitcast.probe.runs';
const before = localStorage.getItem(key);
const runs = Number(before ?? '0') + 1;
localStorage.setItem(key, String(runs));

const call = async (command) => {
  try {
    return { value: await window.__ORBITCAST__.invoke(command) };
  } catch (error) {
    return { error: String(error && error.message ? error.message : error) };
  }
};
const answers = {};
for (const command of ['app:version', 'app:name', 'window:title', 'window:is-maximized', 'shell:spawn', 'shell:open',
  'window:close', 'fs:read-file', 'tray:new']) {
  answers[command] = await call(command);
}
answers['window:toggle-maximize'] = await call('window:toggle-maximize');
await new Promise((resolve) => setTimeout(resolve, 1000));
const restored = { maximized: await call('window:is-maximized'), size: await call('window:inner-size') };

document.getElementById('external').click();
document.getElementById('mail').click();
const opened = window.open('https://example.com/', '_blank');
location.href = 'https://example.com/';
await new Promise((resolve) => setTimeout(resolve, 1000));

await report({
  before,
  runs,
  origin: location.origin,
  href: location.href,
  secure: isSecureContext,
  uuid: typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : null,
  answers,
  restored,
  opened: opened !== null,
});
