// Puts the stored theme (or the system's) on the page before its first paint, as the interface
// does once it runs, so that the start screen is drawn in its final colours from the start.
(function () {
  var choice = null;
  try {
    choice = window.localStorage.getItem("heroui-theme");
  } catch (e) {
    // No storage: the system's theme.
  }
  var dark = choice === "dark" || (choice !== "light" && window.matchMedia("(prefers-color-scheme: dark)").matches);
  var theme = dark ? "dark" : "light";
  var html = document.documentElement;
  html.classList.add(theme);
  html.setAttribute("data-theme", theme);
  html.style.colorScheme = theme;
})();
