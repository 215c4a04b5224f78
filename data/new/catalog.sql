-- catalog.mdb of the empty catalogue: every new catalogue starts as a copy of it.
--
-- Declared types keep the kind of each value (SQLite affinity in brackets):
--   TEXT      text and long text; TEXT(n) keeps a size of n   (TEXT)
--   INTEGER   32-bit whole number                             (INTEGER)
--   SMALLINT  16-bit whole number                             (INTEGER)
--   BOOLEAN   flag, stored 0/1; any non-zero reads as true    (NUMERIC)
--   FLOAT     single-precision number                         (REAL)
--   DOUBLE    double-precision number                         (REAL)
--   CURRENCY  money, four decimals, handled as fixed point    (NUMERIC)
-- Text keys compare without regard to case, as the catalogues made on Windows expect.
-- A column that ends in _l2, _l3 or _l4 is the copy of a per-language column for languages 2 to 4;
-- no other column name ends in "_l" and one character.
-- The FTP password never lives here (it goes to the keyring); generale.password stays only so that
-- older catalogues and the per-language query keep their shape: nothing writes it.

PRAGMA user_version = 1;

-- Departments. contatore is the row's own counter: the database fills it when a row is added
-- (it is the rowid, never reused), and the program reads it right after the insert to form ID.
CREATE TABLE categorie (
    contatore    INTEGER PRIMARY KEY AUTOINCREMENT,
    ID           TEXT COLLATE NOCASE UNIQUE,
    pagina       TEXT,
    genitore     TEXT COLLATE NOCASE,
    livello      SMALLINT,
    ordinamento  INTEGER,
    hafigli      BOOLEAN DEFAULT 0,
    titolo       TEXT,
    descrizione  TEXT,
    note         TEXT,
    template     TEXT,
    maxarticoli  INTEGER DEFAULT 10,
    iva          FLOAT DEFAULT 22,
    sconto       FLOAT DEFAULT 0,
    immagine0    TEXT,
    imgX0        INTEGER,
    imgY0        INTEGER,
    immagine1    TEXT,
    imgX1        INTEGER,
    imgY1        INTEGER,
    -- copies for languages 2 to 4
    titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT,
    descrizione_l2 TEXT, descrizione_l3 TEXT, descrizione_l4 TEXT,
    note_l2 TEXT, note_l3 TEXT, note_l4 TEXT,
    immagine1_l2 TEXT, immagine1_l3 TEXT, immagine1_l4 TEXT,
    imgX1_l2 INTEGER, imgX1_l3 INTEGER, imgX1_l4 INTEGER,
    imgY1_l2 INTEGER, imgY1_l3 INTEGER, imgY1_l4 INTEGER
);
CREATE INDEX categorie_genitore ON categorie (genitore);

-- Articles. Prices, variant sets and flags have values from the start, so that a new article
-- can be built at once; picture sizes stay empty until a picture is chosen.
CREATE TABLE articoli (
    ID             INTEGER PRIMARY KEY AUTOINCREMENT,
    catID          TEXT COLLATE NOCASE,
    ordinamento    INTEGER,
    codice         TEXT COLLATE NOCASE,
    titolo         TEXT,
    sottotitolo    TEXT,
    descrizione    TEXT,
    note           TEXT,
    giacenza       TEXT,
    prezzo         CURRENCY DEFAULT 0,
    offertaprezzo  CURRENCY DEFAULT 0,
    offerta        BOOLEAN DEFAULT 0,
    novita         BOOLEAN DEFAULT 0,
    link           TEXT,
    linkesterno    BOOLEAN DEFAULT 0,
    peso           FLOAT DEFAULT 0,
    immagine0      TEXT,
    imgX0          INTEGER,
    imgY0          INTEGER,
    immagine1      TEXT,
    imgX1          INTEGER,
    imgY1          INTEGER,
    immagine2      TEXT,
    imgX2          INTEGER,
    imgY2          INTEGER,
    opzione1       INTEGER DEFAULT 1,
    opzione2       INTEGER DEFAULT 1,
    opzione3       INTEGER DEFAULT 1,
    popup          BOOLEAN DEFAULT 0,
    inelenco       BOOLEAN DEFAULT 0,
    fuoricatalogo  BOOLEAN DEFAULT 0,
    -- copies for languages 2 to 4
    titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT,
    sottotitolo_l2 TEXT, sottotitolo_l3 TEXT, sottotitolo_l4 TEXT,
    descrizione_l2 TEXT, descrizione_l3 TEXT, descrizione_l4 TEXT,
    note_l2 TEXT, note_l3 TEXT, note_l4 TEXT,
    giacenza_l2 TEXT, giacenza_l3 TEXT, giacenza_l4 TEXT
);
CREATE INDEX articoli_catID ON articoli (catID, ordinamento);
CREATE INDEX articoli_codice ON articoli (codice);

