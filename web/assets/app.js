// Live dashboard: every post arrives as a server-sent event and fills the fields in place.
// Texts are set with textContent, so nothing a station sends is read as markup.
(function () {
  'use strict';
  function start() {
    if (!document.getElementById('dashboard') || !window.EventSource) return;
    var live = document.getElementById('live');
    var source = new EventSource('/events');
    source.addEventListener('open', function () {
      live.textContent = 'Live';
      live.className = 'live on';
    });
    source.addEventListener('error', function () {
      live.textContent = 'Reconnecting...';
      live.className = 'live';
    });
    source.addEventListener('status', function (event) {
      var status;
      try { status = JSON.parse(event.data); } catch (e) { return; }
      var fields = document.querySelectorAll('[data-field]');
      for (var i = 0; i < fields.length; i++) {
        var name = fields[i].getAttribute('data-field');
        if (Object.prototype.hasOwnProperty.call(status, name)) {
          var value = status[name];
          fields[i].textContent = value === null || value === undefined ? '' : String(value);
        }
      }
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
