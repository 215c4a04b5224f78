#pragma once
// The editions of the invoicing program and the option string of an import: its digits, how the
// importers read them, and the option files qx.ini and qx3.ini of the catalogue folder.
#include <QString>

#include <array>

namespace orv::importing {

struct Edition {
    int code;            // what the edition chooser answers
    const char* key;     // the settings application of the edition
    const char* text;    // the chooser's line
    bool edition3;       // frmImportaQX3, qx3.ini, Vista and six prices
    bool multiCompany;   // the company is chosen from table Nomi
};

const std::array<Edition, 6>& editions();
// nullptr for an unknown code.
const Edition* editionByCode(int code);

// The option file of the edition group, in the catalogue folder.
QString optionFileName(bool edition3);  // "qx.ini" or "qx3.ini"
// Creates or replaces the file with the string as its one CR LF line; false when it failed.
bool writeOptionFile(const QString& catalogueFolder, bool edition3, const QString& options);
// The file's first line; empty when it is missing or unreadable.
QString readOptionFile(const QString& catalogueFolder, bool edition3);

// A character of the option string as a number: its digit value; a missing character or one
// that is no digit reads as 0.
int optionDigit(const QString& options, int position);  // position counts from 1

// What the importers do with an option string.
struct ImportOptions {
    bool marker = true;       // "*" in front of every imported title
    int priceColumn = 1;      // Vendita<n>; 0 names no column of the source
    int offerColumn = 0;      // Vendita<n>; 0: no offer price
    bool vat = false;         // VAT added to both prices
    bool overwrite = true;    // articles whose code exists are rewritten
    bool backup = true;
    std::array<bool, 4> vista{true, true, false, false};  // classes 1 to 4 imported (edition 3)

    static ImportOptions parse(const QString& options);
};

// The names of the source columns the importer may read: only these, never text from data.
QString priceColumnName(int n);  // "Vendita1".."Vendita6"; empty for any other n

}  // namespace orv::importing
