/*
 * Throws a declared error type, catches it as its base class and checks that umlauts survive in
 * both message forms.
 */
#include "qvu/core/QvuExceptions.h"

#include <gtest/gtest.h>

QVU_DECLARE_ERROR(ETestError, EQvuError);

TEST(Exceptions, MessageSurvivesAsTextAndUtf8)
{
    try {
        throw ETestError(QStringLiteral("Größe ungültig"));
    } catch (const EQvuError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Größe ungültig"));
        EXPECT_STREQ(e.what(), "Größe ungültig");
    }
}
