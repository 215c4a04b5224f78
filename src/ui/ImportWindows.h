#pragma once
// The import's windows behind its port: the edition chooser, the option dialogs, the progress
// window and the company chooser, over the main window.
#include "import/ImportPort.h"

#include <QPointer>

class QWidget;
class frmImportaQXProg;

class ImportWindows : public orv::importing::ImportPort {
public:
    explicit ImportWindows(QWidget* mainWindow);
    ~ImportWindows() override;

    std::optional<int> chooseEdition() override;
    QString chooseOptions(bool edition3) override;
    void setBusy(bool busy) override;
    void showProgress() override;
    void setStep(const QString& text) override;
    void setRange(int maximum) override;
    void advance(int n) override;
    void closeProgress() override;
    std::optional<qint32> chooseCompany(const QList<orv::importing::Company>& companies) override;

private:
    frmImportaQXProg* window(bool multiCompany);
    QWidget* main_;
    QPointer<frmImportaQXProg> progress_;
};
