// The stand-in of the business-intelligence client script for the report viewer (its tests and
// scripts/run). It keeps the last embed configuration, embeds one frame per report, which shows
// the report's address, and raises "loaded". The first embed starts the page's embedding once
// more, as a second embed in the same page would; each embed then writes how many reports the
// container holds.
(function () {
  var models = {
    TokenType: { Embed: 1 },
    Permissions: { Read: 0, All: 7 },
    LayoutType: { Custom: 2 },
    DisplayOption: { ActualSize: 2 },
    BackgroundType: { Transparent: 1 },
  };
  var embeds = 0;
  window["powerbi-client"] = { models: models };
  window.powerbi = {
    reset: function (container) {
      while (container.firstChild) container.removeChild(container.firstChild);
    },
    embed: function (container, config) {
      embeds += 1;
      window.lastEmbedConfig = config;
      var frame = document.createElement("iframe");
      frame.className = "report";
      // What a person running the client against the fixture sees in place of a report.
      var note = document.createElement("p");
      note.textContent = "Stand-in report: " + config.embedUrl;
      frame.style.cssText = "width:100%;height:100%;border:0";
      frame.srcdoc = "<body style='font-family:sans-serif;word-break:break-all'>" + note.outerHTML + "</body>";
      container.appendChild(frame);
      var handlers = {};
      setTimeout(function () {
        console.log("Reports in container: " + container.querySelectorAll("iframe.report").length);
        console.log("Embedded with token " + config.accessToken);
        if (handlers.loaded) handlers.loaded({});
        if (embeds === 1) window.dispatchEvent(new Event("load"));
      }, 0);
      return {
        on: function (name, handler) {
          handlers[name] = handler;
        },
      };
    },
  };
})();
