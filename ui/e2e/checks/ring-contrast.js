// How a control's focus ring stands out: two screenshots of the window (PNGs as base64, one
// image pixel per page pixel), the control focused from the keyboard and not, and its box when
// focused. Along each side of the box, the pixels from 4 px inside to 4 px outside it are
// compared between the two pictures: the most changed one gives the side's sample, the WCAG
// contrast ratio of the focused colour against the colour there without focus (the page, or the
// control's own fill for a ring drawn inside). The median over the sides is the answer; a
// control without a ring gives 1. A plain script run in the page, shared by the browser test
// (checks/layout.mjs) and the real-window test (tests/e2e/window_test.py); `done` receives it.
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
      for (const [x, y, dx, dy] of points) {
        let best = 1;
        for (let d = -4; d <= 4; d++) {
          const [px, py] = [x + d * dx, y + d * dy];
          if (px < 0 || py < 0 || px >= focused.width || py >= focused.height) continue;
          best = Math.max(best, ratio(luminance(focused, px, py), luminance(plain, px, py)));
        }
        samples.push(best);
      }
      samples.sort((a, b) => a - b);
      done(samples.length ? samples[Math.floor(samples.length / 2)] : 0);
    },
    () => done(-1),
  );
}
