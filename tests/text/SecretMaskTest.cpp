/*
 * Runs a table of texts through MaskSecret, which hides the values of appid parameters and, where
 * one is given, the secret itself.
 */
#include "text/SecretMask.h"

#include <gtest/gtest.h>

using namespace kestrel;

TEST(SecretMask, TheApplicationIdIsMaskedWhereverItStands)
{
    // The name must match as a whole but in any case, so myappid keeps its value. An empty value
    // still gets the mask, and two secrets side by side give two masks.
    const struct {
        const char* text;
        const char* secret;
        const char* shown;
    } cases[] = {
        {"https://h/s?appid=SECRET&start=1", "", "https://h/s?appid=***&start=1"},
        {"https://h/s?start=1&appid=SECRET", "", "https://h/s?start=1&appid=***"},
        {"https://h/s?appid=SECRET#x", "", "https://h/s?appid=***#x"},
        {"https://h/s?appid=&x=1", "", "https://h/s?appid=***&x=1"},
        {"https://h/s?myappid=keep&appid=a&appid=b", "", "https://h/s?myappid=keep&appid=***&appid=***"},
        {"https://h/s?start=1", "", "https://h/s?start=1"},
        // In a reason phrase, any case, ended by a blank or a quote.
        {"HTTP/1.1 500 Error at /s?AppId=SECRET now", "", "HTTP/1.1 500 Error at /s?AppId=*** now"},
        {"APPID=x \"appid=y\"", "", "APPID=*** \"appid=***\""},
        // The secret itself, as given and percent-encoded, wherever it stands.
        {"https://h/v1/a+b/c?x=1", "a+b", "https://h/v1/***/c?x=1"},
        {"https://h/v1/a%2Bb/c", "a+b", "https://h/v1/***/c"},
        {"to \"https://o/SECRETSECRET/\"", "SECRET", "to \"https://o/******/\""},
        {"nothing here", "SECRET", "nothing here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MaskSecret(c.text, c.secret), c.shown);
        // Without a secret only the parameter rule is left, so MaskAppIdParameters must give the
        // same text.
        if (*c.secret == '\0') {
            EXPECT_EQ(MaskAppIdParameters(c.text), c.shown);
        }
    }
}
