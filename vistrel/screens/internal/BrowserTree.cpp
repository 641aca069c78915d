#include "vistrel/screens/internal/BrowserTree.h"

namespace vistrel::screens::internal {

const char* const kBrowserTreeScript = R"JS(
var vw = window.innerWidth, vh = window.innerHeight;
var ours = {x: 1, y: 1, width: 1, height: 1, bounds: 1, left: 1, top: 1, right: 1, bottom: 1,
            visible: 1, enable: 1, selected: 1, accessible: 1, index: 1, depth: 1, nid: 1,
            childcount: 1, label: 1, value: 1};
var skipped = {script: 1, style: 1, noscript: 1, template: 1};
var interactive = {a: 1, button: 1, input: 1, select: 1, textarea: 1, option: 1, summary: 1,
                   label: 1};
function clean(s) {
  var r = '';
  for (var ch of String(s)) {
    var c = ch.codePointAt(0);
    if ((c < 0x20 && c !== 9 && c !== 10 && c !== 13) || (c >= 0xD800 && c <= 0xDFFF) ||
        c === 0xFFFE || c === 0xFFFF) continue;
    r += ch === '&' ? '&amp;' : ch === '<' ? '&lt;' : ch === '>' ? '&gt;' : ch === '"' ? '&quot;' : ch;
  }
  return r;
}
function xmlName(n) { return /^[A-Za-z_][A-Za-z0-9_.-]*$/.test(n) && !/^xml/i.test(n); }
function squeeze(t) { return String(t || '').replace(/\s+/g, ' ').trim().slice(0, 200); }
function accessibleName(e, tag) {
  var a = e.getAttribute('aria-label');
  if (a) return squeeze(a);
  var by = e.getAttribute('aria-labelledby');
  if (by) {
    var parts = by.split(/\s+/).map(function (id) {
      var l = document.getElementById(id); return l ? l.textContent : '';
    });
    if (squeeze(parts.join(' '))) return squeeze(parts.join(' '));
  }
  if (e.labels && e.labels.length) return squeeze(e.labels[0].textContent);
  if (tag === 'img' || tag === 'area' || (tag === 'input' && e.type === 'image')) {
    if (e.getAttribute('alt')) return squeeze(e.getAttribute('alt'));
  }
  if (tag === 'input' || tag === 'textarea') {
    if (e.type === 'button' || e.type === 'submit' || e.type === 'reset') return squeeze(e.value);
    return squeeze(e.getAttribute('placeholder') || e.getAttribute('title'));
  }
  if (interactive[tag] || e.getAttribute('role') || e.children.length === 0) {
    var t = squeeze(e.innerText !== undefined ? e.innerText : e.textContent);
    if (t) return t;
  }
  return squeeze(e.getAttribute('title'));
}
function shown(e, r) {
  if (!(r.width > 0 && r.height > 0)) return false;
  if (r.right <= 0 || r.bottom <= 0 || r.left >= vw || r.top >= vh) return false;
  if (e.checkVisibility) {
    return e.checkVisibility({opacityProperty: true, visibilityProperty: true});
  }
  var s = getComputedStyle(e);
  return s.visibility !== 'hidden' && s.display !== 'none' && s.opacity !== '0';
}
var out = [];
function walk(e, depth, index) {
  var tag = e.localName || 'element';
  var name = xmlName(tag) ? tag : 'element';
  var r = e.getBoundingClientRect();
  var x = Math.round(r.left), y = Math.round(r.top);
  var w = Math.round(r.right) - x, h = Math.round(r.bottom) - y;
  var own = {};
  out.push('<', name);
  if (name !== tag) out.push(' html-tag="', clean(tag), '"');
  for (var i = 0; i < e.attributes.length; ++i) {
    var at = e.attributes[i], key = at.name.toLowerCase();
    if (!xmlName(key)) continue;
    if (ours[key]) key = 'html-' + key;
    if (own[key]) continue;
    own[key] = 1;
    out.push(' ', key, '="', clean(at.value), '"');
  }
  var label = accessibleName(e, tag);
  var editable = typeof e.value === 'string' && (tag === 'input' || tag === 'textarea' ||
                                                  tag === 'select');
  var disabled = e.matches(':disabled') || e.getAttribute('aria-disabled') === 'true';
  var selected = e.selected === true || e.checked === true ||
                 e.getAttribute('aria-selected') === 'true' || e.getAttribute('aria-checked') === 'true';
  var reachable = !!label || !!interactive[tag] || e.hasAttribute('role') || e.hasAttribute('tabindex');
  if (!own.name && label) out.push(' name="', clean(label), '"');
  if (!own.type) out.push(' type="', clean(tag), '"');
  if (editable) out.push(' value="', clean(e.value), '"');
  out.push(' label="', clean(label), '" x="', x, '" y="', y, '" width="', w, '" height="', h,
           '" bounds="[', x, ',', y, '][', x + w, ',', y + h, ']" visible="', shown(e, r),
           '" enable="', !disabled, '" selected="', selected, '" accessible="', reachable,
           '" index="', index, '" depth="', depth, '">');
  var n = 0;
  for (var c = e.firstChild; c; c = c.nextSibling) {
    if (c.nodeType === 1) {
      if (!skipped[c.localName]) walk(c, depth + 1, n++);
    } else if (c.nodeType === 3 && c.data) {
      out.push(clean(c.data));
    }
  }
  out.push('</', name, '>');
}
walk(document.documentElement, 0, 0);
return out.join('');
)JS";

}  // namespace vistrel::screens::internal
