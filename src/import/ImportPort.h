#pragma once
// What an import needs of its windows: the progress window (frmImportaQXProg, or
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
