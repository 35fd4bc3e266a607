// The main of a QtTest program: a fresh system root for the run, then the test object.
#pragma once

#include <QApplication>
#include <QTest>

#include "testing/root.h"

#define HV_QTEST_MAIN(TestObject)               \
    int main(int argc, char** argv) {           \
        hv::testing::MakeRoot();                \
        int rc;                                 \
        {                                       \
            QApplication app(argc, argv);       \
            TestObject tc;                      \
            rc = QTest::qExec(&tc, argc, argv); \
        }                                       \
        hv::testing::RemoveRoot();              \
        return rc;                              \
    }
