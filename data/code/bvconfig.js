/* Values and texts of the shop for its page scripts, written by the
   catalogue build for each language. */
var bvNegozio = "<<1-IDnegozio>>";
var bvIndirizzo = "<<1-perl_shopURL>>";
var bvNomeNegozio = "<<1-negozio>>";
var bvEmailOrdini = "<<1-email_ordini>>";
var bvIvaCompresa = "<<1-java_ivacompresa>>" == "1";
var bvMinimo = parseFloat("<<1-java_minimo>>") || 0;
var BV_TESTI = {
  articolo: "<<4-articolo>>",
  codice: "<<4-codice>>",
  quantita: "<<4-quantita>>",
  prezzo: "<<4-prezzo>>",
  totale: "<<4-totale>>",
  imponibile: "<<4-imponibile>>",
  iva: "<<4-iva>>",
  iva_inclusa: "<<4-iva_inclusa>>",
  iva_esclusa: "<<4-iva_esclusa>>",
  varianti: "<<4-varianti>>",
  carrello_vuoto: "<<4-carrello_vuoto>>",
  rimuovi: "<<4-rimuovi>>",
  svuota_carrello: "<<4-svuota_carrello>>",
  aggiunto: "<<4-aggiunto>>",
  carrello_pieno: "<<4-carrello_pieno>>",
  chiudi: "<<4-chiudi>>",
  ordine_minimo: "<<4-ordine_minimo>>",
  ordine_minimo_mancante: "<<4-ordine_minimo_mancante>>",
  compila_campi: "<<4-compila_campi>>",
  invio_in_corso: "<<4-invio_in_corso>>",
  ricerca_vuota: "<<4-ricerca_vuota>>",
  ordine_oggetto: "<<4-ordine_oggetto>>",
  ordine_cliente: "<<4-ordine_cliente>>",
  note_ordine: "<<4-note_ordine>>"
};
