// The window against the demo mall from start to end: after a run over three
// sub-categories, the grid holds for each exactly what the mall served, field
// by field, and every store that failed is in the log.
#include "WindowHarness.h"

#include <QJsonArray>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

namespace {

// The database keeps texts without their trailing U+0000..U+0020.
QString stored(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.left(end);
}

} // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName(u"Kestrel"_s);
        m_mall = std::make_unique<DemoMall>(
            u"--stores 150 --sub-categories 2494,2495,2496 --fault-rate 0.05 --seed 11"_s, 0);
        QVERIFY(m_mall->ready());
        m_mall->exportHosts();
    }
    void cleanupTestCase() { m_mall.reset(); }

    void theGridHoldsWhatTheMallServed() {
        const std::int32_t ids[] = {2494, 2495, 2496};
        WindowHarness h;
        QVERIFY(h.start());
        for (std::int32_t id : ids)
            h.tick(id);
        h.form.Ui().ActionSearchStart->trigger();
        QVERIFY(h.waitForRunEnd());

        const QJsonObject values = m_mall->manifest().value(u"values"_s).toObject();
        const QStringList log = h.logLines();
        int failedStores = 0;
        for (std::int32_t id : ids) {
            h.select(id);
            const QStringList expected = m_mall->stores(id);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(h.gridColumn(0), expected);
            for (int column = 1; column <= 16; ++column) {
                QStringList wanted;
                for (const QString &url : expected)
                    wanted << stored(values.value(url).toArray().at(column - 1).toString());
                QCOMPARE(h.gridColumn(column), wanted);
            }
            QCOMPARE(h.gridColumn(17), QStringList(expected.size(), QString()));
            for (const QString &failed : m_mall->failed(id)) {
                ++failedStores;
                QVERIFY2(log.contains(u"[Error]HTTP/1.1 500 Internal Server Error("_s + failed +
                                      u")（サーバーの内部エラー）"_s),
                         qPrintable(failed));
            }
        }
        QVERIFY(failedStores > 0);
    }

private:
    std::unique_ptr<DemoMall> m_mall;
};

QTEST_MAIN(WindowEndToEndTest)
#include "WindowEndToEndTest.moc"
