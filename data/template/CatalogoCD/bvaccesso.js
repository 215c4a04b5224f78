/* Text alternatives for the pictures the build writes without one: an article's picture says
   the article's title, a department's picture the department's, the logo the shop's name, a flag
   its language; a picture inside a link that already has words stays silent. Runs at the end of
   the page, after everything it looks at. */
(function () {
  var LINGUE = {Italiano: ["Italiano", "it"], Inglese: ["English", "en"], Francese: ["Fran\u00e7ais", "fr"],
    Tedesco: ["Deutsch", "de"], Spagnolo: ["Espa\u00f1ol", "es"]};

  function testo(el) { return el ? el.textContent.replace(/\s+/g, " ").trim() : ""; }

  function negozio() {
    var n = document.querySelector(".nome-negozio, .piede-negozio strong");
    return testo(n);
  }

  // The words of a link without its pictures.
  function paroleLink(a) {
    var c = a.cloneNode(true), imgs = c.querySelectorAll("img");
    for (var i = 0; i < imgs.length; i++) imgs[i].parentNode.removeChild(imgs[i]);
    return testo(c);
  }

  function titoloVicino(img) {
    var box = img.closest(".bv-articolo, .risultato, td, li");
    if (!box) return "";
    var t = box.querySelector(".bv-titolo, .titolo, b, strong, h2, h3");
    return testo(t);
  }

  function alt(img) {
    var src = (img.getAttribute("src") || "").split("/").pop();
    var flag = /^bvxo_([^_.]+)(_l\d)?\.gif$/i.exec(src);
    var badge = img.closest(".badge");
    if (badge) {
      if (/novita/i.test(src)) return badge.getAttribute("data-novita") || "";
      if (/offerta/i.test(src)) return badge.getAttribute("data-offerta") || "";
    }
    if (flag && img.closest(".lingue")) {
      var l = LINGUE[flag[1]], a = img.closest("a");
      if (l && a) a.setAttribute("hreflang", l[1]);
      if (l && a) a.setAttribute("lang", l[1]);
      return l ? l[0] : flag[1];
    }
    if (img.closest(".logo, .logo-piccolo")) {
      // The logo names the link once: the written name beside it is left to the eyes.
      var nome = img.closest(".marchio") && img.closest(".marchio").querySelector(".nome-negozio");
      if (nome) nome.setAttribute("aria-hidden", "true");
      return negozio();
    }
    if (img.closest(".immagine-reparto")) return testo(document.querySelector("h1"));
    var link = img.closest("a");
    if (link && paroleLink(link)) return "";
    return titoloVicino(img);
  }

  var imgs = document.querySelectorAll("img:not([alt])");
  for (var i = 0; i < imgs.length; i++) imgs[i].setAttribute("alt", alt(imgs[i]));
})();
