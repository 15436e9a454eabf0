#include "base/Mnemonic.h"

#include <gtest/gtest.h>

TEST(Mnemonic, StripsMarkerAndReturnsMnemonic)
{
    struct Case
    {
        const char* text;
        const char* stripped;
        char mnemonic;
    } cases[] = {
        {"&Open", "Open", 'O'},
        {"Save &As", "Save As", 'A'},
        {"Open (&O)", "Open ", 'O'},
        {"Tools(&T)...", "Tools...", 'T'},
        {"Fish && Chips", "Fish & Chips", '&'},
        {"No marker", "No marker", 0},
        {"Trailing&", "Trailing", 0},
        {"(&Long) name", "(Long) name", 'L'}, // the closing parenthesis is not three bytes on
        {"a(&b", "a(b", 'b'},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        QByteArray text(c.text);
        EXPECT_EQ(stripMnemonic(text), c.mnemonic) << c.text;
        EXPECT_EQ(text, QByteArray(c.stripped)) << c.text;
    }
}

TEST(Mnemonic, StringFormWorksOnUtf8)
{
    QString text = QStringLiteral("Über&prüfen");
    EXPECT_EQ(stripMnemonic(text), 'p');
    EXPECT_EQ(text, QStringLiteral("Überprüfen"));
    // "Ö" is two bytes in UTF-8, so "(&Ö)" is not the four-byte form: only the '&' goes.
    EXPECT_EQ(withoutMnemonic(QStringLiteral("Öffnen (&Ö)")), QStringLiteral("Öffnen (Ö)"));
}