-- Shop settings: one row.
CREATE TABLE generale (
    versione          SMALLINT,
    titolo            TEXT,
    home1             TEXT,
    home2             TEXT,
    condizioni        TEXT,
    recesso           TEXT,
    datipers          TEXT,
    testo1            TEXT,
    testo2            TEXT,
    keywords          TEXT,
    content           TEXT,
    immagine0         TEXT,
    imgX0             INTEGER,
    imgY0             INTEGER,
    immagine1         TEXT,
    imgX1             INTEGER,
    imgY1             INTEGER,
    template          TEXT DEFAULT '',
    valuta1           TEXT DEFAULT 'EUR',
    valuta2           TEXT DEFAULT '',
    cambio            DOUBLE DEFAULT 0,
    usa_cambio        BOOLEAN DEFAULT 1,
    decimali1         BOOLEAN DEFAULT 1,
    decimali2         BOOLEAN DEFAULT 0,
    notazione         SMALLINT DEFAULT 0,
    ivacompresa       BOOLEAN DEFAULT 0,
    sconto            FLOAT DEFAULT 0,
    minimo            CURRENCY DEFAULT 0,
    affiancati        SMALLINT DEFAULT 1,
    elenco_foto       BOOLEAN DEFAULT 0,
    elenco_codice     BOOLEAN DEFAULT 0,
    elenco_titolo     BOOLEAN DEFAULT 0,
    livelliaperti     TEXT DEFAULT '1',
    vis_offerta       BOOLEAN DEFAULT 1,
    vis_sconto        BOOLEAN DEFAULT 1,
    vis_percrep       BOOLEAN DEFAULT 0,
    nodiff            BOOLEAN DEFAULT 1,
    personaltags      BOOLEAN DEFAULT 0,
    colonnevetrina    TEXT DEFAULT '3',
    vetalign          TEXT DEFAULT 'center',
    vetalignstyle     TEXT DEFAULT '',
    vetsize           SMALLINT DEFAULT 2,
    vetopzioni        SMALLINT DEFAULT 9,
    searchusesCGI     BOOLEAN DEFAULT 1,
    ricartperpag      TEXT DEFAULT '20',
    operatorericerca  TEXT DEFAULT '0',
    ricercaparole     BOOLEAN DEFAULT 0,
    URL               TEXT DEFAULT '',
    cartella          TEXT DEFAULT '',
    cartellaCGI       TEXT DEFAULT 'cgi-bin',
    CGIsearch         TEXT DEFAULT '',
    CGIordine         TEXT DEFAULT '',
    siteonline        TEXT DEFAULT '',
    sitescript        TEXT DEFAULT '',
    serverNT          BOOLEAN DEFAULT 0,
    perl              TEXT DEFAULT '/usr/bin/perl',
    sendmail          TEXT DEFAULT '/usr/sbin/sendmail',
    hostname          TEXT DEFAULT '',
    username          TEXT DEFAULT '',
    password          TEXT DEFAULT '',
    folderFTP         TEXT DEFAULT '',
    folderCGI         TEXT DEFAULT 'cgi-bin',
    email             TEXT DEFAULT '',
    email_ordini      TEXT DEFAULT '',
    firma_email       TEXT DEFAULT '',
    testo_email       TEXT,
    testo_risposta    TEXT,
    contrassegno      TEXT,
    anticipato        TEXT,
    merchantid        TEXT,
    codincart         TEXT,
    -- copies for languages 2 to 4
    titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT,
    testo1_l2 TEXT, testo1_l3 TEXT, testo1_l4 TEXT,
    testo2_l2 TEXT, testo2_l3 TEXT, testo2_l4 TEXT,
    home1_l2 TEXT, home1_l3 TEXT, home1_l4 TEXT,
    home2_l2 TEXT, home2_l3 TEXT, home2_l4 TEXT,
    condizioni_l2 TEXT, condizioni_l3 TEXT, condizioni_l4 TEXT,
    datipers_l2 TEXT, datipers_l3 TEXT, datipers_l4 TEXT,
    recesso_l2 TEXT, recesso_l3 TEXT, recesso_l4 TEXT,
    keywords_l2 TEXT, keywords_l3 TEXT, keywords_l4 TEXT,
    content_l2 TEXT, content_l3 TEXT, content_l4 TEXT,
    testo_email_l2 TEXT, testo_email_l3 TEXT, testo_email_l4 TEXT,
    contrassegno_l2 TEXT, contrassegno_l3 TEXT, contrassegno_l4 TEXT,
    anticipato_l2 TEXT, anticipato_l3 TEXT, anticipato_l4 TEXT,
    testo_risposta_l2 TEXT, testo_risposta_l3 TEXT, testo_risposta_l4 TEXT
);

