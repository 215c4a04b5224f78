#include <QtTest>

#include "store/ChooseCatalog.h"
#include "support/FirstStart.h"
#include "ui/PictureFrame.h"
#include "ui/WindowPlacement.h"
#include "widgets/Contrast.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>

// The catalogue window on a small screen: the offscreen platform is given one 1024x768 screen
// (see main), and the window must open with its frame inside it and room for every tab.
class FrmMainScreenTest : public QObject {
    Q_OBJECT
private slots:
    void opensInsideA1024x768Screen()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->geometry(), QRect(0, 0, 1024, 768));
        const QRect area = screen->availableGeometry();
        FirstStart app;
        frmMain& w = *app.window;
        const QRect frame = w.frameGeometry();
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(area.contains(frame), qPrintable("frame " + text(frame) + " on " + text(area)));
        QVERIFY2(frame != w.geometry(), "the platform drew no frame to check");
        // Centred, and as large as the screen leaves (the window would like more).
        QVERIFY(qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1);
        QVERIFY(qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1);
        QVERIFY(frame.width() > area.width() * 9 / 10);
        QVERIFY(frame.height() > area.height() * 9 / 10);
        // Every tab's panes get the room they need: none is squeezed.
        for (int tab = 0; tab < 4; ++tab) {
            w.tabGestione->setCurrentIndex(tab);
            QApplication::processEvents();
            const QSize need = w.centralWidget()->minimumSizeHint();
            QVERIFY2(need.width() <= w.centralWidget()->width() && need.height() <= w.centralWidget()->height(),
                     qPrintable(QStringLiteral("tab %1 needs %2x%3").arg(tab).arg(need.width()).arg(need.height())));
            w.grab().save(QDir::temp().filePath(QStringLiteral("frmMain-1024x768-%1.png").arg(tab)));
        }
        // A reload leaves the window where the person put it.
        w.move(frame.topLeft() + QPoint(-4, -4));
        const QRect moved = w.frameGeometry();
        orv::store::RicaricaCatalogo();
        QVERIFY(w.isLoaded());
        QCOMPARE(w.frameGeometry(), moved);
    }

    // The same rule for the screens a test cannot set up: a panel above, a second monitor, a
    // screen smaller than the window's panes.
    void openingGeometry_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("client");
        // With a frame of 4 pixels and a 30-pixel title bar, for a window that would like 1100x760.
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << QRect(410, 173, 1100, 760);
        QTest::newRow("1024x768, a panel above") << QRect(0, 27, 1024, 741) << QRect(4, 57, 1016, 707);
        QTest::newRow("second monitor") << QRect(1920, 0, 1280, 1024) << QRect(2010, 145, 1100, 760);
        QTest::newRow("800x600") << QRect(0, 0, 800, 600) << QRect(4, 30, 792, 566);
    }

    void openingGeometry()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, client);
        const QMargins frame(4, 30, 4, 4);
        const QRect placed = placement::openingGeometry(area, frame, QSize(1100, 760));
        QCOMPARE(placed, client);
        QVERIFY(area.contains(placed.marginsAdded(frame)));
    }

    // The warnings in colour read on a dark palette as on a light one (4.5:1 at least).
    void warningsReadOnEveryPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void warningsReadOnEveryPalette()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark) {
            QPalette p = before;
            for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
                p.setColor(role, QColor(0x20, 0x22, 0x26));
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                p.setColor(role, QColor(0xe8, 0xe8, 0xe8));
            QApplication::setPalette(p);
        }
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        FirstStart app;
        frmMain& w = *app.window;
        const QPalette warning = w.orderAddressWarning->palette();
        const double address = orv::contrast::ratio(warning.color(QPalette::WindowText),
                                                    warning.color(QPalette::Window));
        QVERIFY2(address >= 4.5, qPrintable(QString::number(address)));
        // The missing picture's words, its lowest band of drawn rows: their most opaque pixel
        // against the frame's background.
        const QImage mark = missingPictureMark(QSize(120, 120)).toImage();
        const auto drawnRow = [&](int y) {
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) > 0)
                    return true;
            return false;
        };
        int y = mark.height() - 1;
        while (y > 0 && !drawnRow(y))
            --y;
        QColor words;
        for (; y > 0 && drawnRow(y); --y)
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) > (words.isValid() ? words.alpha() : 0))
                    words = QColor::fromRgba(mark.pixel(x, y));
        mark.save(QDir::temp().filePath("mark.png"));
        QVERIFY2(words.isValid() && words.alpha() >= 200, qPrintable(QString::number(words.alpha())));
        const double missing = orv::contrast::ratio(words, QApplication::palette().color(QPalette::Window));
        QVERIFY2(missing >= 4.5, qPrintable(QString::number(missing)));
    }
};

// One 1024x768 screen for the offscreen platform, set before the application starts.
int main(int argc, char* argv[])
{
    QTemporaryDir config;
    QFile file(config.filePath("screen.json"));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "1024x768", "x": 0, "y": 0, "width": 1024,
                          "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0)
        qFatal("cannot write the screen's settings");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toUtf8());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    FrmMainScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmmain_screen_test.moc"
