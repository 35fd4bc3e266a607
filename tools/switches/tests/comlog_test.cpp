#include <QFontMetricsF>
#include <QListWidget>
#include <QTest>

#include "testing/qtest_main.h"
#include "tools/switches/common/comlog.h"

class ComLogTest : public QObject {
    Q_OBJECT
private slots:
    // The 82nd line pushes the first out; the newest is selected.
    void keepsTheLast81Lines() {
        frmComLog w;
        QCOMPARE(w.windowTitle(), QString("Communication Log"));
        // The hex bytes stand in columns: every character of a line is as wide as the others.
        const QFontMetricsF m(w.lstComLog()->font());
        const QString line = "R 0A ff 82 iIlW.M 1:";
        for (const QChar c : line)
            QVERIFY2(qFuzzyCompare(m.horizontalAdvance(c), m.horizontalAdvance('0')),
                     qPrintable(QString("'%1' is not as wide as '0'").arg(c)));
        for (int i = 1; i <= 82; ++i) w.Update("R " + std::to_string(i));
        QCOMPARE(w.lstComLog()->count(), 81);
        QCOMPARE(w.lstComLog()->item(0)->text(), QString("R 2"));
        QCOMPARE(w.lstComLog()->item(80)->text(), QString("R 82"));
        QCOMPARE(w.lstComLog()->currentRow(), 80);
    }
    void listFillsTheWindow() {
        frmComLog w;
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.lstComLog()->geometry(), QRect(0, 0, 300, 200));
    }
};

HV_QTEST_MAIN(ComLogTest)
#include "comlog_test.moc"
