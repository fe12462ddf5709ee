#pragma once

#include <QString>

// Per-process test environment, prepared by the shared test main before any test runs.
namespace TestEnv {

// A private folder of this test process (removed at exit unless QVU_KEEP_TEST_DIRS is set).
QString ProcessDir();

// A fresh, empty folder below ProcessDir() for one test.
QString NewTempDir(const QString &hint = QString());

// Project source and build folders.
QString SourceDir();
QString BinaryDir();

} // namespace TestEnv
