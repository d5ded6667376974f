/*
 * Checks isNewerVersion through a Qt Test table: newer_data fills one row per pair of version
 * strings with the expected answer, and newer runs once per row. The rows pin down that comparison
 * goes number by number, treats a missing number as 0, and says false for equal versions.
 */
#include "update/version_compare.h"

#include <QTest>

class VersionCompareTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with newer() by the _data suffix; the column names and types must match
    // the QFETCH lines there.
    void newer_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("last number larger") << "1.2.10"
                                            << "1.2.9" << true;
        QTest::newRow("missing number is 0") << "1.2"
                                             << "1.2.0" << false;
        QTest::newRow("extra 0 is not newer") << "1.2.0"
                                              << "1.2" << false;
        QTest::newRow("leading v") << "v1.3"
                                   << "1.2.9" << true;
        QTest::newRow("build suffix") << "1.2.3+45"
                                      << "1.2.3" << false;
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9.9" << true;
        QTest::newRow("equal") << "2.0.1"
                               << "2.0.1" << false;
        QTest::newRow("older") << "1.0.9"
                               << "1.1" << false;
        // The third piece, 3-beta2, is expected to count as 32, which beats 4.
        QTest::newRow("digits of a piece joined") << "1.2.3-beta2"
                                                  << "1.2.4" << true;
        QTest::newRow("empty current") << "0.0.1"
                                       << "" << true;
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("surrounding blanks") << " 1.3 "
                                            << "1.2" << true;
        // Twenty nines exceed even an unsigned 64-bit integer, so the row expects 0 against 1.
        QTest::newRow("too large counts as 0") << "99999999999999999999"
                                               << "1" << false;
    }
    void newer() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(candidate, current), newer);
    }
};

QTEST_GUILESS_MAIN(VersionCompareTest)
#include "version_compare_test.moc"
