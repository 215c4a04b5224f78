-- Added by the golden tests to the fixture catalogue: a department of prices and variants.
INSERT INTO opzioni (ID, nome, nome_l2, opzione1, opzione2, opzione1_l2, opzione2_l2, prezzo1, prezzo2)
    VALUES (3, 'Colore|*2', 'Colour|*2', 'Rosso', 'Verde', 'Red', 'Green', -1.5, 2.5);
-- The last top-level department, whatever numbering the opening gave the others.
INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, template,
    maxarticoli, iva, sconto)
SELECT 'E', 'cat005', '###', 1, MAX(ordinamento) + 5, 'Offerte', 'Offers', 'modello3', 20, 20, 10
FROM categorie WHERE genitore = '###';
INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, sottotitolo, descrizione,
    giacenza, prezzo, offertaprezzo, offerta, novita, opzione1, inelenco, fuoricatalogo, link,
    linkesterno, immagine0, imgX0, imgY0, immagine1, imgX1, imgY1, immagine2, imgX2, imgY2, popup)
VALUES
    ('E', 1, 'E1', 'Borsa', 'Bag', 'Pelle', 'Fatta a mano' || char(13, 10) || 'in Italia', '3',
     10, 8, 1, 1, 2, 1, 0, 'scheda.htm', 1, 'a.jpg', 120, 90, 'b.jpg', NULL, 480, 't.jpg', 80, 60, 1),
    ('E', 2, 'E2', 'Cintura', 'Belt', NULL, '<b>Cuoio</b>', NULL,
     10, 0, 0, 0, 3, 0, 0, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    ('E', 3, 'E3', 'Guanti &lt;&lt;4-benvenuto&gt;&gt;', 'Gloves', NULL, NULL, NULL,
     19.99, 0, 1, 0, 1, 1, 0, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, 'g.jpg', 0, 0, 0);
