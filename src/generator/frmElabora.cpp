#include "generator/frmElabora.h"

#include "generator/SiteSteps.h"
#include "store/Ports.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::generator {

namespace {
// Steps of the bar: its range in the window is whole numbers.
constexpr int kBarSteps = 30000;
// Window events are let through at most this often; the flag is tested at every cancel point.
constexpr qint64 kEventsEveryMs = 20;
}  // namespace

frmElabora::frmElabora(QWidget* parent)
    : QDialog(parent), ownSteps_(std::make_unique<SiteSteps>()), state_(store::catalogState()),
      messaggi_(store::messaggi()), steps_(*ownSteps_)
{
    setUp();
}

frmElabora::frmElabora(store::CatalogState& state, sys::Messaggi& messaggi, LanguageSteps& steps,
                       BuildOptions options, QWidget* parent)
    : QDialog(parent), state_(state), messaggi_(messaggi), steps_(steps), options_(std::move(options))
{
    setUp();
}

void frmElabora::setUp()
{
    setObjectName(QStringLiteral("frmElabora"));
    setWindowTitle(QStringLiteral("Brenvalo - Costruzione sito"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Elaborazione in corso..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    lblProg = new QLabel(this);
    lblProg->setObjectName(QStringLiteral("lblProg"));
    // A long step name is cut at the window's edge: the window does not grow while it runs.
    lblProg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblProg->setMinimumHeight(lblProg->fontMetrics().height());

    barElaborazione = new QProgressBar(this);
    barElaborazione->setObjectName(QStringLiteral("barElaborazione"));
    barElaborazione->setTextVisible(false);
    barElaborazione->setRange(0, kBarSteps);
    barElaborazione->setValue(0);

    cmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    cmdAnnulla->setMinimumWidth(81);

    // Laid out, so that a large font gives the texts and the button the room they need; the
    // window keeps its size at least, and does not change while it runs.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 20, 16, 12);
    v->addWidget(Label1);
    v->addWidget(lblProg);
    v->addWidget(barElaborazione);
    v->addSpacing(6);
    v->addWidget(cmdAnnulla, 0, Qt::AlignHCenter);
    v->addStretch();
    setFixedSize(v->sizeHint().expandedTo(QSize(305, 134)));
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmElabora::cmdAnnulla_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmElabora::Timer1_Timer);
}

frmElabora::~frmElabora() = default;

void frmElabora::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!Timer1->isActive())
        Timer1->start();
}

void frmElabora::Timer1_Timer()
{
    if (Avviato)
        return;
    Timer1->stop();
    Avviato = true;
    QCoreApplication::processEvents();
    repaint();
    MakePages();
}

void frmElabora::MakePages()
{
    sinceEvents_.start();
    exit_ = generator::MakePages(state_, messaggi_, *this, steps_, options_);
}

void frmElabora::cmdAnnulla_Click()
{
    Annullato = true;
    hide();
}

void frmElabora::reject()
{
    cmdAnnulla_Click();
}

void frmElabora::closeEvent(QCloseEvent* event)
{
    // Closed by the person from the window frame: the window stays and the run stops.
    if (event->spontaneous()) {
        event->ignore();
        Annullato = true;
        hide();
        return;
    }
    // Any other close goes ahead and cancels nothing.
    event->accept();
}

bool frmElabora::cancelRequested()
{
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return Annullato;
}

void frmElabora::setBar(float value)
{
    if (!std::isfinite(value) || value < min_ || value > max_ || max_ <= min_)
        return;
    barElaborazione->setValue(int(std::lround((value - min_) / (max_ - min_) * kBarSteps)));
}

void frmElabora::setProgressRange(float minimum, float maximum)
{
    min_ = minimum;
    max_ = maximum;
    setBar(value_);
}

void frmElabora::setProgressValue(float value)
{
    value_ = value;
    setBar(value);
}

void frmElabora::AggiornaProg(int nLingua, qint32 artNow, qint32 catNow, float valore,
                              qint32 totaleArt, qint32 totaleCat)
{
    // Once for every article: made in one step (a chain of replacements took an eighth of a rebuild).
    char text[96];
    const int size = std::snprintf(text, sizeof text, "Lingua %d: Reparti %d/%d Articoli %d/%d", nLingua,
                                   int(catNow), int(totaleCat), int(artNow), int(totaleArt));
    lblProg->setText(QString::fromLatin1(text, std::clamp(size, 0, int(sizeof text) - 1)));
    if (std::isfinite(valore) && valore >= min_ && valore <= max_)
        setProgressValue(valore);
}

void frmElabora::hide()
{
    QDialog::hide();
}

}  // namespace orv::generator
