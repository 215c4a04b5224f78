#include "ui/frmLingue.h"

#include "platform/db/Error.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/Languages.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "widgets/FieldRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using orv::store::catalogState;

namespace {

// The size of the lingue columns.
constexpr int NameLength = 50;

const QString HelpPage = QStringLiteral("pagine\\lingue1.htm");

// The language modules of the program folder, by name without ".lng", sorted without regard to
// case.
QStringList languageModules()
{
    QStringList modules;
    for (const QString& file : orv::fs::names(orv::sys::programFolder() + QStringLiteral("/languages"),
                                              orv::fs::Filter::Files, QStringLiteral("*.lng")))
        modules << file.left(file.size() - 4);
    return modules;
}

} // namespace

frmLingue::frmLingue(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLingue"));
    setWindowTitle(QStringLiteral("Brenvalo - Configurazione lingue"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* row = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Numero lingue del catalogo:"), this), 0, 0);
    cboNumLingue = new QComboBox(this);
    cboNumLingue->setObjectName(QStringLiteral("cboNumLingue"));
    cboNumLingue->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    fieldrules::noTypedText(cboNumLingue);
    grid->addWidget(cboNumLingue, 0, 1, Qt::AlignLeft);
    const QStringList modules = languageModules();
    const auto& s = catalogState();
    for (int i = 0; i < 4; ++i) {
        lblLingua[size_t(i)] = new QLabel(QStringLiteral("Lingua %1:").arg(i + 1), this);
        lblLingua[size_t(i)]->setObjectName(QStringLiteral("lblLingua(%1)").arg(i));
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("cboLingua(%1)").arg(i));
        list->setMinimumWidth(200);
        list->addItems(modules);
        // A stored name without its module is shown and kept (the build reports it); it goes after
        // the modules so the list's own order stays as it is.
        const QString stored = s.NomiLingue[size_t(i + 1)];
        if (!stored.isEmpty() && list->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            list->addItem(stored);
        list->setCurrentIndex(stored.isEmpty() ? -1 : list->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        fieldrules::noTypedText(list);
        cboLingua[size_t(i)] = list;
        grid->addWidget(lblLingua[size_t(i)], i + 1, 0);
        grid->addWidget(list, i + 1, 1);
    }
    row->addLayout(grid, 1);
    const DialogButtons buttons = addButtonColumn(this, row, HelpPage);
    cmdOK = buttons.ok;
    cmdAnnulla = buttons.cancel;
    cmdHelp = buttons.help;

    connect(cboNumLingue, &QComboBox::currentIndexChanged, this, &frmLingue::countChosen);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    const int count = std::clamp<int>(s.NumLingue, 1, 4);
    if (cboNumLingue->currentIndex() == count - 1)
        countChosen(count - 1);
    else
        cboNumLingue->setCurrentIndex(count - 1);
}

void frmLingue::countChosen(int index)
{
    count_ = index + 1;
    for (int i = 0; i < 4; ++i) {
        QComboBox* list = cboLingua[size_t(i)];
        if (i < count_) {
            list->setEnabled(true);
            // A row that comes into use starts from the list's second module (the first one is
            // most often the catalogue's first language); with one module, that one.
            if (list->currentIndex() < 0 && list->count() > 0)
                list->setCurrentIndex(list->count() > 1 ? 1 : 0);
        } else {
            list->setEnabled(false);
            list->setCurrentIndex(-1);
        }
    }
}

bool frmLingue::save()
{
    std::array<QString, 5> names;
    for (int i = 0; i < 4; ++i) {
        const QString name = i < count_ ? cboLingua[size_t(i)]->currentText() : QString();
        // The name is a module's file name and goes into a column of 50 characters.
        if (!name.isEmpty() && (name.size() > NameLength || !orv::fs::isPlainFileName(name + QStringLiteral(".lng")))) {
            orv::store::messaggi().warning(
                QStringLiteral("Il nome della lingua %1 (\"%2\") non è valido:\n"
                               "deve essere il nome di un file di lingua, di %3 caratteri al massimo.")
                    .arg(i + 1)
                    .arg(name)
                    .arg(NameLength));
            return false;
        }
        names[size_t(i + 1)] = name;
    }
    auto& s = catalogState();
    const auto oldNames = s.NomiLingue;
    const auto oldCount = s.NumLingue;
    s.NomiLingue = names;
    s.NumLingue = qint16(count_);
    try {
        orv::store::SalvaLingue();
    } catch (const orv::db::Error& e) {
        // Nothing was stored: the open catalogue keeps the languages it had.
        s.NomiLingue = oldNames;
        s.NumLingue = oldCount;
        orv::store::messaggi().warning(QStringLiteral("Non è stato possibile salvare le lingue del catalogo.\n")
                                       + orv::db::describe(e));
        return false;
    }
    if (s.NumLingue < s.LinguaCorrente)
        s.LinguaCorrente = 1;
    // Also when the language did not change: the window shows its possibly new name.
    orv::store::CambiaLingua(s.LinguaCorrente);
    return true;
}
