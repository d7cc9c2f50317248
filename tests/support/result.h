#pragma once

#include <QTest>

// Checks of a Result (or anything with ok() and error()): `expr` is
// evaluated once, and a failing check prints the expression and the reason
// the Result gives, not only "returned FALSE".

// `expr` must succeed; a failure prints its error().
#define QVERIFY_RESULT(expr) \
    do { \
        const auto &checkedResult_ = (expr); \
        if (!QTest::qVerify(checkedResult_.ok(), #expr, qPrintable(checkedResult_.error()), __FILE__, __LINE__)) \
            return; \
    } while (false)

// `expr` must fail; a success says that it succeeded.
#define QVERIFY_FAILURE(expr) \
    do { \
        const auto &checkedResult_ = (expr); \
        if (!QTest::qVerify(!checkedResult_.ok(), "!(" #expr ").ok()", "it succeeded, a failure was expected", \
                            __FILE__, __LINE__)) \
            return; \
    } while (false)
