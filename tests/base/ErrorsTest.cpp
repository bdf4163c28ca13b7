/*
 * Checks the text friendly gives for an error: a MivoError keeps its own message, a NetworkError
 * becomes one fixed sentence whatever it said, and a std::system_error keeps its what().
 */
#include "base/MivoError.h"

#include <gtest/gtest.h>
#include <system_error>

TEST(Friendly, FirstMatchWins)
{
    EXPECT_EQ(friendly(MivoError(QStringLiteral("Could not save the screenshot."))), QStringLiteral("Could not save the screenshot."));
    // A MivoError that mentions the internet stays as it is.
    EXPECT_EQ(friendly(MivoError(QStringLiteral("The internet is down."))), QStringLiteral("The internet is down."));
    EXPECT_EQ(friendly(NetworkError(QStringLiteral("The request timed out."))), QStringLiteral("No internet connection."));
    EXPECT_EQ(friendly(NetworkError(QStringLiteral("not connected"))), QStringLiteral("No internet connection."));
    const std::system_error fileError(std::make_error_code(std::errc::no_such_file_or_directory), "Could not open notes.txt");
    // what() adds the system's wording to the given text, so the expected value is taken from the
    // error itself.
    EXPECT_EQ(friendly(fileError), QString::fromUtf8(fileError.what()));
    EXPECT_EQ(friendly(std::make_exception_ptr(MivoError(QStringLiteral("A.")))), QStringLiteral("A."));
    EXPECT_TRUE(MivoError(QStringLiteral("x")) == MivoError(QStringLiteral("x")));
}