-- Payment settings: one row. Most columns are only carried along.
CREATE TABLE pagamento (
    metodo1 TEXT, metodo2 TEXT, metodo3 TEXT, metodo4 TEXT,
    attivo1 BOOLEAN DEFAULT 0, attivo2 BOOLEAN DEFAULT 0,
    attivo3 BOOLEAN DEFAULT 0, attivo4 BOOLEAN DEFAULT 0,
    selezionato  SMALLINT DEFAULT 0,
    paesesel     TEXT,
    nome1 TEXT, nome2 TEXT, nome3 TEXT, nome4 TEXT,
    imppeso      DOUBLE DEFAULT 0,
    ivaok1 BOOLEAN DEFAULT 0, ivaok2 BOOLEAN DEFAULT 0,
    ivaok3 BOOLEAN DEFAULT 0, ivaok4 BOOLEAN DEFAULT 0,
    zonasel      TEXT,
    ivaspese     TEXT DEFAULT '0',
    alfabetico   BOOLEAN DEFAULT 0,
    -- copies for languages 2 to 4
    nome1_l2 TEXT, nome1_l3 TEXT, nome1_l4 TEXT,
    nome2_l2 TEXT, nome2_l3 TEXT, nome2_l4 TEXT,
    nome3_l2 TEXT, nome3_l3 TEXT, nome3_l4 TEXT,
    nome4_l2 TEXT, nome4_l3 TEXT, nome4_l4 TEXT
);

-- Variant sets. Row 1 is the built-in "(nessuna)": no variants.
CREATE TABLE opzioni (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    nome         TEXT,
    opzione1 TEXT, opzione2 TEXT, opzione3 TEXT, opzione4 TEXT, opzione5 TEXT,
    opzione6 TEXT, opzione7 TEXT, opzione8 TEXT, opzione9 TEXT, opzione10 TEXT,
    opzione11 TEXT, opzione12 TEXT, opzione13 TEXT, opzione14 TEXT, opzione15 TEXT,
    prezzo1 CURRENCY DEFAULT 0, prezzo2 CURRENCY DEFAULT 0, prezzo3 CURRENCY DEFAULT 0,
    prezzo4 CURRENCY DEFAULT 0, prezzo5 CURRENCY DEFAULT 0, prezzo6 CURRENCY DEFAULT 0,
    prezzo7 CURRENCY DEFAULT 0, prezzo8 CURRENCY DEFAULT 0, prezzo9 CURRENCY DEFAULT 0,
    prezzo10 CURRENCY DEFAULT 0, prezzo11 CURRENCY DEFAULT 0, prezzo12 CURRENCY DEFAULT 0,
    prezzo13 CURRENCY DEFAULT 0, prezzo14 CURRENCY DEFAULT 0, prezzo15 CURRENCY DEFAULT 0,
    peso1 FLOAT DEFAULT 0, peso2 FLOAT DEFAULT 0, peso3 FLOAT DEFAULT 0,
    peso4 FLOAT DEFAULT 0, peso5 FLOAT DEFAULT 0, peso6 FLOAT DEFAULT 0,
    peso7 FLOAT DEFAULT 0, peso8 FLOAT DEFAULT 0, peso9 FLOAT DEFAULT 0,
    peso10 FLOAT DEFAULT 0, peso11 FLOAT DEFAULT 0, peso12 FLOAT DEFAULT 0,
    peso13 FLOAT DEFAULT 0, peso14 FLOAT DEFAULT 0, peso15 FLOAT DEFAULT 0,
    selezionato  SMALLINT DEFAULT 1,
    -- copies for languages 2 to 4
    nome_l2 TEXT, nome_l3 TEXT, nome_l4 TEXT,
    opzione1_l2 TEXT, opzione1_l3 TEXT, opzione1_l4 TEXT,
    opzione2_l2 TEXT, opzione2_l3 TEXT, opzione2_l4 TEXT,
    opzione3_l2 TEXT, opzione3_l3 TEXT, opzione3_l4 TEXT,
    opzione4_l2 TEXT, opzione4_l3 TEXT, opzione4_l4 TEXT,
    opzione5_l2 TEXT, opzione5_l3 TEXT, opzione5_l4 TEXT,
    opzione6_l2 TEXT, opzione6_l3 TEXT, opzione6_l4 TEXT,
    opzione7_l2 TEXT, opzione7_l3 TEXT, opzione7_l4 TEXT,
    opzione8_l2 TEXT, opzione8_l3 TEXT, opzione8_l4 TEXT,
    opzione9_l2 TEXT, opzione9_l3 TEXT, opzione9_l4 TEXT,
    opzione10_l2 TEXT, opzione10_l3 TEXT, opzione10_l4 TEXT,
    opzione11_l2 TEXT, opzione11_l3 TEXT, opzione11_l4 TEXT,
    opzione12_l2 TEXT, opzione12_l3 TEXT, opzione12_l4 TEXT,
    opzione13_l2 TEXT, opzione13_l3 TEXT, opzione13_l4 TEXT,
    opzione14_l2 TEXT, opzione14_l3 TEXT, opzione14_l4 TEXT,
    opzione15_l2 TEXT, opzione15_l3 TEXT, opzione15_l4 TEXT
);

