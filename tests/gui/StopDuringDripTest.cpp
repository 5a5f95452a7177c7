// Stop pressed while a store sends its page one byte every two seconds: the
// window shows at once that it is stopping, and is idle again as soon as the
// request has been given up, not when the store is done.
#include "WindowHarness.h"

#include "support/TestHttpServer.h"

#include <QLabel>

using namespace kestrel;
using namespace kestrel::test;
using namespace Qt::StringLiterals;

class StopDuringDripTest : public QObject {
    Q_OBJECT
private slots:
    void stopEndsTheDripAtOnce() {
        TempDir root;
        TestHttpServer server(root.path());
        server.exportHosts();
        const std::string listing = "/category/13457/2494/stores/";
        const std::string store = "http://" + server.hostPort() + "/drip/";
        server.setRoute(listing,
                        {{"status", 200},
                         {"body", "<html><body><div class=\"store\"><a href=\"" + store +
                                      "\">drip</a></div>\n<!-- /gd2ColumnB2 --></body></html>"}});
        server.setRoute(
            "/drip/info.html",
            {{"status", 200}, {"body", std::string(1000, 'x')}, {"body_drip_seconds", 2}});

        WindowHarness h;
        QVERIFY(h.start());
        h.tick(2494);
        h.form.Ui().ActionSearchStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 2, 20000);
        QVERIFY(h.form.Run().IsRunning());

        h.form.Ui().ActionSearchStop->trigger();
        QVERIFY(!h.form.Ui().ActionSearchStop->isEnabled());
        QCOMPARE(h.form.Ui().StatusPanels[0]->text(), RunPart::StoppingText());
        // The drip would go on for half an hour.
        QVERIFY(h.waitForRunEnd(20000));
        QVERIFY(h.form.Ui().ActionSearchStart->isEnabled());
        // A stop is not a failure: the log holds only the line that says it stopped.
        QCOMPARE(h.logLines(), QStringList{u"中止しました：0 件（重複 0）、エラー 0 件"_s});
        QVERIFY(h.dialogs.notices.empty());
    }
};

QTEST_MAIN(StopDuringDripTest)
#include "StopDuringDripTest.moc"
