#pragma once
// The article search window: modeless, over searchArticles. "Mostra" hands the chosen article to
// the main window through VaiArticolo: what its fields hold is saved, the cursors go to the
// article (moveCursorsToArticle) and the window shows it, all through the editing port.
// The window object lives until the main window unloads: closing hides it, and the field chosen
// (CampoScelto) is chosen again at the next opening.
#include "editing/ArticleSearch.h"

#include <QDialog>
#include <QList>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace orv::editing {

class frmSearch : public QDialog {
    Q_OBJECT
public:
    // Makes the article with that ID current in the main window.
    using VaiArticoloFn = std::function<void(qint32 id)>;

    // Without a function, through the editing port and the process's cursors.
    explicit frmSearch(VaiArticoloFn vaiArticolo = {}, QWidget* parent = nullptr);
    ~frmSearch() override;

    QString CampoScelto;  // tag of the field chosen; the title until another is

    QLineEdit* txtCerca;
    std::array<QRadioButton*, 5> optCerca{};
    QCheckBox* chkParola;
    QPushButton* cmdCerca;
    QTableWidget* gridResult;
    QLabel* lblNoResult;
    QPushButton* cmdVisualizza;
    QPushButton* cmdChiudi;
    QPushButton* cmdHelp;

    const QList<SearchHit>& results() const { return hits_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setUp();
    void startAfresh();
    void updateCerca();
    void cmdCerca_Click();
    void cmdVisualizza_Click();

    VaiArticoloFn vaiArticolo_;
    QList<SearchHit> hits_;
};

}  // namespace orv::editing
