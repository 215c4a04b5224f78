-- bvftp.mdb of the empty catalogue: one row per file sent to the web server, so that the next
-- upload sends only what changed since.
--   nome  the file on the server: host, "/", folder, "/", file name (found without regard to case)
--   data  modification time of the local file when it was last sent
--   peso  size in bytes of the local file when it was last sent

PRAGMA user_version = 1;

CREATE TABLE file (
    nome  TEXT COLLATE NOCASE,
    data  DATETIME,
    peso  INTEGER
);
CREATE INDEX file_nome ON file (nome);
