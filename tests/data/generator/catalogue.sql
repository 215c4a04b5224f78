-- The fixture catalogue of the build tests: two languages, nested departments, a department of
-- three sub-pages, offers, discounts, VAT, a second currency and variant sets.
UPDATE generale SET titolo = 'Bottega "Prova"', titolo_l2 = 'Test Shop',
    home1 = 'Benvenuti' || char(13, 10) || 'nel negozio', home1_l2 = 'Welcome',
    condizioni = '<b>Condizioni</b>', condizioni_l2 = 'Terms',
    testo_risposta = 'Grazie', testo_risposta_l2 = 'Thank you',
    keywords = 'prova', keywords_l2 = 'test', content = 'Negozio di prova',
    testo_email = 'Ordine ricevuto' || char(13, 10) || 'Saluti' || char(13, 10),
    firma_email = 'info@esempio.it',
    immagine0 = 'logo.gif', imgX0 = 4, imgY0 = 3,
    valuta1 = 'EUR', valuta2 = 'USD', cambio = 0.5, usa_cambio = 1,
    decimali1 = 1, decimali2 = 1, notazione = 0,
    ivacompresa = 0, sconto = 0, minimo = 50, affiancati = 1,
    elenco_foto = 0, elenco_codice = 1, elenco_titolo = 1, livelliaperti = '1',
    vis_offerta = 1, vis_sconto = 1, vis_percrep = 1, nodiff = 1, personaltags = 1,
    colonnevetrina = '2', vetalign = 'center', vetsize = 2, vetopzioni = 9,
    searchusesCGI = 1, ricartperpag = '20', operatorericerca = '1', ricercaparole = 0,
    URL = 'www.esempio.it', cartella = 'negozio', cartellaCGI = 'cgi-bin',
    CGIsearch = 'http://www.esempio.it/cgi-bin/bvsearch.pl',
    CGIordine = 'http://www.esempio.it/cgi-bin/bvorder.pl', serverNT = 0,
    username = 'utente', password = 'segreta', email = 'info@esempio.it',
    email_ordini = 'ordini@esempio.it', template = 'Prova';
UPDATE pagamento SET ivaspese = '20';
UPDATE lingue SET lingua1 = 'Italiano', lingua2 = 'Inglese';

INSERT INTO opzioni (ID, nome, nome_l2, opzione1, opzione2, opzione1_l2, opzione2_l2, prezzo1, prezzo2)
    VALUES (2, 'Taglia', 'Size', 'Piccola', 'Grande', 'Small', 'Large', 0, 2.5);

INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, descrizione,
    note, template, maxarticoli, iva, sconto, immagine0, imgX0, imgY0)
VALUES
    ('A', 'cat001', '###', 1, 1, 'Abbigliamento', 'Clothes', 'Riga 1' || char(13, 10) || 'Riga 2',
     NULL, 'modello1', 2, 22, 0, 'abiti.jpg', 120, 90),
    ('B', 'cat002', '###', 1, 2, 'Casa', 'Home', NULL, NULL, NULL, 10, 0, 10, NULL, NULL, NULL),
    ('C', 'cat003', 'B', 2, 1, 'Cucina', 'Kitchen', NULL, NULL, 'modello2', 10, 0, 0, '', NULL, NULL),
    ('D', 'cat004', 'C', 3, 1, 'Pentole', 'Pots', NULL, NULL, 'Modello3', 0, 0, 0, NULL, NULL, NULL);

INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, sottotitolo, prezzo,
    offertaprezzo, offerta, novita, opzione1, inelenco, fuoricatalogo)
VALUES
    ('A', 1, 'A1', 'Maglia', 'Shirt', 'Blu', 10, 8, 1, 1, 2, 1, 0),
    ('A', 2, 'A2', 'Gonna', 'Skirt', NULL, 20, 0, 0, 0, 1, 0, NULL),
    ('A', 3, 'A3', 'Giacca', 'Jacket', NULL, 100, 0, 0, 0, 1, 1, 0),
    ('A', 4, 'A4', 'Sciarpa', 'Scarf', NULL, 5, 0, 0, 0, 1, 0, 0),
    ('A', 5, 'A5', 'Cappello', 'Hat', NULL, 15, 0, 0, 0, 1, 0, 0),
    ('A', 6, 'A6', 'Nascosto', 'Hidden', NULL, 1, 0, 0, 0, 1, 0, 1),
    ('B', 1, 'B1', 'Lampada', 'Lamp', NULL, 40, 0, 0, 0, 1, 0, 0),
    ('C', 1, 'C1', 'Tegame', 'Pan', NULL, 12.5, 0, 0, 0, 1, 0, 0),
    ('D', 1, 'D1', 'Pentola', 'Pot', NULL, 30, 0, 0, 0, 1, 0, 0);
