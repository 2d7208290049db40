// Shown only when the interface build output is missing: proves the bridge works.
const root = document.getElementById('root');
window.__HALVEX__
  .invoke('app_info', {})
  .then((info) => (root.textContent = `Halvex ${info.version} (${info.platform}): interface not built`))
  .catch((e) => (root.textContent = `app_info failed: ${e}`));
