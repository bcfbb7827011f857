// Published before the page's libraries start: they read the process environment to choose their
// production build.
if (typeof window.process === "undefined") {
  window.process = { env: { NODE_ENV: "production" } };
}
