#include "reports/ui/ChartsView.h"
#include "reports/ui/ReportScreen.h"
#include "support/UiFixture.h"
#include "tenants/DemoHouse.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dorudi;

class TestChartsView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!fillDemoHouse(*f.ctx.house(), f.clock.today()))
            qFatal("demo house not filled");
        // The demonstration house's own receipts give the collected bars something to show.
    }

    // The picture the owner's mail carries: written whole, a PNG of the asked size.
    void pictureOfTheDemoHouse() {
        const charts::ChartsData data = charts::load(*f.ctx.house(), f.clock.today());
        QVERIFY(data.beds > 0);
        const QString path = shotPath(QStringLiteral("charts-demo-house"));
        QFile::remove(path);
        const Status s = charts::renderPng(data, path);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        QImage back(path);
        QCOMPARE(back.size(), QSize(1200, 900));
        // Drawn, not blank: more than a handful of colours.
        QSet<QRgb> colours;
        for (int y = 0; y < back.height(); y += 7)
            for (int x = 0; x < back.width(); x += 7)
                colours.insert(back.pixel(x, y));
        QVERIFY(colours.size() > 20);
    }

    void unwritableFolderIsReported() {
        const charts::ChartsData data = charts::load(*f.ctx.house(), f.clock.today());
        const Status s =
            charts::renderPng(data, f.home.dir.filePath(QStringLiteral("no/such/folder/charts.png")));
        QVERIFY(!s.ok());
        QVERIFY(s.error().contains(QStringLiteral("no/such/folder")));
    }

    // "&Charts" on the report screen lays the panel over it, inside it, following its size;
    // " &Back" or Escape returns to the screen, which stays open.
    void panelFromTheReportScreen_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Back") << false;
        QTest::newRow("Escape") << true;
    }
    void panelFromTheReportScreen() {
        QFETCH(bool, escape);
        ReportScreen screen(f.ctx);
        screen.resize(1366, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QSignalSpy home(&screen, &ReportScreen::homeRequested);
        child<QPushButton>(&screen, "CmdCharts")->click();
        auto* panel = screen.findChild<ChartsPanel*>(QStringLiteral("FrmCharts"));
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->isWindow());
        QCOMPARE(panel->geometry(), screen.rect());
        screen.resize(1300, 560);
        QCOMPARE(panel->geometry(), screen.rect());
        QVERIFY(panel->grab().save(shotPath(QStringLiteral("report-charts-panel"))));
        QPointer<ChartsPanel> watch(panel);
        if (escape)
            QTest::keyClick(child<QPushButton>(panel, "CmdBack"), Qt::Key_Escape);
        else
            child<QPushButton>(panel, "CmdBack")->click();
        QTRY_VERIFY(watch.isNull());
        QVERIFY(screen.isVisible());
        QCOMPARE(home.count(), 0);
    }

private:
    UiFixture f;
};

QTEST_MAIN(TestChartsView)
#include "tst_charts_view.moc"
