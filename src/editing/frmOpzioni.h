#pragma once
// The variant-set editor: a modal window over a VariantEditSession. The caller writes the set of
// the article's slot into txtID, shows the window, reads Tag ("OK" or "") and lblID, and deletes
// the window; editVariantSets does all of that. With more than one language a small picture can be
// picked up and moved over the list or an entry box to see the stored texts of the other languages.
#include "editing/VariantSets.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QToolButton;

namespace orv::editing {

class frmOpzioni : public QDialog {
    Q_OBJECT
public:
    // Opens the session on the process's open catalogue (its transaction begins here).
    explicit frmOpzioni(QWidget* parent = nullptr);
    // On a session of the caller's (tests); the window takes it over.
    explicit frmOpzioni(std::unique_ptr<VariantEditSession> session, QWidget* parent = nullptr);
    ~frmOpzioni() override;

    // The command's whole use, as the editing port asks for it: txtID is the article's slot as
    // text (" " when it was never set); answers lblID after OK (the ID of the set left current,
    // "" when there was none), nullopt after a cancel or the close box.
    static std::optional<QString> editVariantSets(const QString& txtID, QWidget* parent = nullptr);

    VariantEditSession* session() const { return session_.get(); }

    QString Tag;  // the answer: "OK" or ""

    QGroupBox* fraVarianti;
    QTableWidget* DBGrid1;
    QPushButton* cmdNuova;
    QPushButton* cmdDuplica;
    QPushButton* cmdElimina;
    QGroupBox* fraDettaglio;
    std::array<QLineEdit*, kVariantEntries> txtOpzione{};
    std::array<QLineEdit*, kVariantEntries> txtOpzionePrezzo{};
    std::array<QLineEdit*, kVariantEntries> txtOpzionePeso{};      // hidden
    std::array<QRadioButton*, kVariantEntries> optSelezionato{};   // hidden
    QLineEdit* txtSelezionato;  // hidden
    QCheckBox* chkNoDiff;
    QPushButton* cmdOK;
    QPushButton* cmdAnnulla;
    QPushButton* cmdHelp;
    QLineEdit* txtID;  // hidden input
    QLabel* lblID;     // hidden output
    QToolButton* cmdView;
    QLabel* picView;
    QLabel* picTraduci;
    QLabel* lblTraduci;
    QTimer* Timer1;

    // The pop-ups (x, y in the window's coordinates).
    void TraduciVariante(qint32 OpzId, int x, int y);
    void TraduciOpzione(int n, int x, int y);
    bool isPointing() const { return pointing_; }

public slots:
    void reject() override;  // Esc: as Annulla

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setUp();
    void buildEntries(QChar sep);
    void wireSets();
    void showCurrent();
    void editName();     // opens the current set's name in the list
    void afterRefusal();  // a refused name: the focus goes to it
    void cmdOK_Click();
    void cmdAnnulla_Click();
    void cmdElimina_Click();
    void startPointing();
    void stopPointing();
    void pointAt(const QPoint& pos);
    void showPopup(const QString& text, int x, int y);

    std::unique_ptr<VariantEditSession> session_;
    bool syncing_ = false;
    bool pointing_ = false;
};

}  // namespace orv::editing
