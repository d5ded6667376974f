#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// Skips that CTest can see. QSKIP alone ends a test function as passed and leaves the exit code
// at 0, so a test that never ran would show green. TAVRI_SKIP records the skip, and the
// TAVRI_TEST_MAIN wrappers turn a run that skipped anything (and failed nothing) into exit
// code 77, which every test registers as its SKIP_RETURN_CODE. Where CI is set every
// dependency is installed, so there a skip is a failure.
namespace tavri::testing {

inline bool onCi() {
    const QByteArray ci = qgetenv("CI");
    return !ci.isEmpty() && ci != "false";
}

inline bool &skippedAny() {
    static bool skipped = false;
    return skipped;
}

inline int exitCode(int qtestResult) {
    return qtestResult == 0 && skippedAny() ? 77 : qtestResult;
}

} // namespace tavri::testing

#define TAVRI_SKIP(reason)                                                                         \
    do {                                                                                           \
        const QString tavriSkipReason_ = QString(reason);                                          \
        if (tavri::testing::onCi())                                                                \
            QFAIL(qPrintable(QStringLiteral("cannot run (CI is set): ") + tavriSkipReason_));      \
        tavri::testing::skippedAny() = true;                                                       \
        QSKIP(qPrintable(tavriSkipReason_));                                                       \
    } while (false)

#define TAVRI_TEST_MAIN_WRAPPER(TestObject, ...)                                                   \
    int main(int argc, char *argv[]) {                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return tavri::testing::exitCode(QTest::qExec(&tc, argc, argv));                            \
    }

// QTEST_MAIN and QTEST_GUILESS_MAIN with a visible skip.
#define TAVRI_TEST_MAIN(TestObject) TAVRI_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define TAVRI_TEST_GUILESS_MAIN(TestObject)                                                        \
    TAVRI_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
