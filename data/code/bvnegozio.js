/* Page scripts of the shop: department list, picture viewer, search form,
   cart kept in the browser and order form. Needs bvconfig.js and
   bvvaluta.js loaded before it. */
(function () {
  "use strict";

  var PAROLA = "abcdefghijklmnopqrstuvwxyz0123456789\u00e0\u00e8\u00e9\u00ec\u00f2\u00f9";
  var MAX_TERMINI = 10, MAX_LUNGHEZZA = 40;

  function testo(k) {
    return (typeof BV_TESTI !== "undefined" && BV_TESTI[k]) || "";
  }
  function globale(nome, predefinito) {
    return typeof window[nome] !== "undefined" ? window[nome] : predefinito;
  }
  // The shop's code without the language suffix ("_l2" ... "_l4") that the build gives the
  // other languages: one cart for the whole shop, whichever language the customer reads.
  function codiceNegozio() {
    return typeof bvNegozio !== "undefined" ? String(bvNegozio).replace(/_l[2-4]$/, "") : "";
  }
  // The number of the page's language (1 ... 4): each cart line keeps the one it was added in, so
  // the order script prices it from that language's list.
  function linguaPagina() {
    var m = typeof bvNegozio !== "undefined" ? /_l([2-4])$/.exec(String(bvNegozio)) : null;
    return m ? Number(m[1]) : 1;
  }
  // Set once the page sends the visitor to the shop's own address (see spostaAlNegozio).
  var altrove = false;

  function chiaveCarrello() {
    return "bvcarrello:" + (codiceNegozio() || location.pathname);
  }
  function memoria() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function sessione() {
    try { return window.sessionStorage; } catch (e) { return null; }
  }

  /* ---- numbers and prices ---- */

  // The pages' separators; an empty one is what the build then writes ("." and ",").
  function separatore(nome, predefinito, vuoto) {
    var s = globale(nome, predefinito);
    return s === "" ? vuoto : s;
  }

  // A price text as the pages show it ("EUR 1.234,50") read as a number.
  function leggiPrezzo(t) {
    var sd = separatore("sepdec", ",", "."), sm = separatore("sepmigl", ".", ",");
    t = String(t || "").replace(/^[^0-9]*/, "").replace(/[^0-9]*$/, "");
    if (!t) return 0;
    t = t.split(sm).join("").split(sd).join(".");
    var n = parseFloat(t.replace(/[^0-9.]/g, ""));
    return isNaN(n) ? 0 : n;
  }

  function formatta(n, secondaria) {
    var dec = secondaria ? globale("PutDec2", 1) : globale("PutDec", 1);
    var simbolo = secondaria ? globale("valuta2", "") : globale("valuta", "");
    var s = Math.abs(n).toFixed(dec ? 2 : 0).split(".");
    var intera = s[0].replace(/\B(?=(\d{3})+(?!\d))/g, separatore("sepmigl", ".", ","));
    var t = intera + (s.length > 1 ? separatore("sepdec", ",", ".") + s[1] : "");
    return (n < 0 ? "-" : "") + simbolo + t;
  }

  function inSecondaria(n) {
    return formatta(n / (parseFloat(globale("exch", 1)) || 1), true);
  }

  function conCambio(n) {
    var t = formatta(n, false);
    if (Number(globale("SecVal", 0)) === 1) t += " (" + inSecondaria(n) + ")";
    return t;
  }

  /* ---- cart ---- */

  // Quantities and prices are numbers, whatever an older page kept (a quantity stored as text
  // would be joined, not added).
  function quantita(q) {
    return Math.max(1, Math.min(999, parseInt(q, 10) || 1));
  }
  // What the cart shows and what its form posts are made from these very values: texts as
  // texts, the price in whole cents and the VAT rate in hundredths, as the form writes them.
  function testoRiga(t) {
    return typeof t === "string" ? t : typeof t === "number" && isFinite(t) ? String(t) : "";
  }
  function centesimi(n) {
    n = Number(n);
    return isFinite(n) ? Math.round(n * 100) / 100 || 0 : 0;
  }
  function rigaNormale(r) {
    r.chiave = testoRiga(r.chiave);
    r.codice = testoRiga(r.codice);
    r.titolo = testoRiga(r.titolo);
    r.varianti = testoRiga(r.varianti);
    if (typeof r.id !== "string") r.id = r.codice + "|" + r.titolo + "|" + r.varianti;
    r.qta = quantita(r.qta);
    r.prezzo = centesimi(r.prezzo);
    r.iva = Math.max(0, centesimi(r.iva));
    if (r.lingua !== undefined && !/^[1-4]$/.test(String(r.lingua))) delete r.lingua;
    return r;
  }
  function leggiRighe(m, chiave) {
    var c = null;
    try { c = JSON.parse(m.getItem(chiave) || "[]"); } catch (e) { c = null; }
    if (!Array.isArray(c)) return [];
    return c.filter(function (r) { return r && typeof r === "object" && !Array.isArray(r); }).map(rigaNormale);
  }

  // The site code the build gives an address (CodiceSito): the sum of i times the Windows-1252
  // code of the i-th character, in upper-case hexadecimal; null past 32 bits.
  var CP1252 = {
    0x20AC: 0x80, 0x201A: 0x82, 0x0192: 0x83, 0x201E: 0x84, 0x2026: 0x85, 0x2020: 0x86, 0x2021: 0x87,
    0x02C6: 0x88, 0x2030: 0x89, 0x0160: 0x8A, 0x2039: 0x8B, 0x0152: 0x8C, 0x017D: 0x8E, 0x2018: 0x91,
    0x2019: 0x92, 0x201C: 0x93, 0x201D: 0x94, 0x2022: 0x95, 0x2013: 0x96, 0x2014: 0x97, 0x02DC: 0x98,
    0x2122: 0x99, 0x0161: 0x9A, 0x203A: 0x9B, 0x0153: 0x9C, 0x017E: 0x9E, 0x0178: 0x9F
  };
  function codiceDi(t) {
    var somma = 0;
    for (var i = 0; i < t.length; i++) {
      var c = t.charCodeAt(i);
      somma += (i + 1) * (c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? c : CP1252[c] || 63);
      if (somma > 0x7FFFFFFF) return null;
    }
    return somma.toString(16).toUpperCase();
  }
  // The codes the same shop's carts were kept under before: its address by the other scheme
  // (a shop moved from http to https, or one served by both) and with the host in the letters
  // it was typed in (codes once followed them).
  function codiciPrecedenti() {
    var m = /^(https?):\/\/([^\/]*)(.*)$/i.exec(typeof bvIndirizzo !== "undefined" ? String(bvIndirizzo) : "");
    if (!m) return [];
    var percorso = m[3];
    try { percorso = decodeURIComponent(percorso); } catch (e) { /* kept as written */ }
    var codici = [], attuale = codiceNegozio();
    [m[2], m[2].toLowerCase()].forEach(function (host) {
      ["", "https://"].forEach(function (schema) {
        var c = codiceDi(schema + host + percorso);
        if (c && c !== attuale && codici.indexOf(c) < 0) codici.push(c);
      });
    });
    return codici;
  }

  // Earlier pages kept one cart per language, under the code with its suffix, and the same shop
  // may have kept one under another code (codiciPrecedenti): their lines join the shop's cart
  // once, so an update of the site loses no customer's cart.
  var recuperati = false;
  function recuperaCarrelliLingua(m) {
    recuperati = true;
    var codice = codiceNegozio();
    if (!codice) return;
    var c = null, vecchie = [];
    var nomi = [];
    for (var n = 2; n <= 4; n++) nomi.push([codice + "_l" + n, n]);
    codiciPrecedenti().forEach(function (altro) {
      nomi.push([altro, 0]);
      for (var n = 2; n <= 4; n++) nomi.push([altro + "_l" + n, n]);
    });
    nomi.forEach(function (nome) {
      var vecchia = "bvcarrello:" + nome[0], n = nome[1];
      if (m.getItem(vecchia) === null) return;
      if (!c) c = leggiRighe(m, chiaveCarrello());
      leggiRighe(m, vecchia).forEach(function (r) {
        if (!r || typeof r.id !== "string") return;
        if (!r.lingua && n) r.lingua = n;
        var gia = c.filter(function (x) { return x.id === r.id; })[0];
        if (gia) gia.qta = quantita(gia.qta + r.qta);
        else c.push(r);
      });
      vecchie.push(vecchia);
    });
    if (!c) return;
    m.setItem(chiaveCarrello(), JSON.stringify(c));
    vecchie.forEach(function (k) { m.removeItem(k); });
  }

  function carrello() {
    var m = memoria();
    if (!m) return [];
    if (!recuperati) {
      try { recuperaCarrelliLingua(m); } catch (e) { /* a full store keeps the old cart */ }
    }
    return leggiRighe(m, chiaveCarrello());
  }
  function salvaCarrello(c) {
    var m = memoria();
    if (m) m.setItem(chiaveCarrello(), JSON.stringify(c));
    aggiornaContatore();
  }
  // What the order script takes (bvorder.pl): the cart never sends an order it would refuse
  // for its size. Room is kept for the customer's fields and note, as long as the form lets
  // them be.
  var MAX_RIGHE = 500, MAX_CODICE = 1000, MAX_TITOLO = 2000, MAX_VARIANTI = 4000;
  var MAX_CORPO = 2097152, RISERVA_CLIENTE = 65536;
  // The most bytes a text can take in the posted form: each character percent-encoded in UTF-8.
  function byteInviati(t) {
    t = String(t == null ? "" : t);
    var n = 0;
    for (var i = 0; i < t.length; i++) {
      var c = t.charCodeAt(i);
      n += c < 0x80 ? 3 : c < 0x800 ? 6 : 9;
    }
    return n;
  }
  // A line's fields (names with the largest line number, the quantity at its widest).
  function byteRiga(r) {
    return 8 * 20 + byteInviati(r.chiave) + byteInviati(r.codice) + byteInviati(r.titolo) +
      byteInviati(r.varianti) + 3 * (3 + 12 + 6 + 1);
  }
  function rigaAmmessa(r) {
    function lunga(t, max) { return String(t || "").replace(/^\s+|\s+$/g, "").length > max; }
    return !lunga(r.codice, MAX_CODICE) && !lunga(r.titolo, MAX_TITOLO) && !lunga(r.varianti, MAX_VARIANTI);
  }
  function carrelloAmmesso(c) {
    var byte = RISERVA_CLIENTE;
    for (var i = 0; i < c.length; i++) {
      if (!rigaAmmessa(c[i])) return false;
      byte += byteRiga(c[i]);
    }
    return c.length <= MAX_RIGHE && byte <= MAX_CORPO;
  }

  /* ---- the shop's own address ---- */

  // One cart, one shop: the browser keeps the cart for the page's scheme and host, the order
  // form posts to the shop's own address, and its thank-you page empties the cart of that
  // scheme and host alone. A page reached by another scheme or host name (an old http link, the
  // name without "www.") goes once to the same page at the shop's own address, taking its cart
  // along in the address's fragment (never sent to a server). When the host sends the visitor
  // back (it serves the shop by another scheme or name than the settings give), the page stays
  // where it is, works there and says so in one line: never a second move. A page opened from a
  // file (the offline catalogue) stays where it is, as does one that this very machine serves
  // for a shop that lives elsewhere (a preview).
  var SEGNO_SPOSTA = "#bvsposta=";
  var RITORNO_MS = 60000;
  var indirizzoDiverso = null;
  function suQuestaMacchina(host) {
    return /^(localhost|127(\.[0-9]{1,3}){3}|\[::1\])$/i.test(host);
  }
  function senzaWww(host) {
    return String(host).toLowerCase().replace(/^www\./, "");
  }
  // What a page that moved the visitor here left in the fragment, taken out of the address at
  // once (the fragment the page had comes back); null without it.
  function arrivoDaSpostamento() {
    if (location.hash.indexOf(SEGNO_SPOSTA) !== 0) return null;
    var d = null;
    try { d = JSON.parse(decodeURIComponent(location.hash.substring(SEGNO_SPOSTA.length))); } catch (e) { d = null; }
    var frammento = d && typeof d.h === "string" && /^(#|$)/.test(d.h) ? d.h : "";
    try { history.replaceState(history.state, "", location.pathname + location.search + frammento); } catch (e) { /* kept */ }
    return d && typeof d === "object" ? d : {};
  }
  // A cart line as the cart writes it, rebuilt from what another page sent: only its own fields,
  // of their own types.
  function rigaPulita(r) {
    if (!r || typeof r !== "object" || typeof r.id !== "string") return null;
    var testi = ["chiave", "codice", "titolo", "varianti"], p = { id: r.id };
    for (var i = 0; i < testi.length; i++) {
      if (r[testi[i]] !== undefined && typeof r[testi[i]] !== "string") return null;
      p[testi[i]] = r[testi[i]] || "";
    }
    p.qta = quantita(r.qta);
    p.prezzo = Math.max(0, Number(r.prezzo) || 0);
    p.iva = Math.max(0, Number(r.iva) || 0);
    if (/^[1-4]$/.test(String(r.lingua))) p.lingua = Number(r.lingua);
    return p;
  }
  // The address that takes the visitor to the shop's own carries the cart, but a link anyone
  // can write carries one just as well: the cart joins only when this browser's leaving page
  // wrote, just before, a cookie (the one store that the other scheme and the name with or
  // without "www." share with this page) holding a one-time token and the print of that very
  // cart. A cookie holds a few kilobytes and goes with every request, so the cart itself stays
  // in the address.
  var PASSAGGIO_S = 300;
  // One cookie per move, named by the token's start: moves from two windows at once both arrive.
  function nomePassaggio(t) {
    return "bvsposta_" + codiceNegozio() + "_" + String(t).substring(0, 8);
  }
  function gettone() {
    var a = new Uint8Array(16), t = "";
    try { window.crypto.getRandomValues(a); } catch (e) { return null; }
    for (var i = 0; i < a.length; i++) t += (a[i] < 16 ? "0" : "") + a[i].toString(16);
    return t;
  }
  // A print of a text (64 bits); the token, not the print, is what no stranger can know.
  function impronta(t) {
    var h1 = 0xdeadbeef, h2 = 0x41c6ce57;
    for (var i = 0; i < t.length; i++) {
      var c = t.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
    }
    h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
    return ("0000000" + (h2 >>> 0).toString(16)).slice(-8) + ("0000000" + (h1 >>> 0).toString(16)).slice(-8);
  }
  // Written for another host name (with or without "www."), the cookie is the bare name's, which
  // both see; for the same name by the other scheme, the host's alone.
  function scriviPassaggio(t, valore, verso, eta) {
    var dominio = verso !== location.hostname ? "; domain=" + senzaWww(location.hostname) : "";
    document.cookie = nomePassaggio(t) + "=" + valore + "; path=/; max-age=" + eta + "; samesite=lax" + dominio;
  }
  function lasciaPassaggio(righe, verso) {
    var t = gettone();
    if (!t) return null;
    try { scriviPassaggio(t, t + "." + impronta(JSON.stringify(righe)), verso, PASSAGGIO_S); } catch (e) { return null; }
    return document.cookie.indexOf(nomePassaggio(t) + "=" + t) >= 0 ? t : null;
  }
  // Read once: whatever it holds, the cookie is gone after the arrival.
  function prendiPassaggio(arrivo) {
    var t = typeof arrivo.t === "string" && /^[0-9a-f]{32}$/.test(arrivo.t) ? arrivo.t : null;
    if (!t) return [];
    var valori = [], nome = nomePassaggio(t) + "=";
    String(document.cookie || "").split(/;\s*/).forEach(function (c) {
      if (c.indexOf(nome) === 0) valori.push(c.substring(nome.length));
    });
    if (valori.length) {
      try {
        scriviPassaggio(t, "", location.hostname, 0);
        if (/\./.test(location.hostname) && !/^[0-9.]+$/.test(location.hostname))
          scriviPassaggio(t, "", "", 0);
      } catch (e) { /* it expires by itself */ }
    }
    return valori;
  }
  function passaggioValido(arrivo, valori) {
    if (!valori.length || !Array.isArray(arrivo.c)) return false;
    var atteso = arrivo.t + "." + impronta(JSON.stringify(arrivo.c));
    return valori.indexOf(atteso) >= 0;
  }

  // Lines joined to this page's cart: those it does not hold already. Nothing joins a cart it
  // would make too large.
  function unisciAlCarrello(righe) {
    if (!Array.isArray(righe) || !righe.length) return;
    var c = carrello(), ids = c.map(function (r) { return r.id; });
    righe.map(rigaPulita).forEach(function (r) {
      if (r && ids.indexOf(r.id) < 0) { c.push(r); ids.push(r.id); }
    });
    if (carrelloAmmesso(c)) {
      try { salvaCarrello(c); } catch (e) { /* a full store keeps the cart it had */ }
    }
  }
  function spostaAlNegozio() {
    var negozio = null;
    var arrivo = /^https?:$/.test(location.protocol) ? arrivoDaSpostamento() : null;
    try { negozio = new URL(typeof bvIndirizzo !== "undefined" ? String(bvIndirizzo) : ""); } catch (e) { negozio = null; }
    if (!negozio || !/^https?:$/.test(negozio.protocol) || !negozio.host || !/^https?:$/.test(location.protocol) ||
        (suQuestaMacchina(location.hostname) && !suQuestaMacchina(negozio.hostname))) return false;
    var m = memoria(), s = sessione(), codice = codiceNegozio();
    var chiaveCopia = "bvsposta:" + (codice || location.pathname), chiaveResta = "bvresta:" + negozio.origin;
    if (negozio.origin === location.origin) {
      // Moved here: the cart of the page before joins this one, when it is this shop's and
      // comes from the same host by its other scheme or name.
      var da = null;
      try { da = arrivo && typeof arrivo.da === "string" ? new URL(arrivo.da) : null; } catch (e) { da = null; }
      var rinvio = null;
      try { rinvio = document.referrer ? new URL(document.referrer).origin : null; } catch (e) { rinvio = null; }
      var passaggio = arrivo ? prendiPassaggio(arrivo) : [];
      if (da && arrivo.k === codice && senzaWww(da.hostname) === senzaWww(location.hostname) &&
          (!rinvio || rinvio === da.origin) && passaggioValido(arrivo, passaggio)) unisciAlCarrello(arrivo.c);
      return false;
    }
    var copia = null;
    try { copia = s && JSON.parse(s.getItem(chiaveCopia) || "null"); } catch (e) { copia = null; }
    var recente = !!copia && Date.now() - Number(copia.t) < RITORNO_MS;
    if (arrivo || recente || (s && s.getItem(chiaveResta) === "1")) {
      // Sent back here: the page works where it is, with the cart it had.
      if (arrivo) prendiPassaggio(arrivo);
      try { if (s) { s.setItem(chiaveResta, "1"); s.removeItem(chiaveCopia); } } catch (e) { /* kept */ }
      if (recente && Array.isArray(copia.c)) unisciAlCarrello(copia.c);
      indirizzoDiverso = { negozio: negozio.origin, qui: location.origin };
      return false;
    }
    var righe = carrello();
    var dati = { h: location.hash, k: codice, da: location.origin, c: righe };
    var destinazione = negozio.origin + location.pathname + location.search + SEGNO_SPOSTA;
    var indirizzo = destinazione + encodeURIComponent(JSON.stringify(dati));
    if (indirizzo.length > 1500000) {
      // A cart too large for an address stays here for the customer's return.
      dati.c = [];
      indirizzo = destinazione + encodeURIComponent(JSON.stringify(dati));
    } else if (righe.length && m && s) {
      // The cart goes with the visitor; should the host send them back, it is found here again.
      // Without the cookie the arriving page trusts, it stays here.
      var t = senzaWww(location.hostname) === senzaWww(negozio.hostname) ? lasciaPassaggio(righe, negozio.hostname) : null;
      try {
        if (!t) throw new Error("passaggio");
        dati.t = t;
        indirizzo = destinazione + encodeURIComponent(JSON.stringify(dati));
        s.setItem(chiaveCopia, JSON.stringify({ t: Date.now(), c: righe }));
        m.removeItem(chiaveCarrello());
      } catch (e) { dati.c = []; delete dati.t; indirizzo = destinazione + encodeURIComponent(JSON.stringify(dati)); }
    }
    location.replace(indirizzo);
    return true;
  }

  // The line that tells the owner (and the visitor) why the page stays where it is; the forms
  // that post to the shop's address post where the page is served, which is the same host.
  function mostraIndirizzoDiverso() {
    if (!indirizzoDiverso || !document.body) return;
    var p = cella("p", "Attenzione: l'indirizzo del negozio nelle impostazioni (" + indirizzoDiverso.negozio +
      ") \u00e8 diverso da quello da cui il server lo pubblica (" + indirizzoDiverso.qui + ").", "bv-indirizzo-diverso");
    p.setAttribute("role", "note");
    p.style.cssText = "margin:0;padding:.4em .8em;background:#fff3cd;color:#5c4400;font:14px/1.4 sans-serif";
    document.body.insertBefore(p, document.body.firstChild);
    for (var i = 0; i < document.forms.length; i++) {
      var f = document.forms[i], a = f.getAttribute("action");
      if (!a) continue;
      try {
        var u = new URL(a, location.href);
        if (u.origin === indirizzoDiverso.negozio) f.action = location.origin + u.pathname + u.search;
      } catch (e) { /* left as it is */ }
    }
  }

  // Hosts seldom say how long a page may be kept, and a browser then shows a page it keeps
  // for hours without asking the server: prices and the order script of before an upload. A page
  // the browser took from its own store asks the server once whether it still serves that page
  // (a conditional request: a few hundred bytes when nothing changed) and, when the server has
  // another one, shows that in its place: once per served version, so never a loop, and not
  // over what the visitor has begun to type or a form on its way.
  function chiediSeCambiata() {
    if (!/^https?:$/.test(location.protocol) || typeof fetch !== "function" || !window.performance ||
        typeof performance.getEntriesByType !== "function") return;
    var arrivo = performance.getEntriesByType("navigation")[0];
    if (!arrivo || arrivo.type !== "navigate" || arrivo.transferSize !== 0) return;
    var s = sessione(), tenuta = new Date(document.lastModified).getTime(), scritto = false;
    if (!s || isNaN(tenuta)) return;
    var tocca = function () { scritto = true; };
    document.addEventListener("input", tocca, true);
    document.addEventListener("submit", tocca, true);
    fetch(location.href.split("#")[0], { cache: "no-cache", credentials: "same-origin" }).then(function (r) {
      var servita = Date.parse(r.headers.get("Last-Modified") || "");
      if (!r.ok || isNaN(servita) || Math.abs(servita - tenuta) < 1000 || scritto) return;
      var segno = "bvrinnovata:" + location.pathname + location.search;
      if (s.getItem(segno) === String(servita)) return;
      s.setItem(segno, String(servita));
      location.reload();
    }).catch(function () { /* the page kept is shown as it is */ });
  }

  function aggiornaContatore() {
    var n = carrello().reduce(function (s, r) { return s + r.qta; }, 0);
    var el = document.querySelectorAll(".bv-conta");
    for (var i = 0; i < el.length; i++) {
      el[i].textContent = n;
      el[i].hidden = n === 0;
    }
  }

  // The VAT in whole cents of an amount in cents at a rate in hundredths of a percent: the share
  // of a price that includes it or the tax added to one that does not, half a cent away from
  // zero. The order script computes it the same way.
  function quotaIva(importo, punti, compresa) {
    if (!(punti > 0) || !importo) return 0;
    var meno = importo < 0, den = compresa ? 10000 + punti : 10000;
    var q = Math.floor((2 * Math.abs(importo) * punti + den) / (2 * den));
    return meno ? -q : q;
  }

  // Totals of the cart: prices as shown, VAT added when they exclude it; one VAT sum per rate.
  function totali(c) {
    var lordo = 0, perAliquota = {}, iva = 0, compresa = bvIvaCompresaAttiva();
    c.forEach(function (r) {
      var imp = Math.round(r.prezzo * 100) * r.qta, punti = Math.round((r.iva || 0) * 100);
      lordo += imp;
      perAliquota[punti] = (perAliquota[punti] || 0) + imp;
    });
    Object.keys(perAliquota).forEach(function (p) { iva += quotaIva(perAliquota[p], Number(p), compresa); });
    var netto = compresa ? lordo - iva : lordo;
    return { netto: netto / 100, iva: iva / 100, totale: (netto + iva) / 100 };
  }
  function bvIvaCompresaAttiva() {
    return typeof bvIvaCompresa !== "undefined" ? bvIvaCompresa : true;
  }

  function testoDi(el, sel) {
    var x = el.querySelector(sel);
    return x ? x.textContent.replace(/\s+/g, " ").trim() : "";
  }

  // The data the build wrote for the cart beside an article or a variant list: the very strings
  // and amounts the order script's price list holds. Null in pages made without it.
  function dati(el, sel) {
    var x = el.querySelector("script[" + sel + "]");
    if (!x) return null;
    try {
      var d = JSON.parse(x.textContent);
      return d && typeof d === "object" ? d : null;
    } catch (e) { return null; }
  }
  function importo(t) {
    var n = parseFloat(t);
    return isNaN(n) ? 0 : n;
  }

  // The chosen entries of an article's variant lists, the sum of their price differences and of
  // the same differences before a discount (in cents).
  function scelte(art) {
    var voci = [], diff = 0, pieno = 0;
    var sel = art.querySelectorAll("select.bv-scelta");
    for (var i = 0; i < sel.length; i++) {
      var o = sel[i].options[sel[i].selectedIndex];
      if (!o) continue;
      voci.push((sel[i].getAttribute("data-nome") || testo("varianti")) + ": " + o.getAttribute("data-voce"));
      diff += Math.round((parseFloat(o.getAttribute("data-diff")) || 0) * 100);
      pieno += Math.round((parseFloat(o.getAttribute("data-pieno")) || 0) * 100);
    }
    return { voci: voci, diff: diff / 100, pieno: pieno };
  }

  // The article's price with the chosen variants; the price the page was built with is kept
  // aside, since the shown one follows the choice.
  function prezzoScelto(art) {
    var base = parseFloat(art.getAttribute("data-bv-prezzo"));
    if (isNaN(base)) {
      var d = dati(art, "data-bv-articolo");
      base = d ? importo(d.p) : leggiPrezzo(testoDi(art, ".bv-prezzo"));
      art.setAttribute("data-bv-prezzo", String(base));
    }
    return Math.round((base + scelte(art).diff) * 100) / 100;
  }

  // The struck price follows the choice as well: the full price of the chosen variants, the
  // struck price the page was built with plus the differences before the discount, as the build
  // wrote them.
  function listinoScelto(art) {
    var el = art.querySelector(".listino");
    if (!el || !el.textContent.trim()) return null;
    var d = dati(art, "data-bv-articolo");
    if (d) {
      if (d.l === undefined) return null;
      return (Math.round(importo(d.l) * 100) + scelte(art).pieno) / 100;
    }
    // A page made without the cart's data: before an offer the lists show the full
    // differences; under a discount the discounted ones, and the struck price is the one the
    // discount turns into the shown price.
    var base = parseFloat(art.getAttribute("data-bv-listino"));
    if (isNaN(base)) {
      base = leggiPrezzo(el.textContent);
      art.setAttribute("data-bv-listino", String(base));
    }
    var diff = Math.round(scelte(art).diff * 100), sconto = scontoArticolo(art);
    if (sconto === null) return (Math.round(base * 100) + diff) / 100;
    var pieno = Math.round(Math.abs(diff) * 10000 / (10000 - sconto));
    return (Math.round(base * 100) + (diff < 0 ? -pieno : pieno)) / 100;
  }

  // The discount of an article whose struck price is no offer's (an offer shows its badge), in
  // hundredths of a percent: the simplest percentage (whole, then tenths, as a shop types them)
  // that turns the struck price the page was built with into its price, within the rounding of
  // both amounts; null when none does (an offer's price seldom falls on one).
  function scontoArticolo(art) {
    if (art.querySelector("img[src*='bvxo_offerta']")) return null;
    var l = Math.round(parseFloat(art.getAttribute("data-bv-listino")) * 100);
    var p = Math.round(parseFloat(art.getAttribute("data-bv-prezzo")) * 100);
    if (!(l > 0 && p >= 0 && p < l)) return null;
    var mezzo = Number(globale("PutDec", 1)) ? 0.5 : 50;
    var min = (1 - (p + mezzo) / Math.max(l - mezzo, 1)) * 10000;
    var max = (1 - (p - mezzo) / (l + mezzo)) * 10000;
    for (var passo = 100; passo >= 10; passo /= 10) {
      var h = Math.ceil(min / passo - 1e-9) * passo;
      if (h <= max + 1e-9 && h > 0 && h < 10000) return h;
    }
    return null;
  }

  function mostraPrezzoScelto(art) {
    var p = prezzoScelto(art), l = listinoScelto(art);
    var prezzo = art.querySelector(".bv-prezzo"), cambio = art.querySelector(".cambio");
    if (prezzo) prezzo.textContent = formatta(p);
    if (cambio && cambio.textContent.trim()) cambio.textContent = inSecondaria(p);
    if (l !== null) {
      var listino = art.querySelector(".listino");
      var barrato = listino.querySelector("strike, s, del") || listino;
      barrato.textContent = formatta(l);
      mostraRisparmio(art, p, l);
    }
  }

  // The offer's percentage, written by the build after the offer badge, for the chosen
  // variants. A discount's percentage (written without the badge) is the same for every
  // variant and stays as it is.
  function mostraRisparmio(art, p, l) {
    var badge = art.querySelector("img[src*='bvxo_offerta']");
    var t = badge && badge.nextSibling;
    if (!t || t.nodeType !== 3 || !/^\s*-\s*[0-9]+(?:[.,][0-9]+)?%\s*$/.test(t.nodeValue)) return;
    if (!(l > 0 && p < l)) return;
    var q = Math.round((1 - p / l) * 10000) / 100;
    t.nodeValue = " - " + String(q).replace(".", separatore("sepdec", ",", ".")) + "% ";
  }

  window.BvAggiungi = function (bottone) {
    var art = bottone.closest(".bv-articolo");
    if (!art || altrove) return false;
    var varianti = scelte(art).voci;
    var campoQta = art.querySelector(".bv-qta");
    var qta = quantita(campoQta ? campoQta.value : "1");
    var d = dati(art, "data-bv-articolo");
    var ivaTesto = testoDi(art, ".bv-iva").match(/([0-9]+(?:[.,][0-9]+)?)\s*%/);
    var riga = {
      // The article's key: the order script knows the article by it, whatever the texts.
      chiave: d && /^-?[0-9]{1,19}$/.test(String(d.k)) ? String(d.k) : "",
      codice: d ? String(d.c || "") : testoDi(art, ".bv-codice"),
      titolo: d ? String(d.t || "") : testoDi(art, ".bv-titolo"),
      varianti: varianti.join(", "),
      prezzo: prezzoScelto(art),
      iva: d ? importo(d.i) : ivaTesto ? parseFloat(ivaTesto[1].replace(",", ".")) : 0,
      qta: qta,
      lingua: linguaPagina()
    };
    riga.id = riga.chiave ? "#" + riga.chiave + "|" + riga.varianti
                          : riga.codice + "|" + riga.titolo + "|" + riga.varianti;
    var c = carrello(), trovata = false;
    c.forEach(function (r) {
      if (r.id === riga.id) { r.qta = Math.min(999, r.qta + qta); trovata = true; }
    });
    if (!trovata) {
      if (!carrelloAmmesso(c.concat([riga]))) {
        avviso(testo("carrello_pieno"));
        return false;
      }
      c.push(riga);
    }
    salvaCarrello(c);
    avviso(testo("aggiunto") + (riga.titolo ? ": " + riga.titolo : ""));
    return false;
  };

  function avviso(msg) {
    var a = document.getElementById("bv-avviso");
    if (!a) {
      a = document.createElement("div");
      a.id = "bv-avviso";
      a.setAttribute("role", "status");
      document.body.appendChild(a);
    }
    a.textContent = msg;
    a.className = "visibile";
    clearTimeout(avviso.t);
    avviso.t = setTimeout(function () { a.className = ""; }, 2600);
  }

  function cella(tipo, t, classe) {
    var c = document.createElement(tipo);
    if (t !== undefined) c.textContent = t;
    if (classe) c.className = classe;
    return c;
  }

  // The customer's form is of no use until the cart holds something to order.
  function mostraModuloOrdine(pieno) {
    var f = document.getElementById("bv-ordine");
    if (!f) return;
    var parte = f.closest(".dati-cliente") || f;
    parte.hidden = !pieno;
  }

  function disegnaCarrello(box) {
    var c = carrello();
    box.textContent = "";
    mostraModuloOrdine(c.length > 0);
    if (!c.length) {
      box.appendChild(cella("p", testo("carrello_vuoto"), "bv-vuoto"));
      return;
    }
    var tab = document.createElement("table");
    tab.className = "bv-tabella-carrello";
    var th = tab.createTHead().insertRow();
    [testo("articolo"), testo("quantita"), testo("prezzo"), testo("totale"), ""].forEach(function (t) {
      th.appendChild(cella("th", t));
    });
    var corpo = tab.createTBody();
    c.forEach(function (r, i) {
      var tr = corpo.insertRow();
      var a = cella("td", undefined, "bv-c-articolo");
      a.appendChild(cella("strong", r.titolo));
      if (r.codice) a.appendChild(cella("small", testo("codice") + " " + r.codice));
      if (r.varianti) a.appendChild(cella("small", r.varianti));
      tr.appendChild(a);
      var q = cella("td", undefined, "bv-c-qta");
      var inp = document.createElement("input");
      inp.type = "number"; inp.min = "1"; inp.max = "999"; inp.value = r.qta;
      inp.setAttribute("aria-label", testo("quantita"));
      inp.addEventListener("change", function () {
        var c2 = carrello();
        if (!c2[i]) return;
        c2[i].qta = quantita(inp.value);
        salvaCarrello(c2); disegnaCarrello(box);
      });
      q.appendChild(inp);
      tr.appendChild(q);
      tr.appendChild(cella("td", formatta(r.prezzo) + (r.iva && !bvIvaCompresaAttiva() ? " + " + testo("iva") + " " + r.iva + "%" : ""), "bv-c-prezzo"));
      tr.appendChild(cella("td", formatta(Math.round(r.prezzo * 100) * r.qta / 100), "bv-c-totale"));
      var x = cella("td", undefined, "bv-c-rimuovi");
      var b = cella("button", "\u00d7");
      b.type = "button"; b.title = testo("rimuovi"); b.setAttribute("aria-label", testo("rimuovi"));
      b.addEventListener("click", function () {
        var c2 = carrello(); c2.splice(i, 1); salvaCarrello(c2); disegnaCarrello(box);
      });
      x.appendChild(b);
      tr.appendChild(x);
    });
    var t = totali(c), piede = tab.createTFoot();
    function rigaTot(nome, valore, classe) {
      var tr = piede.insertRow();
      tr.className = classe || "";
      var l = cella("th", nome); l.colSpan = 3; tr.appendChild(l);
      var v = cella("td", valore); v.colSpan = 2; tr.appendChild(v);
    }
    if (bvIvaCompresaAttiva()) {
      rigaTot(testo("totale") + " (" + testo("iva_inclusa") + ")", conCambio(t.totale), "bv-totale");
    } else {
      rigaTot(testo("imponibile"), formatta(t.netto));
      rigaTot(testo("iva"), formatta(t.iva));
      rigaTot(testo("totale"), conCambio(t.totale), "bv-totale");
    }
    box.appendChild(tab);
    var minimo = typeof bvMinimo !== "undefined" ? bvMinimo : 0;
    if (minimo > 0) {
      box.appendChild(cella("p", testo("ordine_minimo") + " " + formatta(minimo),
        t.totale < minimo ? "bv-minimo bv-avviso-minimo" : "bv-minimo"));
    }
    var svuota = cella("button", testo("svuota_carrello"), "bv-svuota");
    svuota.type = "button";
    svuota.addEventListener("click", function () { salvaCarrello([]); disegnaCarrello(box); });
    box.appendChild(svuota);
  }

  // Called where the page wants the cart shown.
  var carrelliMostrati = [];
  window.MostraCarrello = function () {
    var box = document.createElement("div");
    box.className = "bv-carrello";
    var s = document.currentScript;
    if (s && s.parentNode) s.parentNode.insertBefore(box, s);
    else document.body.appendChild(box);
    carrelliMostrati.push(box);
    disegnaCarrello(box);
    window.addEventListener("storage", function () { disegnaCarrello(box); });
  };

  /* ---- customer form ---- */

  var CAMPI = ["nome", "cognome", "azienda", "codfisc", "indirizzo", "cap", "citta",
               "provincia", "nazione", "telefono", "email", "pagamento"];

  window.CaricaDati = function () {
    var f = document.getElementById("bv-ordine");
    var m = memoria();
    if (!f || !m) return;
    var d = null;
    try { d = JSON.parse(m.getItem("bvcliente") || "null"); } catch (e) { d = null; }
    if (!d) return;
    CAMPI.forEach(function (k) {
      if (f.elements[k] && typeof d[k] === "string" && !f.elements[k].value) f.elements[k].value = d[k];
    });
    if (f.elements.ricorda) f.elements.ricorda.checked = true;
  };

  function aggiungiNascosto(f, nome, valore) {
    var i = document.createElement("input");
    i.type = "hidden"; i.name = nome; i.value = valore; i.className = "bv-riga";
    f.appendChild(i);
  }

  // Set from the moment the form goes until the page shows again: one click, one order.
  var inInvio = false;
  window.BvInviaOrdine = function (f) {
    if (inInvio || altrove) return false;
    var c = carrello();
    var vecchi = f.querySelectorAll("input.bv-riga");
    for (var i = 0; i < vecchi.length; i++) vecchi[i].parentNode.removeChild(vecchi[i]);
    if (!c.length) {
      avviso(testo("carrello_vuoto"));
      mostraModuloOrdine(false);
      return false;
    }
    if (f.checkValidity && !f.checkValidity()) {
      avviso(testo("compila_campi"));
      return false;
    }
    if (!carrelloAmmesso(c)) {
      avviso(testo("carrello_pieno"));
      return false;
    }
    var minimo = typeof bvMinimo !== "undefined" ? bvMinimo : 0;
    if (c.length && minimo > 0 && totali(c).totale < minimo) {
      avviso(testo("ordine_minimo_mancante"));
      return false;
    }
    aggiungiNascosto(f, "righe", String(c.length));
    c.forEach(function (r, i) {
      var n = i + 1;
      aggiungiNascosto(f, "art_chiave_" + n, /^-?[0-9]{1,19}$/.test(String(r.chiave)) ? String(r.chiave) : "");
      aggiungiNascosto(f, "art_codice_" + n, r.codice);
      aggiungiNascosto(f, "art_titolo_" + n, r.titolo);
      aggiungiNascosto(f, "art_varianti_" + n, r.varianti);
      aggiungiNascosto(f, "art_qta_" + n, String(r.qta));
      aggiungiNascosto(f, "art_prezzo_" + n, r.prezzo.toFixed(2));
      aggiungiNascosto(f, "art_iva_" + n, String(r.iva || 0));
      // Lines kept before the language was post none: the script looks for them in every list.
      aggiungiNascosto(f, "art_lingua_" + n, /^[1-4]$/.test(String(r.lingua)) ? String(r.lingua) : "");
    });
    var m = memoria();
    if (m) {
      if (f.elements.ricorda && f.elements.ricorda.checked) {
        var d = {};
        CAMPI.forEach(function (k) { if (f.elements[k]) d[k] = f.elements[k].value; });
        m.setItem("bvcliente", JSON.stringify(d));
      } else {
        m.removeItem("bvcliente");
      }
    }
    var s = sessione();
    if (s) s.setItem("bvinviato:" + chiaveCarrello(), "1");
    var b = f.querySelector("[type=submit]");
    if (b) {
      if (!b.hasAttribute("data-bv-testo")) b.setAttribute("data-bv-testo", b.textContent);
      b.disabled = true;
      b.textContent = testo("invio_in_corso");
    }
    inInvio = true;
    return true;
  };

  // A page the browser brings back from its history as it was left (Back from an error page of
  // the order script, or from the thank-you page) shows again the cart as it now is, with its
  // send button ready.
  window.addEventListener("pageshow", function (e) {
    if (!e.persisted || altrove) return;
    inInvio = false;
    var f = document.getElementById("bv-ordine"), b = f && f.querySelector("[type=submit]");
    if (b && b.hasAttribute("data-bv-testo")) {
      b.textContent = b.getAttribute("data-bv-testo");
      b.disabled = false;
    }
    carrelliMostrati.forEach(disegnaCarrello);
    aggiornaContatore();
  });

  // Offline catalogue: the order goes into a new e-mail message.
  window.BvOrdineEmail = function () {
    var c = carrello(), righe = [];
    if (!c.length) {
      avviso(testo("carrello_vuoto"));
      mostraModuloOrdine(false);
      return false;
    }
    c.forEach(function (r) {
      righe.push(r.qta + " x " + (r.codice ? "[" + r.codice + "] " : "") + r.titolo +
                 (r.varianti ? " (" + r.varianti + ")" : "") + " - " + formatta(Math.round(r.prezzo * 100) * r.qta / 100));
    });
    if (c.length) righe.push("", testo("totale") + ": " + formatta(totali(c).totale));
    var f = document.getElementById("bv-ordine");
    if (f) {
      righe.push("", testo("ordine_cliente") + ":");
      CAMPI.forEach(function (k) {
        if (f.elements[k] && f.elements[k].value) righe.push(f.elements[k].value);
      });
      if (f.elements.note && f.elements.note.value) righe.push("", testo("note_ordine") + ":", f.elements.note.value);
    }
    var a = typeof bvEmailOrdini !== "undefined" ? bvEmailOrdini : "";
    location.href = "mailto:" + encodeURIComponent(a).replace(/%40/g, "@") +
      "?subject=" + encodeURIComponent(testo("ordine_oggetto") + " " + (typeof bvNomeNegozio !== "undefined" ? bvNomeNegozio : "")) +
      "&body=" + encodeURIComponent(righe.join("\r\n"));
    return false;
  };

  /* ---- department list, pictures ---- */

  window.RepGoTo = function () {
    var f = document.forms.bvReparti;
    var s = f && f.bvRepartiMenu;
    if (!s || s.selectedIndex < 0) return;
    var v = s.options[s.selectedIndex].value;
    if (v && v !== "#") location.href = v;
  };

  window.PopupImage = function (file, w, h) {
    var fondo = document.createElement("div");
    fondo.className = "bv-popup";
    fondo.setAttribute("role", "dialog");
    fondo.setAttribute("aria-modal", "true");
    var img = document.createElement("img");
    img.src = file;
    if (w) img.width = w;
    if (h) img.height = h;
    img.alt = "";
    var x = cella("button", "\u00d7", "bv-popup-chiudi");
    x.type = "button";
    x.setAttribute("aria-label", testo("chiudi"));
    fondo.appendChild(img);
    fondo.appendChild(x);
    function chiudi() {
      document.removeEventListener("keydown", tasto);
      if (fondo.parentNode) fondo.parentNode.removeChild(fondo);
    }
    function tasto(e) { if (e.key === "Escape") chiudi(); }
    fondo.addEventListener("click", chiudi);
    document.addEventListener("keydown", tasto);
    document.body.appendChild(fondo);
    x.focus();
    return false;
  };

  // The texts of the variant lines, one per line break, as the page shows them: read from the
  // nodes the page already has, never parsed again (an entry's markup runs once).
  function righeVarianti(voci) {
    var righe = [], t = "";
    function chiudi() {
      t = t.replace(/\s+/g, " ").trim();
      if (t) righe.push(t);
      t = "";
    }
    for (var n = voci.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && n.nodeName.toUpperCase() === "BR") chiudi();
      else if (n.nodeType === 1 || n.nodeType === 3) t += n.textContent;
    }
    chiudi();
    return righe;
  }

  // The entries of a variant list: [text, difference, difference before a discount, line], from
  // the build's data ([text, difference, the rest of the line after the text or [the whole
  // line], the difference before a discount when another]), or read from the page's lines when
  // it wrote none.
  function vociVarianti(g, voci) {
    var d = dati(g, "data-bv-voci");
    if (d && Array.isArray(d.v)) {
      return {
        nome: String(d.n || ""),
        voci: d.v.filter(Array.isArray).map(function (v) {
          var voce = String(v[0]);
          var riga = Array.isArray(v[2]) ? String(v[2][0]) : voce + (v[2] ? String(v[2]) : "");
          return [voce, importo(v[1]), importo(v.length > 3 ? v[3] : v[1]), riga];
        })
      };
    }
    return {
      nome: testoDi(g, ".bv-variante-nome"),
      voci: righeVarianti(voci).map(function (t) {
        var m = t.match(/^(.*?)\s*\(\s*(\+|-|piu'|meno)\s+(.*?)\s*\)$/);
        var diff = 0, voce = t;
        if (m) {
          voce = m[1];
          diff = leggiPrezzo(m[3]) * (m[2] === "-" || m[2] === "meno" ? -1 : 1);
        }
        return [voce, diff, diff, t];
      })
    };
  }

  // Turns the variant lines of an article into a drop-down list.
  function preparaVarianti(scope) {
    var gruppi = scope.querySelectorAll(".bv-variante"), articoli = [];
    for (var i = 0; i < gruppi.length; i++) {
      var g = gruppi[i], voci = g.querySelector(".bv-variante-voci");
      if (!voci) continue;
      var lista = vociVarianti(g, voci);
      if (!lista.voci.length) { g.hidden = true; continue; }
      var nome = lista.nome || testo("varianti");
      var sel = document.createElement("select");
      sel.className = "bv-scelta";
      sel.setAttribute("data-nome", nome);
      sel.setAttribute("aria-label", nome);
      lista.voci.forEach(function (v) {
        var o = document.createElement("option");
        o.textContent = v[3];
        o.setAttribute("data-voce", v[0]);
        o.setAttribute("data-diff", String(v[1]));
        o.setAttribute("data-pieno", String(v[2]));
        sel.appendChild(o);
      });
      voci.textContent = "";
      voci.appendChild(sel);
      var art = g.closest(".bv-articolo");
      if (art) {
        prezzoScelto(art);
        listinoScelto(art);
        sel.addEventListener("change", mostraPrezzoScelto.bind(null, art));
        if (articoli.indexOf(art) < 0) articoli.push(art);
      }
    }
    // A first entry with a price difference already changes the price.
    articoli.forEach(function (art) { if (scelte(art).diff) mostraPrezzoScelto(art); });
  }

  // A department's sub-departments in the page body, where a phone shows them (its side menu
  // stays closed): the entries of the department list one level below the page's own.
  function mostraSottoreparti() {
    var box = document.querySelector("[data-bv-sottoreparti]");
    var f = document.forms.bvReparti, s = f && f.bvRepartiMenu;
    if (!box || !s || s.selectedIndex < 0) return;
    function rientro(o) { return /^[\s\u00a0]*/.exec(o.textContent)[0].length; }
    var base = rientro(s.options[s.selectedIndex]), livello = -1, lista = null;
    for (var i = s.selectedIndex + 1; i < s.options.length; i++) {
      var o = s.options[i], r = rientro(o);
      if (r <= base) break;
      if (livello < 0) livello = r;
      if (r !== livello) continue;
      if (!lista) lista = document.createElement("ul");
      var li = document.createElement("li"), a = document.createElement("a");
      a.href = o.value;
      a.textContent = o.textContent.trim();
      li.appendChild(a);
      lista.appendChild(li);
    }
    if (!lista) return;
    box.appendChild(lista);
    box.hidden = false;
  }

  // A department title made with its path holds markup, which a window title cannot show.
  function titoloPagina() {
    var h = document.querySelector("h1.titolo-reparto");
    if (h && /<[a-z\/!]/i.test(document.title))
      document.title = h.textContent.replace(/\s+/g, " ").trim() +
        (typeof bvNomeNegozio !== "undefined" && bvNomeNegozio ? " - " + bvNomeNegozio : "");
  }

  /* ---- search ---- */

  function termini(q) {
    var out = [];
    String(q || "").toLowerCase().split(/\s+/).forEach(function (w) {
      var p = "";
      for (var i = 0; i < w.length; i++) if (PAROLA.indexOf(w.charAt(i)) >= 0) p += w.charAt(i);
      p = p.substring(0, MAX_LUNGHEZZA);
      if (p && out.indexOf(p) < 0 && out.length < MAX_TERMINI) out.push(p);
    });
    return out;
  }

  function ricercaOffline(q) {
    var t = termini(q);
    if (!t.length || !document.bvRicerca2 || typeof window.SearchForItems !== "function") return false;
    var sl = globale("sleft", ""), sr = globale("sright", "");
    document.bvRicerca2.search.value = t.map(function (w) { return sl + w + sr; }).join(" ");
    window.SearchForItems();
    return true;
  }

  window.SubmitSearchForm = function () {
    var ev = window.event;
    var f = ev && ev.target && ev.target.tagName === "FORM" ? ev.target : document.querySelector("form.bv-cerca");
    var campo = f && f.elements.q;
    if (!campo) return true;
    if (!termini(campo.value).length) {
      avviso(testo("ricerca_vuota"));
      campo.focus();
      return false;
    }
    if (ricercaOffline(campo.value)) return false;
    return true;
  };

  // Offline search page: runs the search named in its address.
  window.BvAvviaRicercaOffline = function () {
    var m = /[?&]q=([^&]*)/.exec(location.search);
    if (!m) return;
    var q = "";
    try { q = decodeURIComponent(m[1].replace(/\+/g, " ")); } catch (e) { q = ""; }
    window.addEventListener("load", function () { ricercaOffline(q); });
  };

  /* ---- start ---- */

  altrove = spostaAlNegozio();
  if (!altrove) chiediSeCambiata();

  function avvio() {
    if (altrove) return;
    mostraIndirizzoDiverso();
    preparaVarianti(document);
    mostraSottoreparti();
    titoloPagina();
    aggiornaContatore();
    // The cart page's form comes after the cart that MostraCarrello drew.
    mostraModuloOrdine(carrello().length > 0);
    var apri = document.querySelectorAll("[data-bv-apri]");
    for (var i = 0; i < apri.length; i++) {
      apri[i].addEventListener("click", function () {
        var id = this.getAttribute("data-bv-apri"), el = document.getElementById(id);
        if (!el) return;
        var aperto = el.classList.toggle("aperto");
        this.setAttribute("aria-expanded", aperto ? "true" : "false");
      });
    }
    if (document.body && document.body.getAttribute("data-bv-pagina") === "grazie") {
      var s = sessione();
      if (s && s.getItem("bvinviato:" + chiaveCarrello())) {
        s.removeItem("bvinviato:" + chiaveCarrello());
        salvaCarrello([]);
      }
    }
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", avvio);
  else avvio();
})();
