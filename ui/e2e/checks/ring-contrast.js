// How a control's focus ring stands out from the page: two screenshots of the window (PNGs as
// base64, one image pixel per page pixel), the control focused from the keyboard and not, and
// its box when focused. Along each side of the box, the ring is found as the pixels within 4 px
// of the box's edge that focus changed; its colour is compared with what lies 3 px outside its
// outer edge (the page, or a ring drawn inside the control against the control's edge). The
// median WCAG contrast ratio over the sides is the answer; a control without a ring gives 1. A
// plain script run in the page, shared by the browser test (checks/layout.mjs) and the
// real-window test (tests/e2e/window_test.py); `done` receives it.
function ringContrast(focusedPng, plainPng, box, done) {
  const load = (png) =>
    new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        resolve(context.getImageData(0, 0, image.width, image.height));
      };
      image.onerror = reject;
      image.src = `data:image/png;base64,${png}`;
    });
  const luminance = (image, x, y) => {
    const at = (y * image.width + x) * 4;
    const [r, g, b] = [0, 1, 2].map((k) => {
      const v = image.data[at + k] / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  Promise.all([load(focusedPng), load(plainPng)]).then(
    ([focused, plain]) => {
      const left = Math.floor(box.left);
      const top = Math.floor(box.top);
      const right = Math.ceil(box.right) - 1;
      const bottom = Math.ceil(box.bottom) - 1;
      const points = []; // a point on a side, and the outward direction
      for (let x = left + 4; x <= right - 4; x += 3) points.push([x, top, 0, -1], [x, bottom, 0, 1]);
      for (let y = top + 4; y <= bottom - 4; y += 3) points.push([left, y, -1, 0], [right, y, 1, 0]);
      const samples = [];
      const inside = (px, py) => px >= 0 && py >= 0 && px < focused.width && py < focused.height;
      for (const [x, y, dx, dy] of points) {
        const at = (d) => [x + d * dx, y + d * dy];
        // The ring's outer edge: the outermost pixel that focus changed.
        let edge = null;
        for (let d = 4; d >= -4 && edge === null; d--) {
          const [px, py] = at(d);
          if (inside(px, py) && ratio(luminance(focused, px, py), luminance(plain, px, py)) >= 1.5) edge = d;
        }
        const [ox, oy] = at((edge ?? 0) + 3);
        if (edge === null || !inside(ox, oy)) {
          samples.push(1);
          continue;
        }
        // The ring (up to 3 px of it) against what lies just outside it.
        const around = luminance(focused, ox, oy);
        let best = 1;
        for (let d = edge; d > edge - 3; d--) best = Math.max(best, ratio(luminance(focused, ...at(d)), around));
        samples.push(best);
      }
      samples.sort((a, b) => a - b);
      done(samples.length ? samples[Math.floor(samples.length / 2)] : 0);
    },
    () => done(-1),
  );
}
