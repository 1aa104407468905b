#include <QtTest>
class TestSettlementScreen : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestSettlementScreen)
#include "tst_settlement_screen.moc"
