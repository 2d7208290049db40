#include "app/shell/page_scripts.h"

namespace halvex::shell {

std::string_view host_bridge_script() {
  return R"JS((() => {
  if (window.__HALVEX__) return;
  const handler = window.webkit.messageHandlers.halvex;
  const callbacks = new Map();

  function newId() {
    const ids = new Uint32Array(1);
    do {
      crypto.getRandomValues(ids);
    } while (callbacks.has(ids[0]));
    return ids[0];
  }
  function transformCallback(fn, once = false) {
    const id = newId();
    callbacks.set(id, (payload) => {
      if (once) callbacks.delete(id);
      return fn && fn(payload);
    });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, payload) {
    const fn = callbacks.get(id);
    if (fn) fn(payload);
    else console.warn(`[Halvex] no receiving function with id ${id}; the delivery is dropped`);
  }
  function rejection(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }
  function invoke(cmd, args = {}, options) {
    let body;
    try {
      body = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(rejection(e));
    }
    return handler.postMessage({ cmd: String(cmd), args: body }).then(
      (answer) => JSON.parse(answer),
      (error) => { throw rejection(error); });
  }

  Object.defineProperty(window, '__HALVEX__', {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      runCallback,
      callbacks,
      metadata: {
        currentWindow: { label: 'main' },
        currentWebview: { windowLabel: 'main', label: 'main' },
      },
    }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__HALVEX_EVENT_PLUGIN_INTERNALS__', {
    value: Object.freeze({ unregisterListener: (event, eventId) => unregisterCallback(eventId) }),
    writable: false,
    configurable: false,
  });
})();
)JS";
}

std::string_view drag_region_script() {
  return R"JS((() => {
  const ATTR = 'data-halvex-drag-region';
  document.addEventListener('mousedown', (e) => {
    const el = e.target;
    if (e.button !== 0 || !(el instanceof Element) || !el.hasAttribute(ATTR)) return;
    if (el.getAttribute(ATTR) === 'false') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    window.__HALVEX__.invoke(cmd, { label: 'main' }).catch(() => {});
  });
})();
)JS";
}

std::string_view dialog_script() {
  return R"JS((() => {
  const send = (args) => window.__HALVEX__.invoke('plugin:dialog|message', args);
  window.alert = (message) => {
    send({ message: String(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    send({ message: String(message), buttons: 'OkCancel' }).then((answer) => answer === 'Ok');
})();
)JS";
}

}  // namespace halvex::shell
