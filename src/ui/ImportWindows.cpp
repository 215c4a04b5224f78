/*
 * Gives the import its dialogs and its progress window. Modal dialogs ask for the source edition,
 * the option string and the company, while one progress window, held in progress_, shows a step
 * text, a bar and a row count. The import calls showProgress, then setStep, setRange and advance
 * as it goes, and closeProgress at the end, and the main window is hidden meanwhile. progress_ is
 * a QPointer, so once the window is deleted it reads null and the progress calls do nothing.
 */
#include "ui/ImportWindows.h"

#include "import/ImportOptions.h"
#include "import/frmImportaQX.h"
#include "import/frmImportaQXProg.h"
#include "import/frmQXChoose.h"
#include "store/CatalogState.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

ImportWindows::ImportWindows(QWidget* mainWindow) : main_(mainWindow) {}

ImportWindows::~ImportWindows()
{
    delete progress_;
}

std::optional<int> ImportWindows::chooseEdition()
{
    frmQXChoose chooser(main_);
    chooser.exec();
    return chooser.answer();
}

QString ImportWindows::chooseOptions(bool edition3)
{
    // The dialog starts from the options read for this edition from the current catalogue folder.
    frmImportaQX dialog(edition3, orv::importing::readOptionFile(
                                      orv::store::catalogState().CartellaCatalogo, edition3),
                        main_);
    dialog.exec();
    return dialog.answer();
}

void ImportWindows::setBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

frmImportaQXProg* ImportWindows::window(bool multiCompany)
{
    // Made only once: multiCompany counts only at creation, so a window already open keeps its
    // layout.
    if (!progress_)
        progress_ = new frmImportaQXProg(multiCompany, nullptr);
    return progress_;
}

void ImportWindows::showProgress()
{
    frmImportaQXProg* w = window(false);
    if (w->picSelect)
        w->picSelect->setVisible(false);
    w->show();
    if (main_)
        main_->hide();
    // Lets the window paint before the import goes on with its work.
    QApplication::processEvents();
}

void ImportWindows::setStep(const QString& text)
{
    if (progress_)
        progress_->lblProg[0]->setText(text);
}

void ImportWindows::setRange(int maximum)
{
    if (!progress_)
        return;
    progress_->barProg->setRange(0, maximum);
    progress_->barProg->setValue(0);
}

void ImportWindows::advance(int n)
{
    if (!progress_)
        return;
    progress_->barProg->setValue(n);
    progress_->lblProg[1]->setText(QString::number(n));
    QApplication::processEvents();
}

void ImportWindows::closeProgress()
{
    delete progress_;
    if (main_)
        main_->show();
}

std::optional<qint32> ImportWindows::chooseCompany(const QList<orv::importing::Company>& companies)
{
    // Any earlier window is dropped, so the chooser is made anew with its multi-company layout.
    delete progress_;
    frmImportaQXProg* w = window(true);
    for (const auto& c : companies)
        w->cboSelect->addItem(c.nome, c.id);
    if (!companies.isEmpty())
        w->cboSelect->setCurrentIndex(0);
    w->picSelect->setVisible(true);
    w->setParent(main_, w->windowFlags());
    w->exec();
    w->picSelect->setVisible(false);
    // Without an answer the window is deleted and no company is returned.
    if (!w->answered()) {
        delete progress_;
        return std::nullopt;
    }
    w->setParent(nullptr, w->windowFlags());
    return w->answer();
}
