#pragma once

// Helpers shared by the administration layer's tests.

#include "support/TestDb.h"

namespace DbAdminTest {

// The rows of a query as "a|b|c" lines (NULL as "<null>"), read in a transaction of their own.
using TestDb::Rows;

} // namespace DbAdminTest
