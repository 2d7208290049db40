/*
 * Returns JavaScript sources as views of string literals with static storage, so the views never
 * dangle. The bridge and relay work as a pair. The bridge's invoke turns args into JSON, gives the
 * call an increasing id and dispatches a 'halvex-call' event carrying {id, cmd, args}. The relay,
 * in the bridge world, parses that event, posts {cmd, args} to the message handler and dispatches
 * 'halvex-answer' as "<id> ok|err <text>". The bridge then settles the pending promise with that
 * id. The drag-region and dialog scripts touch window.__HALVEX__ only when a press or dialog call
 * happens, so the bridge must be in place by then.
 */
#include "app/shell/page_scripts.h"

namespace halvex::shell {

// A call whose detail is not JSON is dropped and gets no answer. cmd and args are forced to
// strings; args is already JSON text from invoke. A rejection becomes text: a string as it is,
// else an error's message, else String(error).
std::string_view host_relay_script() {
  return R"JS((() => {
  // Runs in the shell's own script world: the message handler exists only here, so no
  // script of the page's world (nor of any other frame) reaches the shell but through this.
  const handler = window.webkit.messageHandlers.halvex;
  function rejection(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }
  const answer = (id, outcome, text) =>
    document.dispatchEvent(new CustomEvent('halvex-answer', { detail: `${id} ${outcome} ${text}` }));
  document.addEventListener('halvex-call', (event) => {
    let call;
    try {
      call = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    handler.postMessage({ cmd: String(call.cmd), args: String(call.args) }).then(
      (text) => answer(call.id, 'ok', text),
      (error) => answer(call.id, 'err', rejection(error)));
  });
})();
)JS";
}

// The early return keeps a second run from redefining the non-configurable properties. An answer
// is split at its first two spaces only, so the body may hold spaces: "3 err no such file" rejects
// call 3 with "no such file". Unknown ids are ignored. Receiving-function ids are random 32-bit
// values, drawn again while taken. A once-callback removes itself before it runs. invoke sends {}
// for undefined or null args, rejects with the message when args cannot be stringified, and
// JSON-parses each ok answer.
std::string_view host_bridge_script() {
  return R"JS((() => {
  if (window.__HALVEX__) return;
  const callbacks = new Map();
  // Calls go to the shell's relay as events on the document, answers come back the same way
  // ("<id> ok|err <text>"): the answer text is not parsed twice.
  const pending = new Map();
  let lastCall = 0;
  document.addEventListener('halvex-answer', (event) => {
    const text = String(event.detail);
    const first = text.indexOf(' ');
    const second = text.indexOf(' ', first + 1);
    const id = Number(text.slice(0, first));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const body = text.slice(second + 1);
    if (text.slice(first + 1, second) === 'ok') call.resolve(body);
    else call.reject(body);
  });
  function post(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = ++lastCall;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent('halvex-call', { detail: JSON.stringify({ id, cmd, args }) }));
    });
  }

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
  function invoke(cmd, args = {}, options) {
    let body;
    try {
      body = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(e && typeof e.message === 'string' ? e.message : String(e));
    }
    return post(String(cmd), body).then((answer) => JSON.parse(answer));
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

// Only a primary-button press on an element that itself carries the attribute counts, because
// e.target is checked and not its ancestors; the value 'false' opts out. e.detail is the click
// count, so the second press of a double click toggles maximize. The press is kept from the page's
// other listeners, and errors are swallowed.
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

// alert returns at once and discards the result and any error. confirm returns a promise that is
// true when invoke's JSON-parsed answer equals 'Ok'.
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
