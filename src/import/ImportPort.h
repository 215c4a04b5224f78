#pragma once
// What an import needs of its windows: the edition chooser (frmQXChoose), the option dialogs
// (frmImportaQX, frmImportaQX3), the main window's hourglass, the progress window (frmImportaQXProg, or
// frmImportaQXMAProg in progress mode) and the company chooser of the multi-company editions.
// The windows implement it; tests use a recording one. Until one is set a quiet stand-in shows
// nothing and cancels the company choice. Message boxes go through the store's Messaggi port.
#include <QList>
#include <QString>

#include <optional>

namespace orv::importing {

struct Company {
    QString nome;  // "" for Null
    qint32 id = 0;
};

class ImportPort {
public:
    virtual ~ImportPort() = default;

    // frmQXChoose, modal: the chosen edition's code, nullopt when cancelled.
    virtual std::optional<int> chooseEdition() = 0;
    // The option dialog of the edition group, modal, showing the options recorded in the
    // catalogue folder: the option string, empty when cancelled.
    virtual QString chooseOptions(bool edition3) = 0;
    // The main window's hourglass pointer on or off.
    virtual void setBusy(bool busy) = 0;

    // Shows the progress window and hides the main window.
    virtual void showProgress() = 0;
    // lblProg(0).
    virtual void setStep(const QString& text) = 0;
    // barProg: minimum 0, value 0, the maximum given.
    virtual void setRange(int maximum) = 0;
    // AvanzaProgressoQX: the bar to n, lblProg(1) to n, then pending events run once.
    virtual void advance(int n) = 0;
    // Closes the progress window and shows the main window again.
    virtual void closeProgress() = 0;
    // frmImportaQXMAProg in chooser mode, modal, the first entry selected: the chosen company's
    // ID, nullopt when cancelled or when the list is empty.
    virtual std::optional<qint32> chooseCompany(const QList<Company>& companies) = 0;
};

ImportPort& importPort();
// nullptr restores the quiet stand-in. The port must outlive its registration.
void setImportPort(ImportPort* port);

}  // namespace orv::importing
