// Value and colour rules of the views and the small text rules of the data module's unit.

#include "support/TestEnv.h"
#include "support/VitalogStart.h"
#include "vitalog/core/UntDMMainValues.h"

#include <gtest/gtest.h>

using namespace VitalogTest;

// The ABI divides the ankle value by the greater arm value: 117 / 130 = 0.9 in either argument
// order. The BMI takes centimetres and kilograms: 81 / (1.8 * 1.8) = 25. Arm values or a height of
// zero give 0 instead of a division by zero.
TEST(DMMainValues, AbiAndBmi)
{
    EXPECT_DOUBLE_EQ(CalcAbi(120, 130, 117), 0.9); // the greater arm value
    EXPECT_DOUBLE_EQ(CalcAbi(130, 120, 117), 0.9);
    EXPECT_DOUBLE_EQ(CalcAbi(0, 0, 100), 0.0);
    EXPECT_DOUBLE_EQ(CalcBmi(180, 81), 25.0);
    EXPECT_DOUBLE_EQ(CalcBmi(0, 81), 0.0);
    EXPECT_DOUBLE_EQ(CalcBmi(-5, 81), 0.0);
    EXPECT_NEAR(CfPwvFromBaPwv(11.0, 12.0), 7.663, 1e-9); // the larger side counts
    EXPECT_NEAR(CfPwvFromBaPwv(12.0, 0.0), 7.663, 1e-9);
    EXPECT_DOUBLE_EQ(CfPwvFromBaPwv(2.0, 0.0), 0.0); // never below 0
}

TEST(DMMainValues, ColoursAtTheirLimits)
{
    // Black is the last value still within the limit and Red the next whole number, so a shift of
    // a limit by one in either direction fails.
    const struct
    {
        QColor (*Rule)(int);
        int Black, Red;
    } limits[] = {{SysValueColor, 140, 141}, {DiaValueColor, 90, 91}, {PPValueColor, 54, 55}, {ArmDiffColor, 10, 11}};
    for (const auto &l : limits) {
        EXPECT_EQ(l.Rule(l.Black), clValueBlack) << l.Black;
        EXPECT_EQ(l.Rule(l.Red), clValueRed) << l.Red;
    }
    // AbiLimit is a global that AbiValueColor compares with, so its value is put back for the
    // tests that follow.
    const double saved = AbiLimit;
    AbiLimit = 0.9;
    // Here low values are the red ones, and the limit itself still counts as red.
    EXPECT_EQ(AbiValueColor(0.9), clValueRed);
    EXPECT_EQ(AbiValueColor(0.91), clValueGreen);
    AbiLimit = saved;
    EXPECT_EQ(clValueGreen, QColor(0, 128, 0));
    // With true as the first argument even a count of 3 stays black; with false a count of 1 is
    // enough for red.
    EXPECT_EQ(ArrhythmiaColor(true, 3), clValueBlack);
    EXPECT_EQ(ArrhythmiaColor(false, 0), clValueBlack);
    EXPECT_EQ(ArrhythmiaColor(false, 1), clValueRed);
}

TEST(DMMainValues, SqlLiteralsAndThePdfFolder)
{
    // The result is a complete literal with its quotes, and an inner quote is doubled. The flag
    // decides whether an empty text becomes NULL or an empty literal.
    EXPECT_EQ(SqlStrOrNull("O'Neil", false), "'O''Neil'");
    EXPECT_EQ(SqlStrOrNull("", true), "NULL");
    EXPECT_EQ(SqlStrOrNull("", false), "''");

    const QString pdf = TestEnv::NewTempDir("pdf");
    const QString copy = TestEnv::NewTempDir("copy");
    // The copy folder wins if it exists, otherwise the PDF folder is taken; if neither can be used
    // the result is empty.
    EXPECT_EQ(ChoosePdfFolder(pdf, copy), copy);
    EXPECT_EQ(ChoosePdfFolder(pdf, copy + "/missing"), pdf);
    EXPECT_EQ(ChoosePdfFolder(pdf + "/missing", ""), "");
}

// The ABI device's error codes in the data module's texts.
class DMMainErrorTexts : public VitalogStart
{
};

TEST_F(DMMainErrorTexts, AbiErrorText)
{
    NewDataModule()->siLangDispatcher()->SetActiveLanguage(2);
    // The known codes show their number in hexadecimal, so 131 gives 83 and 241 gives F1. An
    // unknown code such as 200 is shown in decimal.
    const struct
    {
        int Code;
        const char *Text;
    } errors[] = {{129, "Weak signal"}, {130, "Weak signal"}, {131, "Connect cuff (83)"}, {137, "System error (89)"},
                  {139, "System error (8B)"}, {241, "System error (F1)"}, {242, "System error (F2)"},
                  {200, "Unspecified error (200)"}};
    for (const auto &e : errors)
        EXPECT_EQ(AbiErrorText(e.Code), e.Text) << e.Code;
}
