-- Manifest.db of a backup: the Files table maps each phone file to its fileID.
CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);
CREATE INDEX FilesDomainIdx ON Files(domain);
CREATE INDEX FilesRelativePathIdx ON Files(relativePath);
CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);
INSERT INTO Properties VALUES ('salt', x'00'), ('passwordHash', x'00');