-- Names of the content languages: one row, the first being the one used.
CREATE TABLE lingue (
    lingua1 TEXT(50),
    lingua2 TEXT(50),
    lingua3 TEXT(50),
    lingua4 TEXT(50)
);

-- Article clipboard: the columns of articoli; the paste reads the rows in the order they were
-- added (rowid order). ID, catID and inelenco are there but not carried.
CREATE TABLE cliparticoli (
    ID             INTEGER,
    catID          TEXT COLLATE NOCASE,
    ordinamento    INTEGER,
    codice         TEXT,
    titolo         TEXT,
    sottotitolo    TEXT,
    descrizione    TEXT,
    note           TEXT,
    giacenza       TEXT,
    prezzo         CURRENCY DEFAULT 0,
    offertaprezzo  CURRENCY DEFAULT 0,
    offerta        BOOLEAN DEFAULT 0,
    novita         BOOLEAN DEFAULT 0,
    link           TEXT,
    linkesterno    BOOLEAN DEFAULT 0,
    peso           FLOAT DEFAULT 0,
    immagine0      TEXT,
    imgX0          INTEGER,
    imgY0          INTEGER,
    immagine1      TEXT,
    imgX1          INTEGER,
    imgY1          INTEGER,
    immagine2      TEXT,
    imgX2          INTEGER,
    imgY2          INTEGER,
    opzione1       INTEGER DEFAULT 1,
    opzione2       INTEGER DEFAULT 1,
    opzione3       INTEGER DEFAULT 1,
    popup          BOOLEAN DEFAULT 0,
    inelenco       BOOLEAN DEFAULT 0,
    fuoricatalogo  BOOLEAN DEFAULT 0,
    titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT,
    sottotitolo_l2 TEXT, sottotitolo_l3 TEXT, sottotitolo_l4 TEXT,
    descrizione_l2 TEXT, descrizione_l3 TEXT, descrizione_l4 TEXT,
    note_l2 TEXT, note_l3 TEXT, note_l4 TEXT,
    giacenza_l2 TEXT, giacenza_l3 TEXT, giacenza_l4 TEXT
);

-- Department clipboard: the columns of categorie plus incolla_articoli (copied with its articles).
CREATE TABLE clipcategorie (
    contatore         INTEGER,
    ID                TEXT COLLATE NOCASE,
    pagina            TEXT,
    genitore          TEXT COLLATE NOCASE,
    livello           SMALLINT,
    ordinamento       INTEGER,
    hafigli           BOOLEAN DEFAULT 0,
    titolo            TEXT,
    descrizione       TEXT,
    note              TEXT,
    template          TEXT,
    maxarticoli       INTEGER DEFAULT 10,
    iva               FLOAT DEFAULT 0,
    sconto            FLOAT DEFAULT 0,
    immagine0         TEXT,
    imgX0             INTEGER,
    imgY0             INTEGER,
    immagine1         TEXT,
    imgX1             INTEGER,
    imgY1             INTEGER,
    incolla_articoli  BOOLEAN DEFAULT 0,
    titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT,
    descrizione_l2 TEXT, descrizione_l3 TEXT, descrizione_l4 TEXT,
    note_l2 TEXT, note_l3 TEXT, note_l4 TEXT,
    immagine1_l2 TEXT, immagine1_l3 TEXT, immagine1_l4 TEXT,
    imgX1_l2 INTEGER, imgX1_l3 INTEGER, imgX1_l4 INTEGER,
    imgY1_l2 INTEGER, imgY1_l3 INTEGER, imgY1_l4 INTEGER
);

-- The rows every catalogue starts with. A new shop has one currency until a second is set up.
INSERT INTO generale (versione, testo_email, usa_cambio, ivacompresa)
VALUES (206, 'Grazie per la vostra richiesta di informazioni!' || char(13, 10) ||
             'Sarete ricontattati al più presto dal nostro staff.' || char(13, 10, 13, 10), 0, 1);

INSERT INTO pagamento (ivaspese) VALUES ('0');

INSERT INTO opzioni (ID, nome, nome_l2, nome_l3, nome_l4)
VALUES (1, '(nessuna)', '(nessuna)', '(nessuna)', '(nessuna)');

INSERT INTO lingue (lingua1, lingua2, lingua3, lingua4) VALUES ('Italiano', '', '', '');
