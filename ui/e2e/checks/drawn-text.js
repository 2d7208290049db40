// The text a path element draws, as laid out: a character counts when its glyph lies inside every
// clipping box up to the element, out of the way of the ellipsis a cut part draws at the side
// where it overflows; each run of characters not drawn gives one "…". A plain script run in the
// page, shared by the browser test (checks/words.mjs) and the real-window test
// (tests/e2e/window_test.py).
function drawnText(path) {
  const clips = (node) => {
    const boxes = [];
    for (let box = node.parentElement; box; box = box === path ? null : box.parentElement) {
      if (box === node.parentElement || getComputedStyle(box).overflowX !== "visible") boxes.push(box);
    }
    return boxes;
  };
  const walker = document.createTreeWalker(path, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let text = "";
  let hidden = false;
  while (walker.nextNode()) {
    const node = walker.currentNode;
    const part = node.parentElement;
    const style = getComputedStyle(part);
    const cut = part.scrollWidth > part.clientWidth;
    const context = document.createElement("canvas").getContext("2d");
    context.font = style.font;
    const ellipsis = cut ? context.measureText("…").width : 0;
    const boxes = clips(node).map((box) => box.getBoundingClientRect());
    const own = part.getBoundingClientRect();
    // The ellipsis stands where the text runs out of its box: at the end, or at the start of a
    // part laid out right to left.
    const rtl = style.direction === "rtl";
    for (let i = 0; i < node.data.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const glyph = range.getBoundingClientRect();
      const left = rtl ? own.left + ellipsis : own.left;
      const right = rtl ? own.right : own.right - ellipsis;
      // WebKit lays out the characters an ellipsis stands for with no width, inside the box.
      const drawn =
        glyph.width > 0.5 &&
        glyph.left >= left - 0.5 &&
        glyph.right <= right + 0.5 &&
        boxes.every((box) => glyph.left >= box.left - 0.5 && glyph.right <= box.right + 0.5);
      if (drawn) text += node.data[i];
      else if (!hidden) text += "…";
      hidden = !drawn;
    }
  }
  return text;
}
