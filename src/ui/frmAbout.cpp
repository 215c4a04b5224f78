/*
 * Builds the frameless splash and About dialog: a painted picture, a version label, and two timers
 * whose ticks read the shared catalogue state's AvvioCompletato. Timer2 runs the callback given by
 * setStartUp once. Timer1, clicks and keys go through EsciDaAbout, which closes only after
 * start-up. closeEvent refuses window-system closes while starting.
 */
#include "ui/frmAbout.h"

#include "Version.h"
#include "store/CatalogState.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

using orv::store::catalogState;

namespace {

// Twips to pixels at the usual 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Brenvalo"));
    // At 15 twips a pixel the window is 404 by 285.
    setFixedSize(px(6060), px(4275));
    setAttribute(Qt::WA_OpaquePaintEvent);

    lblVersione = new QLabel(versionText(), this);
    lblVersione->setObjectName(QStringLiteral("lblVersione"));
    // Along the bottom edge: x 8, y 272-4 = 268, 217 wide and 19 high. With a translucent
    // background, the painted white shows through it.
    lblVersione->setGeometry(px(120), px(4080) - 4, px(3255), px(255) + 2);
    lblVersione->setAttribute(Qt::WA_TranslucentBackground);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(px(5640), px(960), px(255), px(255));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires every ten seconds and calls EsciDaAbout. As the splash the tick does nothing until
    // start-up is done, and the timer keeps running.
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::EsciDaAbout);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, &frmAbout::startUpStep);
    Timer2->start();

    // Centred on the catalogue window, or on the screen at start-up.
    const QRect area = parent ? parent->window()->frameGeometry()
                              : QGuiApplication::primaryScreen()->availableGeometry();
    // rect().center() is in the dialog's own coordinates, so subtracting it from the area's centre
    // gives the top-left that centres the fixed size.
    move(area.center() - rect().center());
}

QString frmAbout::versionText()
{
    return QStringLiteral("Versione %1.%2.%3").arg(ORV_VERSION_MAJOR).arg(ORV_VERSION_MINOR).arg(ORV_VERSION_PATCH);
}

void frmAbout::startUpStep()
{
    // The About box, or a load still running: a question asked while the catalogue opens runs
    // its own event loop, in which this timer ticks again.
    if (catalogState().AvvioCompletato || starting_ || !showMain_)
        return;
    starting_ = true;
    const bool shown = showMain_();
    Timer2->stop();
    if (!shown)
        close();
}

void frmAbout::EsciDaAbout()
{
    if (catalogState().AvvioCompletato)
        close();
}

void frmAbout::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    EsciDaAbout();
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // Every key, F1 and Esc too; none reaches the dialog's own handling.
    event->accept();
    EsciDaAbout();
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    // The splash stays while the program starts, whatever the window system asks.
    if (event->spontaneous() && !catalogState().AvvioCompletato && showMain_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmAbout::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // WA_OpaquePaintEvent promises that the whole widget is painted, so every pixel is filled
    // first.
    p.fillRect(rect(), Qt::white);
    const QRect band(0, 0, width(), px(2400));
    QLinearGradient sky(band.topLeft(), band.bottomRight());
    sky.setColorAt(0, QColor(38, 84, 140));
    sky.setColorAt(1, QColor(92, 150, 196));
    p.fillRect(band, sky);
    // A shop's awning over the name.
    const int stripes = 9;
    // Nine stripes across the 404-pixel width, about 44.9 pixels each; even ones red, odd ones
    // white.
    const double w = double(width()) / stripes;
    for (int i = 0; i < stripes; ++i) {
        p.setBrush(i % 2 ? QColor(255, 255, 255) : QColor(214, 74, 60));
        p.setPen(Qt::NoPen);
        QPainterPath scallop;
        scallop.setFillRule(Qt::WindingFill);
        scallop.addRect(QRectF(i * w, 0, w, 26));
        // The 26-pixel rectangle and the ellipse from 16 to 36 overlap. WindingFill fills them as
        // one shape with a rounded lower edge.
        scallop.addEllipse(QRectF(i * w, 16, w, 20));
        p.drawPath(scallop);
    }
    QFont title = font();
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 46, width(), 80), Qt::AlignCenter, QStringLiteral("Brenvalo"));
    QFont line = font();
    line.setPixelSize(15);
    p.setFont(line);
    p.drawText(QRect(0, 118, width(), 24), Qt::AlignCenter,
               QStringLiteral("Il catalogo del tuo negozio, sul web e su CD"));
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRect(0, px(2400) + 14, width(), 72), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Reparti, articoli, varianti e prezzi\nin fino a quattro lingue;\n"
                              "costruzione del sito e aggiornamento via FTP."));
    p.setPen(QColor(200, 200, 200));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one so the right and bottom lines fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
